/*
 * Checks the cab's static command tables and its per-frame Update against loaded vehicles. Apart
 * from the two table tests, a test enters or binds a vehicle, writes straight into its physics,
 * the cab's gauges or global settings, calls frame() and reads back lamps, timers, the consist
 * snapshot or the feedback outputs. Commands take the longer way through the global queue, which
 * Update drains. The fixtures build on one another and share process-wide state such as the
 * command queue, the feedback device and Global, so base SetUp runs first and base TearDown last.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "audio/audio_engine.h"
#include "tests/audio/audio_test_support.h"

#include "ai/auto_driver.h"
#include "cab/cab_command_table.h"
#include "foundation/command_queue.h"
#include "input/cab_feedback_device.h"
#include "model/model3d.h"
#include "tests/input/feedback_fakes.h"
#include "foundation/config.h"
#include "physics/brakes/brake.h"
#include "simulation/simulation_time.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vk38::test {
namespace {

using g = cab_gauge;
using b = cab_button;

// Walks the whole table by command number. Ids 104 to 114 are the eleven camera commands and must
// hold null; with 184 registered handlers that fixes the table at 195 commands. Adding a command
// therefore means changing the count here, and inserting one in the middle shifts the id ranges as
// well.
TEST(CabCommandTable, EveryCabCommandHasOneHandlerAndTheCameraCommandsNone) {
    std::set<TDriverCab::command_handler> handlers;
    int registered = 0;
    for (int id = 0; id < static_cast<int>(command_count); ++id) {
        const TDriverCab::command_handler handler = TDriverCab::CommandHandlers[static_cast<std::size_t>(id)];
        const bool camera = id >= 104 && id <= 114;
        EXPECT_EQ(handler == nullptr, camera) << description_of(static_cast<input_command>(id)).name;
        if (handler != nullptr) {
            ++registered;
            const bool generic = id >= 179 && id <= 188;
            // An equality of two conditions, so it fails both ways: when one of the ten ids 179 to
            // 188 has another handler, and when a command outside that range uses the generic one.
            EXPECT_EQ(generic, handler == &TDriverCab::OnGenericToggle) << id;
            // The auxiliary and lamp rows share their family's handler.
            const bool row = handler == &TDriverCab::OnBreakerCommand || handler == &TDriverCab::OnPumpCommand ||
                             handler == &TDriverCab::OnLampCommand;
            if (!generic && !row) {
                // insert() reports false in second when the handler is already in the set, so a
                // row pasted with its neighbour's handler is caught at the later of the two ids.
                // Families that share a handler on purpose are kept out by the condition above.
                EXPECT_TRUE(handlers.insert(handler).second) << "shared handler at " << id;
            }
        }
    }
    EXPECT_EQ(registered, 184);
    EXPECT_EQ(TDriverCab::CommandHandlers[static_cast<std::size_t>(input_command::interiorlightdisable)],
              &TDriverCab::OnInteriorLightDisable);
    EXPECT_EQ(TDriverCab::CommandHandlers[static_cast<std::size_t>(input_command::interiorlightdimdisable)],
              &TDriverCab::OnInteriorLightDimDisable);
}

// Each row of the table pairs a command with the line logged when its control is undefined, and
// goes_on tells whether the handler continues after that line. Testing the common ending guards
// the wording for all rows at once.
TEST(CabCommandTable, OnlyTheResetAndRadioCommandsGoOnAfterTheirMissingControlLine) {
    for (const cab_missing_control &row : cab_missing_controls) {
        const bool goes_on = row.command == input_command::motoroverloadrelayreset ||
                             row.command == input_command::converteroverloadrelayreset ||
                             row.command == input_command::radiotoggle;
        EXPECT_EQ(row.goes_on, goes_on) << row.text;
        EXPECT_TRUE(row.text.ends_with(" is missing, or wasn't defined")) << row.text;
    }
    // A command without a row makes the function return false, so the caller can tell that no line
    // was found for it.
    EXPECT_FALSE(report_missing_control(input_command::mastercontrollerincrease)) << "no line of its own";
}

// The demo locomotive, entered at its front cab by each test.
class CabUpdate : public DemoCabTest {
protected:
    // The base fixture builds the cab first. Commands left in the global queue by an earlier test
    // would otherwise be executed by this test's first frame, and a feedback mode other than 0
    // would bring the device into tests that don't expect it.
    void SetUp() override {
        DemoCabTest::SetUp();
        CommandQueue.clear();
        saved_feedback_mode = Global.feedback_mode;
        Global.feedback_mode = 0;
        FreeFlyModeFlag = false;
    }

    // The queue and globals are put back before the base fixture takes its own things down, in
    // reverse order of SetUp.
    void TearDown() override {
        CommandQueue.clear();
        Global.feedback_mode = saved_feedback_mode;
        FreeFlyModeFlag = false;
        DemoCabTest::TearDown();
    }

    // Puts the locomotive at 1500 on the track with the given number of wagons and enters it.
    // OccupiedCab is set before EnterVehicle so that the cab is entered at end 1. The check is an
    // EXPECT because a fatal ASSERT can't be used in a function that returns a value.
    TDynamicObject *enter(int wagons = 0) {
        train = demo_train(1500.0, wagons);
        TDynamicObject *loco = train.front();
        loco->Physics->OccupiedCab = 1;
        EXPECT_TRUE(cab->EnterVehicle(loco, false));
        return loco;
    }

    // Gives the controlled vehicle's physics, looked up anew on each call. For the demo locomotive
    // this is the same object as cab->occupied, so tests may set brake and security values through
    // either.
    TVehiclePhysics &physics() { return *cab->controlled; }

    // One cab update of 0.02 s by default. Tests of timers count these steps, for example 20 calls
    // for 0.4 s.
    void frame(double dt = 0.02) { cab->Update(dt); }

    std::vector<TDynamicObject *> train;
    int saved_feedback_mode = 0;
};

// A null table entry must be skipped and its packet still consumed. If the update left such a
// packet in the queue, take_next would find it after the frame; if it logged before looking up the
// handler, the "received command" count would not be 0.
TEST_F(CabUpdate, ACameraCommandSentToTheCabReachesNoHandler) {
    enter();
    reset_log_state();
    CommandQueue.enqueue({input_command::moveforward, command_action::press}, command_target::vehicle);
    CommandQueue.enqueue({input_command::viewturn, command_action::press}, command_target::vehicle);
    frame();
    EXPECT_EQ(log_lines_with("received command"), 0);
    command_packet left;
    EXPECT_FALSE(CommandQueue.take_next(left, command_target::vehicle)) << "drained";
}

TEST_F(CabUpdate, AGenericToggleFlipsItsItemAndLogsEachPressOnce) {
    enter();
    // The item borrows the controller's sub-model, so that it counts as defined.
    cab->universal(3).Init(cab->gauge(g::mainctrl).subModel, gauge_animation::rotate, 1.0f, 0.0f, 0.0f, 0.0f,
                           -1.0f, -1.0f, false);
    reset_log_state();
    const command_dispatcher dispatcher;
    // Posts one action and runs a frame at once, so each action is handled in an update of its own
    // and the value can be read in between.
    const auto post = [&](int action) {
        dispatcher.post_command(input_command::generictoggle3, 0.0, 0.0, action, 0);
        frame();
    };
    post(command_action::press);
    EXPECT_FLOAT_EQ(cab->universal(3).GetValue(), 1.0f);
    post(command_action::repeat);
    post(command_action::release);
    EXPECT_FLOAT_EQ(cab->universal(3).GetValue(), 1.0f);
    post(command_action::press);
    EXPECT_FLOAT_EQ(cab->universal(3).GetValue(), 0.0f);
    // Four actions were posted but two were presses, at values 0 to 1 and 1 to 0, so two lines are
    // due. The second, wider count equals the first, which shows that no other command was logged
    // under a different vehicle or name.
    EXPECT_EQ(log_lines_with("ve30-424 received command: [generictoggle3]"), 2);
    EXPECT_EQ(log_lines_with("received command"), 2);
    EXPECT_EQ(log_lines_with("Train generic item"), 0);
}

// Item 3 is left without a sub-model here, so it counts as undefined. All three actions wait in
// the queue and one frame drains them; only the press may report, otherwise holding the key would
// fill the log.
TEST_F(CabUpdate, AMissingGenericItemLogsItsLineOncePerPress) {
    enter();
    reset_log_state();
    const command_dispatcher dispatcher;
    for (int action : {command_action::press, command_action::repeat, command_action::release}) {
        dispatcher.post_command(input_command::generictoggle3, 0.0, 0.0, action, 0);
    }
    frame();
    EXPECT_EQ(log_lines_with("Train generic item 3 is missing, or wasn't defined"), 1);
    EXPECT_FLOAT_EQ(cab->universal(3).GetValue(), 0.0f);
}

TEST_F(CabUpdate, WithoutBatteryAndConverterThePowerLampsGoOffAndSomeKeepTheirState) {
    enter();
    TVehiclePhysics &c = physics();
    c.BatteryOn = true;
    c.ConverterRunning = true;
    c.CompressorRunning = true;
    c.SecurityState = 2;
    c.MotorCurrent = 0.0;
    frame();
    EXPECT_TRUE(cab->button(b::converter).state);
    EXPECT_TRUE(cab->button(b::compressor).state);
    EXPECT_TRUE(cab->button(b::mainbreakeroff).state);
    // These two lamps are lit by hand because the branch without power is meant to leave them as
    // they are. If it cleared them like the others, the last two checks would fail.
    cab->button(b::vent_ovld).SetState(true);
    cab->button(b::scnd1).SetState(true);

    c.BatteryOn = false;
    c.ConverterRunning = false;
    c.ConverterSwitch = false;
    // Twenty frames of 0.02 s make 0.4 s, longer than the 0.15 s blink step. SecurityState still
    // asks for the alerter lamp, so a blinker that ran on without power would show up in at least
    // one of these frames.
    for (int i = 0; i < 20; ++i) {
        frame();
        EXPECT_FALSE(cab->button(b::security_aware).state) << "no blinking without power, frame " << i;
    }
    for (b lamp : {b::converter, b::converteroff, b::compressor, b::compressoroff, b::mainbreaker, b::mainbreakeroff,
                   b::security_cabsignal, b::radio}) {
        EXPECT_FALSE(cab->button(lamp).state) << static_cast<int>(lamp);
    }
    EXPECT_TRUE(cab->button(b::vent_ovld).state);
    EXPECT_TRUE(cab->button(b::scnd1).state);
}

// The vehicle stores its lamps by end, while the cab shows them as ahead or behind. From cab 1 the
// front bits feed the plain lamps and the rear bits the "rear" ones; from cab -1 the two swap.
// Left and right don't swap: left_headlamp at the front end lights leftlight first and
// rearleftlight afterwards.
TEST_F(CabUpdate, TheLightLampsReadTheVehiclesLampBitsOfTheEndsTheOccupiedCabFaces) {
    TDynamicObject *loco = enter();
    TVehiclePhysics &c = physics();
    c.BatteryOn = true;
    loco->Physics->LightBitsFront = lamp::left_headlamp;
    loco->Physics->LightBitsRear = lamp::upper_headlamp | lamp::red_right;
    frame();
    EXPECT_TRUE(cab->button(b::leftlight).state);
    EXPECT_FALSE(cab->button(b::upperlight).state);
    EXPECT_TRUE(cab->button(b::rearupperlight).state);
    EXPECT_TRUE(cab->button(b::rearrightend).state);
    EXPECT_FALSE(cab->button(b::rightend).state);

    loco->Physics->OccupiedCab = -1;
    frame();
    EXPECT_TRUE(cab->button(b::upperlight).state) << "end 1 is in front of cab -1";
    EXPECT_TRUE(cab->button(b::rightend).state);
    EXPECT_TRUE(cab->button(b::rearleftlight).state);
    EXPECT_FALSE(cab->button(b::leftlight).state);
}

TEST_F(CabUpdate, TheAlerterLampBlinksAndAHeldResetSetsItsBitAfterOneSecond) {
    enter();
    TVehiclePhysics &o = *cab->occupied;
    o.BatteryOn = true;
    o.SecurityState = 2;
    int changes = 0;
    bool last = cab->button(b::security_aware).state;
    for (int i = 0; i < 30; ++i) {
        // The flag is set again before each frame, so that the lamp has a reason to blink even if
        // an update changes the security state.
        o.SecurityState |= 2;
        frame(0.05);
        changes += cab->button(b::security_aware).state != last ? 1 : 0;
        last = cab->button(b::security_aware).state;
    }
    // Thirty frames of 0.05 s are 1.5 s, room for ten changes at 0.15 s each. The lower bound of 8
    // leaves slack for rounding in the timer.
    EXPECT_GE(changes, 8) << "on and off every 0.15 s";

    o.SecurityState = 1;
    frame(0.05);
    EXPECT_FALSE(cab->button(b::security_aware).state) << "flags without 0x82 leave the lamp off";

    // The hold is timed from here: 19 frames of 0.05 s reach 0.95 s and must not set bit 0x80, and
    // the next 0.1 s brings 1.05 s, past the one-second limit. Staying clear of exactly 1.0 keeps
    // float rounding out of the result.
    cab->alerterResetHeld = true;
    cab->gauge(g::security_reset_bt).PutValue(1.0f);
    for (int i = 0; i < 19; ++i) {
        frame(0.05);
    }
    EXPECT_EQ(o.SecurityState & 0x80, 0) << "0.95 s held";
    frame(0.1);
    EXPECT_NE(o.SecurityState & 0x80, 0);
}

TEST_F(CabUpdate, TheMultipleUnitBrakingLampHoldsBetweenItsThresholds) {
    enter();
    TVehiclePhysics &c = physics();
    c.BatteryOn = true;
    struct step {
        bool indicator;
        double pressure;
        bool lit;
    };
    // Occupied and controlled physics are one here.
    const step steps[] = {
        {true, 0.5, false}, {true, 1.0, false}, {true, 1.45, true}, {true, 1.0, true},
        {true, 0.76, true}, {true, 0.74, false}, {true, 1.2, false}, {false, 2.0, false},
    };
    for (const step &s : steps) {
        c.BrakingIndicator = s.indicator;
        c.BrakeCylinderPressure = s.pressure;
        frame();
        EXPECT_EQ(cab->button(b::braking_ezt).state, s.lit) << s.pressure << " indicator " << s.indicator;
    }
}

TEST_F(CabUpdate, TheSecondUnitLampsFollowTheUnitBehindAControlCoupling) {
    TDynamicObject *loco = enter();
    // The second unit stands one locomotive length behind the first. The control bit in the
    // coupling is what lets the cab find it.
    TDynamicObject *other = load("ve30-425", "ve30", t1, 1500.0 - loco->Physics->L);
    loco->CoupleTo(other, coupling::mechanical | coupling::brake_pipe | coupling::control);
    TVehiclePhysics &p = *other->Physics;
    physics().BatteryOn = true;
    p.MainSwitchClosed = true;
    p.CompressorRunning = true;
    p.ConverterRunning = false;
    p.ConverterBlocked = true;
    frame();
    EXPECT_TRUE(cab->button(b::mainbreakerb).state);
    EXPECT_FALSE(cab->button(b::mainbreakerboff).state);
    EXPECT_TRUE(cab->button(b::compressorb).state);
    EXPECT_TRUE(cab->button(b::converterboff).state);
    EXPECT_TRUE(cab->button(b::conv_ovldb).state);

    // The second unit's own state is left unchanged, so its lamps can go dark only because the
    // driven vehicle has lost its supply.
    physics().BatteryOn = false;
    physics().ConverterRunning = false;
    frame();
    for (b lamp : {b::mainbreakerb, b::compressorb, b::converterboff, b::conv_ovldb}) {
        EXPECT_FALSE(cab->button(lamp).state) << static_cast<int>(lamp);
    }
}

// The lamp is lit by hand and has to survive a powered frame: with no unit to read, the update
// neither sets nor clears it.
TEST_F(CabUpdate, WithoutASecondUnitItsLampsAreLeftAlone) {
    enter();
    physics().BatteryOn = true;
    cab->button(b::mainbreakerb).SetState(true);
    frame();
    EXPECT_TRUE(cab->button(b::mainbreakerb).state);
}

// Follows the closing timer with IniCDelay at 0.5 s. The first 20 frames reach 0.4 s, too short to
// close. Another 0.4 s with the off button pressed would pass the delay if the timer kept running,
// but it is held at 0. After the off button is released, 30 frames give 0.6 s from zero and the
// breaker closes.
TEST_F(CabUpdate, TheHeldCloseButtonClosesTheLineBreakerAfterTheDelayAndTheOffButtonStopsIt) {
    enter();
    TVehiclePhysics &c = physics();
    c.BatteryOn = true;
    c.IniCDelay = 0.5;
    c.RunningSupply.Voltage = c.EnginePower.MaxVoltage;
    frame();
    cab->gauge(g::main_on_bt).PutValue(1.0f);
    for (int i = 0; i < 20; ++i) {
        frame(0.02);
    }
    EXPECT_EQ(cab->lineBreakerState, 0) << "0.4 s";
    cab->gauge(g::main_off_bt).PutValue(1.0f);
    for (int i = 0; i < 20; ++i) {
        frame(0.02);
    }
    EXPECT_EQ(cab->lineBreakerState, 0) << "the off button keeps the timer at 0";
    EXPECT_FLOAT_EQ(cab->lineBreakerTimer, 0.0f);
    cab->gauge(g::main_off_bt).PutValue(0.0f);
    for (int i = 0; i < 30; ++i) {
        frame(0.02);
    }
    EXPECT_EQ(cab->lineBreakerState, 2) << "closing: the bound close button's handler closes it";
    EXPECT_TRUE(cab->button(b::mainbreaker).state);

    // Letting go of the close button also clears the timer, so a later press has to wait the full
    // delay again.
    cab->gauge(g::main_on_bt).PutValue(0.0f);
    frame();
    EXPECT_FLOAT_EQ(cab->lineBreakerTimer, 0.0f);
}

TEST_F(CabUpdate, ADieselClosesItsMainSwitchAtOnce) {
    namespace fs = std::filesystem;
    // The folders have to exist before copy_file, which doesn't create them. The vehicle's data
    // file goes into the test's own data directory so that load() can find the type.
    fs::create_directories(dir / "dynamic" / "velmora" / "dk41");
    fs::copy_file(source_dir() / "data" / "dynamic" / "velmora" / "dk41" / "dk41.fiz",
                  dir / "dynamic" / "velmora" / "dk41" / "dk41.fiz");
    TDynamicObject *diesel = load("dk41-1", "dk41", t1, 1000.0, "headdriver");
    ASSERT_NE(diesel, nullptr);
    cab->BindVehicle(diesel);
    TVehiclePhysics &c = *cab->controlled;
    c.BatteryOn = true;
    // With no delay a single frame must be enough, unlike the electric locomotive's 0.5 s above.
    // The state expected after that frame is 1, and the start request shows that the command has
    // reached the engine.
    c.IniCDelay = 0.0;
    c.MainSwitchTimer = c.SCDelay + 1.0; // the physics' own hold-off is over
    cab->gauge(g::main_sw).PutValue(1.0f);
    frame(0.02);
    EXPECT_EQ(cab->lineBreakerState, 1);
    EXPECT_TRUE(c.EngineStartRequest) << "a diesel's main switch starts its engine";
}

// Speed comes from WheelRevs * D * 11.31, so dividing by D * 11.31 sets a wanted speed directly.
// Ten times Vmax is capped at 1.05 * Vmax, while 60 passes unchanged into tachoSpeed. tachoDisplay
// adds the jitter, here from -0.5 to +2.5.
TEST_F(CabUpdate, TheSpeedometerIsCappedAndItsJitterMovesOncePerSimulatedSecond) {
    enter();
    TVehiclePhysics &c = physics();
    c.WheelRevs = 10.0 * c.Vmax / (c.D * 11.31);
    Global.random_engine.seed(38);
    simulation::Time.data.second = 10;
    frame();
    EXPECT_FLOAT_EQ(cab->tachoSpeed, static_cast<float>(1.05 * c.Vmax));

    c.WheelRevs = 60.0 / (c.D * 11.31);
    simulation::Time.data.second = 11;
    frame();
    EXPECT_NEAR(cab->tachoSpeed, 60.0f, 1e-3);
    const float shown = cab->tachoDisplay;
    EXPECT_GE(shown, 59.5f);
    EXPECT_LE(shown, 62.5f);
    // A new draw is tied to a change of the clock's second, not to the frame. Ten more frames in
    // second 11 must show exactly the same value, hence the comparison without tolerance.
    for (int i = 0; i < 10; ++i) {
        frame();
        EXPECT_EQ(cab->tachoDisplay, shown) << "the same second";
    }
    std::set<float> values{shown};
    for (int s = 12; s < 22; ++s) {
        simulation::Time.data.second = static_cast<std::uint16_t>(s);
        frame();
        EXPECT_GE(cab->tachoDisplay, 59.5f);
        EXPECT_LE(cab->tachoDisplay, 62.5f);
        values.insert(cab->tachoDisplay);
    }
    // Up to eleven readings are in the set, one from second 11 and ten from seconds 12 to 21.
    // Asking for more than five distinct ones allows for repeats but fails if the jitter sticks.
    EXPECT_GT(values.size(), 5u);

    Global.random_engine.seed(38);
    simulation::Time.data.second = 30;
    frame();
    const float first = cab->tachoDisplay;
    // Seeding again and moving the clock on by a second makes the update take the same first draw
    // at the same speed, so the display has to match bit for bit.
    Global.random_engine.seed(38);
    simulation::Time.data.second = 31;
    frame();
    EXPECT_EQ(cab->tachoDisplay, first) << "seeded draws repeat";

    // A standing vehicle shows exactly 0; the jitter must not make the needle tremble at rest.
    c.WheelRevs = 0.0;
    simulation::Time.data.second = 32;
    frame();
    EXPECT_EQ(cab->tachoDisplay, 0.0f);
}

// The demo locomotive and its wagons over control couplings, so that the
// snapshot's walk passes every one; entered at the front cab.
class CabSnapshot : public CabUpdate {
protected:
    // Each wagon is placed behind the last by subtracting vehicle lengths, and coupled with the
    // control bit that the demo train's helper isn't relied on to set. Names append the number to
    // "gk27-10", so the second wagon is gk27-102 and the twentieth gk27-1020.
    TDynamicObject *controlled_train(int wagons) {
        TDynamicObject *loco = load("ve30-424", "ve30", t1, 1500.0, "headdriver");
        double offset = 1500.0 - loco->Physics->L;
        TDynamicObject *last = loco;
        for (int i = 0; i < wagons; ++i) {
            TDynamicObject *wagon = load("gk27-10" + std::to_string(i + 1), "gk27", t1, offset);
            offset -= wagon->Physics->L;
            last->CoupleTo(wagon, coupling::mechanical | coupling::brake_pipe | coupling::control);
            last = wagon;
        }
        loco->Physics->OccupiedCab = 1;
        EXPECT_TRUE(cab->EnterVehicle(loco, false));
        return loco;
    }

    // Switches the occupied end, runs one frame and compares the snapshot with the train's real
    // length. The walk starts at the end the cab faces, so cab 1 lists the locomotive first and
    // cab -1 the last wagon. A failed ASSERT leaves only this call; the test goes on with the
    // other cab.
    void check(int cab_index, int vehicles) {
        SCOPED_TRACE(std::to_string(vehicles) + " vehicles, cab " + std::to_string(cab_index));
        cab->occupied->OccupiedCab = cab_index;
        frame();
        const int walked = std::min(vehicles, cab_consist_snapshot::max_vehicles);
        ASSERT_EQ(cab->consist.vehicleCount, walked);
        const std::vector<std::string> names = snapshot_names(*cab);
        const std::string far_end = vehicles > 1 ? "gk27-10" + std::to_string(vehicles - 1) : "ve30-424";
        EXPECT_EQ(names.front(), cab_index > 0 ? "ve30-424" : far_end);
        if (cab_index < 0 && vehicles > walked) {
            EXPECT_EQ(std::count(names.begin(), names.end(), "ve30-424"), 0) << "the 21st vehicle is left out";
        }
        EXPECT_EQ(cab->consist.vehicles[0].typeLetter, names.front() == "ve30-424" ? '0' : '7');
        // Every vehicle is a unit of its own; the step past the last walked one counts too.
        EXPECT_EQ(cab->consist.unitNumber, std::min(vehicles, walked + 1));
        EXPECT_EQ(cab->consist.vehicles[static_cast<std::size_t>(walked - 1)].unit, walked);
        // The entry after the last vehicle must be blank, so that nothing of a longer train stays
        // visible. A full snapshot has no such entry, and the index would run past the array.
        if (walked < cab_consist_snapshot::max_vehicles) {
            const cab_vehicle_entry &empty = cab->consist.vehicles[static_cast<std::size_t>(walked)];
            EXPECT_TRUE(empty.name.empty());
            EXPECT_EQ(empty.unit, 0);
        }
    }

    static std::vector<std::string> snapshot_names(const TDriverCab &cab) {
        std::vector<std::string> names;
        for (int i = 0; i < cab.consist.vehicleCount; ++i) {
            names.push_back(cab.consist.vehicles[static_cast<std::size_t>(i)].name);
        }
        return names;
    }
};

TEST_F(CabSnapshot, OneVehicle) {
    controlled_train(0);
    check(1, 1);
    check(-1, 1);
}

TEST_F(CabSnapshot, ThreeVehiclesFromEitherCab) {
    controlled_train(2);
    check(1, 3);
    check(-1, 3);
}

TEST_F(CabSnapshot, TwentyOneVehiclesFromEitherCab) {
    controlled_train(20);
    check(1, 21);
    check(-1, 21);
}

TEST_F(CabSnapshot, PermanentCouplingsMakeOneUnitAndUnitsPastTheEighthAreNotRecorded) {
    // Ten two-car units in a row behind one another, the first one driven.
    std::vector<unit> units;
    double distance = 1900.0;
    for (int i = 0; i < 10; ++i) {
        units.push_back(ezt_unit(std::to_string(i + 1), distance, false, i == 0 ? "headdriver" : "nobody"));
        // The next unit starts behind both cars of this one. Its trailer is then coupled to the
        // powered car ahead, which puts the trailer of the first unit at the head of the row.
        distance -= units.back().trailer->Physics->L + units.back().powered->Physics->L;
        if (i > 0) {
            units[i - 1].powered->CoupleTo(units[i].trailer, control_coupling);
        }
    }
    units[0].trailer->Physics->OccupiedCab = 1;
    cab->BindVehicle(units[0].trailer);
    TModel3d stand_in; // any cab model lets the cab state run
    units[0].trailer->InteriorModel = &stand_in;
    for (const unit &u : units) {
        u.powered->Physics->FrontPantographRaised = true;
    }
    frame();
    EXPECT_EQ(cab->consist.vehicleCount, 20);
    // Cars 0 and 1 share unit 1, cars 2 and 3 unit 2, up to car 19 in unit 10. Vehicle entries
    // thus go on numbering past the units array, and the loop below reads just the max_units
    // records it can hold.
    EXPECT_EQ(cab->consist.vehicles[0].unit, 1);
    EXPECT_EQ(cab->consist.vehicles[1].unit, 1);
    EXPECT_EQ(cab->consist.vehicles[2].unit, 2);
    EXPECT_EQ(cab->consist.vehicles[19].unit, 10);
    for (int u = 0; u < cab_consist_snapshot::max_units; ++u) {
        EXPECT_TRUE(cab->consist.units[static_cast<std::size_t>(u)].pf) << u;
    }
    units[0].trailer->InteriorModel = nullptr;
}

TEST_F(CabUpdate, ScreensFallDueAtTheConfiguredIntervalAndNeverInFreeFly) {
    enter();
    const int saved = Global.py_screen_renderer_interval_ms;
    struct interval_case {
        int interval_ms;
        bool free_fly;
        int due; // in 3 s of 0.03 s frames
    };
    // A screen falls due when the summed frame time passes the interval, and the timer restarts at
    // 0 without carrying the rest. At 200 ms that takes 7 frames (0.21 s), so 100 frames give 14;
    // at 500 ms it takes 17 frames, giving 5; at 1000 ms 34 frames, giving 2.
    for (const interval_case &k : {interval_case{200, false, 14}, interval_case{500, false, 5},
                                   interval_case{1000, false, 2}, interval_case{200, true, 0}}) {
        Global.py_screen_renderer_interval_ms = k.interval_ms;
        FreeFlyModeFlag = k.free_fly;
        cab->screenTimer = 0.0f;
        int due = 0;
        for (int i = 0; i < 100; ++i) {
            frame(0.03);
            // Update sets the timer to exactly 0 when a screen falls due, and this is the only
            // sign of it that the test reads.
            due += cab->screenTimer == 0.0f ? 1 : 0;
        }
        EXPECT_EQ(due, k.due) << k.interval_ms << " ms, free fly " << k.free_fly;
    }
    Global.py_screen_renderer_interval_ms = saved;
}

// A PoKeys55 board of the input tests' emulator behind the program's device.
class CabPoKeys : public CabUpdate {
protected:
    // The mode is set after the base SetUp, which would put it back to 0. The global device is
    // replaced by a fresh one and given the emulated board's backends before it connects.
    void SetUp() override {
        CabUpdate::SetUp();
        saved_in = Global.calibrate_in;
        saved_max = Global.calibrate_out_max_values;
        FeedbackDevice = cab_feedback_device{};
        FeedbackDevice.set_backends(hardware.backends());
        Global.feedback_mode = 4;
    }
    // The global device is replaced first, so that it no longer uses the backends of hardware, a
    // member of this fixture. The base then restores the feedback mode saved before the change to
    // 4.
    void TearDown() override {
        FeedbackDevice = cab_feedback_device{};
        Global.calibrate_in = saved_in;
        Global.calibrate_out_max_values = saved_max;
        CabUpdate::TearDown();
    }
    void connect() {
        FeedbackDevice.set_mode(4, 0);
        FeedbackDevice.connect();
        for (int i = 0; i < 5; ++i) {
            FeedbackDevice.update();
        }
    }
    // Looks up the channel assigned to a row and reads what the board was told to put out. It
    // needs a connected board, as pokeys() is dereferenced without a check.
    int output(int row) const { return FeedbackDevice.pokeys()->output_value(Global.pwm_channels[row]); }

    fake_feedback_hardware hardware;
    std::array<calibration_row, 6> saved_in{};
    std::array<double, 7> saved_max{};
};

TEST_F(CabPoKeys, TheSevenOutputRowsCarryPressuresVoltageCurrentsAndSpeed) {
    enter();
    connect();
    ASSERT_NE(FeedbackDevice.pokeys(), nullptr);
    TVehiclePhysics &c = physics();
    c.WheelRevs = 50.0 / (c.D * 11.31);
    c.RunningSupply.Voltage = 3000.0;
    c.MainReservoirPressure = 8.0;
    c.PipePressure = 5.0;
    c.BrakeCylinderPressure = 3.5;
    // Full scale for each row's value; the currents are 0 at a standstill.
    Global.calibrate_out_max_values = {8.0, 10.0, 3.5, 3000.0, 100.0, 100.0, 100.0};
    frame();
    // The cab's frame only hands the values to the device; the device's own update passes them on
    // to the board.
    FeedbackDevice.update();
    EXPECT_EQ(output(0), 4095);
    EXPECT_NEAR(output(1), 2048, 1);
    EXPECT_EQ(output(2), 4095);
    EXPECT_EQ(output(3), 4095);
    EXPECT_EQ(output(4), 0);
    EXPECT_EQ(output(5), 0);
    // 50 of 100 is half of 4095, or 2047.5. One count is about 0.024 on this scale, so the row has
    // to carry the plain speed; the jittered display value would miss the tolerance.
    EXPECT_NEAR(output(6), 2048, 1);
}

TEST_F(CabPoKeys, TheBrakeInputsActOnlyOnceTheBoardHasDeliveredReadings) {
    enter();
    cab->vehicle->Driver->AIControlled = false; // the user drives
    TVehiclePhysics &o = *cab->occupied;
    ASSERT_EQ(o.BrakeHandle, 2) << "FV4a";
    ASSERT_EQ(o.LocBrakeHandle, 9) << "FD1";
    Global.calibrate_in[0] = {0, 1, 0, 0, 0, 0};
    Global.calibrate_in[1] = {0, 1, 0, 0, 0, 0};
    // Without a board the inputs read -1, which the handle rule would turn into 8 * -1 - 2 = -10.
    // The handle must stay exactly where it was.
    const double handle_before = o.TrainBrakeHandle;
    frame();
    EXPECT_EQ(o.TrainBrakeHandle, handle_before) << "no board: its -1 start values do nothing";

    hardware.board.analog_raw = {4095, 4095, 0, 0, 0, 0, 0};
    connect();
    const double brake_input = FeedbackDevice.analog_input(0);
    const double local_input = FeedbackDevice.analog_input(1);
    // Makes sure a real reading has arrived. The expected values below are computed from the
    // device's own inputs, so for an input of 1 the handle goes to 6 and the local brake to 1.
    ASSERT_GT(brake_input, 0.0);
    frame();
    EXPECT_NEAR(o.TrainBrakeHandle, 8.0 * brake_input - 2.0, 1e-6) << "the FV4a rule";
    EXPECT_NEAR(o.LocalBrakeLevel, std::clamp(local_input, 0.0, 1.0), 1e-6);
    EXPECT_FLOAT_EQ(cab->gauge(g::brakectrl).GetValue(), static_cast<float>(o.TrainBrakeHandle));
}

} // namespace
} // namespace vk38::test
