/*
 * Sends light commands straight to the handlers in TDriverCab::CommandHandlers and checks the
 * light words, switch positions, flags and log lines they leave. Most tests walk a table: a row
 * sets up the cab and vehicle, runs a command and compares the result, including what must not
 * have moved. Which switches the cab has is part of the setup, since handlers act differently, or
 * refuse, when one is missing. The last fixture leaves the cab for free fly and places wagons and
 * the camera, because its commands act on the vehicle near the viewer.
 */
#include "tests/cab/cab_vehicle_support.h"

#include "cab/cab_lamp_rows.h"
#include "foundation/command.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "model/submodel.h"
#include "physics/vehicle_physics.h"
#include "vehicle/dynamic_object.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace vk38::test {
namespace {

using g = cab_gauge;
using c = input_command;

constexpr int press = command_action::press;
constexpr int release = command_action::release;
constexpr int repeat = command_action::repeat;

// Lamp rows compare all of these after the command, so a handler that moves a switch besides its
// own is noticed.
constexpr std::array<g, 10> lamp_switches{g::leftlight_sw,     g::rightlight_sw,    g::upperlight_sw,
                                          g::leftend_sw,       g::rightend_sw,      g::rearleftlight_sw,
                                          g::rearrightlight_sw, g::rearupperlight_sw, g::rearleftend_sw,
                                          g::rearrightend_sw};

// The demo locomotive alone, driven from cab 1 or -1. The cab's controls count
// as defined by a sub-model of the test's own.
class CabLightCommands : public CabVehicleTest {
protected:
    void SetUp() override {
        CabVehicleTest::SetUp();
        loco = demo_train(1500.0, 0).front();
        // The flag is global, so its old value is kept for TearDown and cannot leak into other
        // tests. It is off for commands given from the cab; the outside fixture turns it on again.
        saved_free_fly = FreeFlyModeFlag;
        FreeFlyModeFlag = false;
    }
    void TearDown() override {
        FreeFlyModeFlag = saved_free_fly;
        CabVehicleTest::TearDown();
    }

    // A new cab bound to the locomotive, occupied at the given cab.
    void bind(int occupied_cab) {
        // A new cab has none of the switches, flags or values of the one before, so bind() comes
        // first and define() after it. The vehicle is not replaced: its light words and presets
        // carry over and must be set by the test.
        cab = std::make_unique<TDriverCab>();
        loco->Physics->OccupiedCab = occupied_cab;
        cab->BindVehicle(loco);
    }
    // All controls can share one part, because these tests read the gauges' values and never look
    // at the sub-model behind them.
    void define(g control) {
        cab->gauge(control).Init(&part, gauge_animation::rotate, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, false);
    }

    // The table is indexed by the command's number, so its entries must follow the order of
    // input_command. The handler is called directly, which lets a test check the effect on the
    // next line.
    void run(input_command command, int action = press) {
        const command_packet packet{command, action};
        TDriverCab::CommandHandlers[static_cast<std::size_t>(command)](*cab, packet);
    }

    // Element 0 is the front word and element 1 the rear one. Cab 1 has the front word ahead of
    // it, cab -1 the rear word.
    std::array<int, 2> words() const { return {loco->Physics->LightBitsFront, loco->Physics->LightBitsRear}; }
    void set_words(const std::array<int, 2> &w) {
        loco->Physics->LightBitsFront = w[0];
        loco->Physics->LightBitsRear = w[1];
    }

    TDynamicObject *loco = nullptr;
    TSubModel part;
    bool saved_free_fly = false;
};

struct setting {
    g control;
    float value;
};

// Words are those of vehicle ends 0 and 1. "separate": the cab has
// "leftend_sw:" and "rightend_sw:"; "three": it has neither, so its side
// switches have three positions.
struct lamp_case {
    const char *what;
    input_command command;
    int occupied_cab;
    std::array<int, 2> words;
    std::vector<setting> before;
    std::array<int, 2> separate_words;
    // The moves list only switches that end up somewhere new; one that is not listed must keep its
    // value from before, or 0 if it had none.
    std::vector<setting> separate_moves;
    std::array<int, 2> three_words;
    std::vector<setting> three_moves;
    int action = press;
};

// Each row runs under three fittings of the cab. With light presets, given by a non-zero
// LightsListSize, a lamp command must change neither the words nor the switches, so the
// expectation is simply the starting state.
TEST_F(CabLightCommands, LampCommandsSetTheirBitsAndSwitchesWithAndWithoutEndSwitchesAndNeverWithPresets) {
    // Take "left marker over the headlight", starting from word 4. With an end switch of its own
    // the marker is added, 4 | 2 = 6, and leftend_sw goes to 1. On a three-position side switch
    // the headlight must give way, so the word becomes 2 and leftlight_sw goes to -1. From cab -1
    // the same rule works on the second word: the right marker turns 0x10 into 0x30 or 0x20. Rear
    // switches have no three-position form, so a rear marker joins its headlight in both fittings.
    const lamp_case cases[] = {
        {"left headlight on a side showing its marker", c::headlightenableleft, 1, {2, 0}, {{g::leftlight_sw, -1}},
         {6, 0}, {{g::leftlight_sw, 1}}, {4, 0}, {{g::leftlight_sw, 1}}},
        {"left headlight already on", c::headlightenableleft, 1, {4, 0}, {}, {4, 0}, {}, {4, 0}, {}},
        {"left headlight released", c::headlightenableleft, 1, {0, 0}, {}, {0, 0}, {}, {0, 0}, {}, release},
        {"left headlight repeated", c::headlighttoggleleft, 1, {0, 0}, {}, {0, 0}, {}, {0, 0}, {}, repeat},
        {"left headlight off", c::headlightdisableleft, 1, {6, 0}, {{g::leftlight_sw, 1}}, {2, 0},
         {{g::leftlight_sw, 0}}, {2, 0}, {{g::leftlight_sw, 0}}},
        {"left headlight toggled on", c::headlighttoggleleft, 1, {0, 0x10}, {}, {4, 0x10}, {{g::leftlight_sw, 1}},
         {4, 0x10}, {{g::leftlight_sw, 1}}},
        {"left marker over the headlight", c::redmarkerenableleft, 1, {4, 0}, {{g::leftlight_sw, 1}}, {6, 0},
         {{g::leftend_sw, 1}}, {2, 0}, {{g::leftlight_sw, -1}}},
        {"left marker off", c::redmarkerdisableleft, 1, {2, 0}, {{g::leftlight_sw, -1}, {g::leftend_sw, 1}}, {0, 0},
         {{g::leftend_sw, 0}}, {0, 0}, {{g::leftlight_sw, 0}}},
        {"left marker toggled off", c::redmarkertoggleleft, 1, {3, 0}, {{g::leftend_sw, 1}, {g::leftlight_sw, -1}},
         {1, 0}, {{g::leftend_sw, 0}}, {1, 0}, {{g::leftlight_sw, 0}}},
        {"right marker from cab -1", c::redmarkertoggleright, -1, {0, 0x10}, {}, {0, 0x30}, {{g::rightend_sw, 1}},
         {0, 0x20}, {{g::rightlight_sw, -1}}},
        {"right headlight from cab -1", c::headlightenableright, -1, {0x20, 0x20}, {}, {0x20, 0x30},
         {{g::rightlight_sw, 1}}, {0x20, 0x10}, {{g::rightlight_sw, 1}}},
        {"right headlight off from cab -1", c::headlightdisableright, -1, {0x10, 0}, {}, {0x10, 0}, {}, {0x10, 0},
         {}},
        {"right marker enabled", c::redmarkerenableright, 1, {0, 0}, {}, {0x20, 0}, {{g::rightend_sw, 1}}, {0x20, 0},
         {{g::rightlight_sw, -1}}},
        {"right marker disabled", c::redmarkerdisableright, 1, {0x30, 0}, {{g::rightend_sw, 1}, {g::rightlight_sw, 1}},
         {0x10, 0}, {{g::rightend_sw, 0}},
         {0x10, 0}, {{g::rightlight_sw, 0}}},
        {"upper headlight toggled off", c::headlighttoggleupper, 1, {3, 0}, {{g::upperlight_sw, 1}}, {2, 0},
         {{g::upperlight_sw, 0}}, {2, 0}, {{g::upperlight_sw, 0}}},
        {"upper headlight beside a marker", c::headlightenableupper, -1, {0, 2}, {}, {0, 3}, {{g::upperlight_sw, 1}},
         {0, 3}, {{g::upperlight_sw, 1}}},
        {"upper headlight disabled", c::headlightdisableupper, 1, {1, 1}, {{g::upperlight_sw, 1}}, {0, 1},
         {{g::upperlight_sw, 0}}, {0, 1},
         {{g::upperlight_sw, 0}}},
        // the far end's lamps are mirrored: its left is that end's right
        {"rear left from cab 1", c::headlighttogglerearleft, 1, {0, 0}, {}, {0, 0x10}, {{g::rearleftlight_sw, 1}},
         {0, 0x10}, {{g::rearleftlight_sw, 1}}},
        {"rear left from cab -1", c::headlighttogglerearleft, -1, {0, 0}, {}, {0x10, 0}, {{g::rearleftlight_sw, 1}},
         {0x10, 0}, {{g::rearleftlight_sw, 1}}},
        {"rear right off from cab 1", c::headlighttogglerearright, 1, {0, 0x14}, {{g::rearrightlight_sw, 1}},
         {0, 0x10}, {{g::rearrightlight_sw, 0}}, {0, 0x10}, {{g::rearrightlight_sw, 0}}},
        {"rear upper from cab -1", c::headlighttogglerearupper, -1, {0, 1}, {}, {1, 1}, {{g::rearupperlight_sw, 1}},
         {1, 1}, {{g::rearupperlight_sw, 1}}},
        {"rear left marker from cab -1", c::redmarkertogglerearleft, -1, {0x10, 0}, {}, {0x30, 0},
         {{g::rearleftend_sw, 1}}, {0x30, 0}, {{g::rearleftend_sw, 1}}},
        {"rear right marker off from cab 1", c::redmarkertogglerearright, 1, {0, 0x22}, {{g::rearrightend_sw, 1}},
         {0, 0x20}, {{g::rearrightend_sw, 0}}, {0, 0x20}, {{g::rearrightend_sw, 0}}},
    };
    enum class fitting { separate, three, presets };
    for (const lamp_case &k : cases) {
        for (const fitting f : {fitting::separate, fitting::three, fitting::presets}) {
            SCOPED_TRACE(testing::Message() << k.what << ", fitting " << static_cast<int>(f));
            bind(k.occupied_cab);
            loco->Physics->LightsListSize = f == fitting::presets ? 2 : 0;
            std::map<g, float> expected;
            for (const g control : lamp_switches) {
                // Only the two front end switches are left out of the other fittings; the rear
                // ones are always defined.
                if (f == fitting::separate || (control != g::leftend_sw && control != g::rightend_sw)) {
                    define(control);
                }
                expected[control] = 0.0f;
            }
            for (const setting &s : k.before) {
                // Values are put on undefined switches too, and they must stay. In "left marker
                // off" with three positions, leftend_sw is undefined and keeps its 1 while
                // leftlight_sw goes from -1 to 0.
                cab->gauge(s.control).PutValue(s.value);
                expected[s.control] = s.value;
            }
            set_words(k.words);

            run(k.command, k.action);

            std::array<int, 2> expected_words = k.words;
            if (f != fitting::presets) {
                expected_words = f == fitting::separate ? k.separate_words : k.three_words;
                for (const setting &s : f == fitting::separate ? k.separate_moves : k.three_moves) {
                    expected[s.control] = s.value;
                }
            }
            EXPECT_EQ(words(), expected_words);
            for (const g control : lamp_switches) {
                EXPECT_FLOAT_EQ(cab->gauge(control).GetValue(), expected[control]) << cab_gauge_keyword(control);
            }
        }
    }
}

// All three commands act on one cab, each on the state the last one left. The marker replaces the
// headlight, and the toggle then brings the headlight back and drops the marker, with the switch
// going from -1 to 1.
TEST_F(CabLightCommands, AHeadlightThenAMarkerOnAThreePositionSideLeavesOnlyTheMarker) {
    bind(1);
    define(g::leftlight_sw);
    run(c::headlightenableleft);
    run(c::redmarkerenableleft);
    EXPECT_EQ(words()[0], lamp_bit::left_marker);
    EXPECT_FLOAT_EQ(cab->gauge(g::leftlight_sw).GetValue(), -1.0f);
    run(c::headlighttoggleleft);
    EXPECT_EQ(words()[0], lamp_bit::left_headlight) << "the switch turned back to the headlight";
    EXPECT_FLOAT_EQ(cab->gauge(g::leftlight_sw).GetValue(), 1.0f);
}

struct preset_case {
    input_command command;
    int count;
    bool wrap;
    int current;
    int expected; // the current preset after; the words and "lights_sw:" follow only on a change
    int action = press;
};

TEST_F(CabLightCommands, PresetsStepWithAndWithoutWrapAndApplyTheirLights) {
    // Presets count from 1. At 3 of 3, next stays at 3 without wrap and goes to 1 with it; at 1,
    // previous stays or goes to 3. A current preset of 0 lies before the first, so previous wraps
    // from it to 3 as well. With an empty list nothing moves, even with wrap.
    const preset_case cases[] = {
        {c::lightspresetactivatenext, 3, false, 1, 2},
        {c::lightspresetactivatenext, 3, false, 3, 3},
        {c::lightspresetactivatenext, 3, true, 3, 1},
        {c::lightspresetactivatenext, 3, true, 2, 3},
        {c::lightspresetactivateprevious, 3, false, 3, 2},
        {c::lightspresetactivateprevious, 3, false, 1, 1},
        {c::lightspresetactivateprevious, 3, true, 1, 3},
        {c::lightspresetactivateprevious, 3, true, 0, 3},
        {c::lightspresetactivatenext, 0, true, 0, 0},
        {c::lightspresetactivatenext, 3, false, 1, 1, release},
        {c::lightspresetactivateprevious, 3, true, 2, 2, repeat},
    };
    // The words differ from preset to preset and from end to end, and none equals the untouched
    // 0x80, so a wrong preset, swapped ends or a missing change each give a mismatch.
    constexpr std::array<int, 3> front{0x15, 0x05, 0x11};
    constexpr std::array<int, 3> rear{0x22, 0x40, 0x01};
    constexpr std::array<int, 2> untouched{0x80, 0x80};
    for (const preset_case &k : cases) {
        // Without "lights_sw:" a preset must still change the lights; only the switch stays where
        // it was.
        for (const bool switch_defined : {true, false}) {
            SCOPED_TRACE(testing::Message() << description_of(k.command).name << " count " << k.count << " wrap "
                                            << k.wrap << " current " << k.current << " lights_sw " << switch_defined);
            bind(1);
            TVehiclePhysics &physics = *loco->Physics;
            physics.LightsListSize = k.count;
            physics.Wrap = k.wrap;
            physics.LightsPosition = k.current;
            std::copy(front.begin(), front.end(), physics.LightsPosFront.begin());
            std::copy(rear.begin(), rear.end(), physics.LightsPosRear.begin());
            if (switch_defined) {
                define(g::lights_sw);
            }
            constexpr float lights_sw_before = 7.0f;
            cab->gauge(g::lights_sw).PutValue(lights_sw_before);
            set_words(untouched);

            run(k.command, k.action);

            EXPECT_EQ(physics.LightsPosition, k.expected);
            const bool changed = k.expected != k.current;
            // Preset n lies at index n - 1, so going from 1 to 2 must give the words 0x05 and 0x40
            // and put the switch at 1. The index is used only after a change, so the row that
            // stays at preset 0 never reads index -1.
            const std::array<int, 2> expected_words =
                changed ? std::array<int, 2>{front[k.expected - 1], rear[k.expected - 1]} : untouched;
            EXPECT_EQ(words(), expected_words);
            const float expected_switch =
                changed && switch_defined ? static_cast<float>(k.expected - 1) : lights_sw_before;
            EXPECT_FLOAT_EQ(cab->gauge(g::lights_sw).GetValue(), expected_switch);
        }
    }
}

TEST_F(CabLightCommands, DimmingNeedsItsSwitchAndLogsOncePerPressWithoutIt) {
    bind(1);
    reset_log_state();
    // Two presses with a release between them must log two lines, as the release is ignored.
    for (int action : {press, release, press}) {
        run(c::headlightsdimtoggle, action);
    }
    EXPECT_FALSE(loco->HeadlightsDimmed);
    EXPECT_EQ(log_lines_with("Dim Headlights switch is missing, or wasn't defined"), 2);

    define(g::dimheadlights_sw);
    run(c::headlightsdimtoggle);
    EXPECT_TRUE(loco->HeadlightsDimmed);
    EXPECT_FLOAT_EQ(cab->gauge(g::dimheadlights_sw).GetValue(), 1.0f);
    // Enabling what is already dimmed must leave it dimmed, unlike a toggle.
    run(c::headlightsdimenable);
    EXPECT_TRUE(loco->HeadlightsDimmed);
    run(c::headlightsdimtoggle);
    EXPECT_FALSE(loco->HeadlightsDimmed);
    EXPECT_FLOAT_EQ(cab->gauge(g::dimheadlights_sw).GetValue(), 0.0f);
    EXPECT_EQ(log_lines_with("Dim Headlights switch"), 2);
}

struct cab_light_case {
    input_command command;
    g control;
    bool defined;
    // A pointer to member lets one table cover the separate flags of all these lights; the loop
    // sets and reads the flag through it.
    bool TDriverCab::*flag;
    bool before;
    bool after;
    float control_after; // from 0.5, so that an unmoved control shows
    const char *missing_line = nullptr;
};

TEST_F(CabLightCommands, CabLightsNeedTheirSwitchAndSetTheirFlag) {
    const char *interior = "Interior Light switch is missing, or wasn't defined";
    const char *dimmer = "Dim Interior Light switch is missing, or wasn't defined";
    const char *instrument = "Instrument Light switch is missing, or wasn't defined";
    // With its switch defined, a command sets the flag and puts the control at 1 or 0, even when
    // the light was already in that state, as in the second row. Without the switch both stay as
    // they were and one line naming the switch is logged.
    const cab_light_case cases[] = {
        {c::interiorlightenable, g::cablight_sw, true, &TDriverCab::interiorLightOn, false, true, 1},
        {c::interiorlightenable, g::cablight_sw, true, &TDriverCab::interiorLightOn, true, true, 1},
        {c::interiorlighttoggle, g::cablight_sw, true, &TDriverCab::interiorLightOn, true, false, 0},
        {c::interiorlightenable, g::cablight_sw, false, &TDriverCab::interiorLightOn, false, false, 0.5f, interior},
        {c::interiorlighttoggle, g::cablight_sw, false, &TDriverCab::interiorLightOn, true, true, 0.5f, interior},
        {c::interiorlightdimenable, g::cablightdim_sw, true, &TDriverCab::interiorLightDimmed, false, true, 1},
        {c::interiorlightdimtoggle, g::cablightdim_sw, true, &TDriverCab::interiorLightDimmed, true, false, 0},
        {c::interiorlightdimdisable, g::cablightdim_sw, false, &TDriverCab::interiorLightDimmed, true, true, 0.5f,
         dimmer},
        {c::instrumentlighttoggle, g::instrumentlight_sw, true, &TDriverCab::instrumentLightOn, false, true, 1},
        {c::instrumentlightdisable, g::instrumentlight_sw, true, &TDriverCab::instrumentLightOn, true, false, 0},
        {c::instrumentlighttoggle, g::instrumentlight_sw, false, &TDriverCab::instrumentLightOn, false, false, 0.5f,
         instrument},
        {c::dashboardlighttoggle, g::dashboardlight_sw, true, &TDriverCab::dashboardLightOn, false, true, 1},
        {c::dashboardlighttoggle, g::dashboardlight_sw, true, &TDriverCab::dashboardLightOn, true, false, 0},
        {c::dashboardlighttoggle, g::dashboardlight_sw, false, &TDriverCab::dashboardLightOn, false, false, 0.5f,
         "Dashboard Light switch is missing, or wasn't defined"},
        {c::timetablelighttoggle, g::timetablelight_sw, true, &TDriverCab::timetableLightOn, true, false, 0},
        {c::timetablelighttoggle, g::timetablelight_sw, false, &TDriverCab::timetableLightOn, true, true, 0.5f,
         "Timetable Light switch is missing, or wasn't defined"},
    };
    for (const cab_light_case &k : cases) {
        SCOPED_TRACE(testing::Message() << description_of(k.command).name << " defined " << k.defined << " before "
                                        << k.before);
        bind(1);
        if (k.defined) {
            define(k.control);
        }
        cab->gauge(k.control).PutValue(0.5f);
        (*cab).*k.flag = k.before;
        reset_log_state();
        // Only the press may act. A toggle that also answered the repeat would flip the flag back,
        // and a missing switch would be logged more than once.
        for (int action : {press, repeat, release}) {
            run(k.command, action);
        }
        EXPECT_EQ((*cab).*k.flag, k.after);
        EXPECT_FLOAT_EQ(cab->gauge(k.control).GetValue(), k.control_after);
        EXPECT_EQ(log_lines_with("is missing, or wasn't defined"), k.missing_line != nullptr ? 1 : 0);
        if (k.missing_line != nullptr) {
            EXPECT_EQ(log_lines_with(k.missing_line), 1);
        }
    }
}

TEST_F(CabLightCommands, InteriorLightDisableSwitchesTheLightAndItsLampOffAndTheDimmerDisableOnlyTheDimmer) {
    bind(1);
    define(g::cablight_sw);
    define(g::cablightdim_sw);
    run(c::interiorlightenable);
    run(c::interiorlightdimenable);
    ASSERT_TRUE(cab->button(cab_button::cablight).state);

    run(c::interiorlightdimdisable);
    EXPECT_FALSE(cab->interiorLightDimmed);
    EXPECT_FLOAT_EQ(cab->gauge(g::cablightdim_sw).GetValue(), 0.0f);
    EXPECT_TRUE(cab->interiorLightOn);
    EXPECT_FLOAT_EQ(cab->gauge(g::cablight_sw).GetValue(), 1.0f);
    EXPECT_TRUE(cab->button(cab_button::cablight).state);

    // The dimmer is turned on again first, so that the last check can tell whether switching the
    // light off also touches the dimmer.
    run(c::interiorlightdimenable);
    run(c::interiorlightdisable);
    EXPECT_FALSE(cab->interiorLightOn);
    EXPECT_FLOAT_EQ(cab->gauge(g::cablight_sw).GetValue(), 0.0f);
    EXPECT_FALSE(cab->button(cab_button::cablight).state);
    EXPECT_TRUE(cab->interiorLightDimmed) << "the dimmer keeps its own switch";
}

TEST_F(CabLightCommands, InteriorDimToggleWithoutItsSwitchLogsOncePerPressAndChangesNothing) {
    bind(1);
    reset_log_state();
    for (int action : {press, repeat, release, press, release}) {
        run(c::interiorlightdimtoggle, action);
    }
    EXPECT_EQ(log_lines_with("Dim Interior Light switch is missing, or wasn't defined"), 2);
    EXPECT_FALSE(cab->interiorLightDimmed);
    EXPECT_FLOAT_EQ(cab->gauge(g::cablightdim_sw).GetValue(), 0.0f);
}

// Two wagons standing apart on a short track of the region grid, and the
// camera near one end of the first.
class CabOutsideLightCommands : public CabLightCommands {
protected:
    void SetUp() override {
        CabLightCommands::SetUp();
        TTrack *yard = straight("yard", {100, 0, 0}, {100, 0, 200});
        near = load("gk27-201", "gk27", yard, 180.0);
        ASSERT_NE(near, nullptr);
        // 13 m behind the first, uncoupled.
        far = load("gk27-202", "gk27", yard, 180.0 - near->Physics->L - 13.0);
        ASSERT_NE(far, nullptr);
        saved_camera = Global.view_camera.position;
        FreeFlyModeFlag = true;
    }
    void TearDown() override {
        // Only the camera is restored here. The base TearDown puts back the free-fly flag, which
        // its SetUp saved before either fixture changed it.
        Global.view_camera.position = saved_camera;
        CabLightCommands::TearDown();
    }

    // The offset is 3 m sideways and 1 m up, about 3.2 m in all. That is well within reach of the
    // given end, and since the track runs along z it favours that end over the other.
    void camera_at(const glm::dvec3 &point) { Global.view_camera.position = point + glm::dvec3(3.0, 1.0, 0.0); }
    static std::array<int, 2> words_of(const TDynamicObject *vehicle) {
        return {vehicle->Physics->LightBitsFront, vehicle->Physics->LightBitsRear};
    }

    TDynamicObject *near = nullptr;
    TDynamicObject *far = nullptr;
    glm::dvec3 saved_camera{0.0};
};

TEST_F(CabOutsideLightCommands, MarkersAndEndSignalsChangeTheNearerEndOfTheVehicleNearTheCamera) {
    // The far wagon starts with a marker at each end, so a command that reached it by mistake
    // would show in either word.
    far->Physics->LightBitsFront = 0x20;
    far->Physics->LightBitsRear = 0x20;
    near->Physics->LightBitsFront = 0x20;
    camera_at(near->FrontEnd);

    // With only the right marker lit, the toggle lights both, 0x20 to 0x22, and does not swap
    // them. End signals then add 0x40 to make 0x62, and the second marker toggle, finding both
    // lit, clears them and leaves 0x40.
    run(c::redmarkerstoggle);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0x22, 0}));
    run(c::endsignalstoggle);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0x62, 0}));
    run(c::redmarkerstoggle);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0x40, 0}));
    run(c::redmarkerstoggle, release);
    run(c::endsignalstoggle, repeat);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0x40, 0}));

    // The rear word goes from 0 to 0x40 and then 0x62, while the front word keeps the 0x40 it had.
    camera_at(near->RearEnd);
    run(c::endsignalstoggle);
    run(c::redmarkerstoggle);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0x40, 0x62}));
    EXPECT_EQ(words_of(far), (std::array<int, 2>{0x20, 0x20})) << "beyond 10 m";
}

TEST_F(CabOutsideLightCommands, NothingChangesFromTheCabOrWithNoVehicleWithinTenMetres) {
    camera_at(near->FrontEnd);
    // The camera stands close enough here, so the flag alone must hold the commands back.
    FreeFlyModeFlag = false;
    run(c::redmarkerstoggle);
    run(c::endsignalstoggle);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0, 0})) << "not in free fly";

    FreeFlyModeFlag = true;
    // Now the flag is on and the distance is the only obstacle: 10.5 m straight to the side, just
    // past the limit.
    Global.view_camera.position = near->FrontEnd + glm::dvec3(10.5, 0.0, 0.0);
    run(c::endsignalstoggle);
    EXPECT_EQ(words_of(near), (std::array<int, 2>{0, 0})) << "10.5 m away";
}

} // namespace
} // namespace vk38::test
