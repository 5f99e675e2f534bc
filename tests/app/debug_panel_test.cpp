/*
 * Checks the text the debug panel builds, running the suite once in English and once in Polish.
 * Most tests fill the panel's input pointers by hand, call a single text or section builder and
 * compare the lines it gives; the last two go through refresh instead. The language, the string
 * tables, the event queue and the free-fly flag are shared by the whole process, so the fixture
 * prepares or restores them around each test.
 */
#include "app/debug_panel.h"

#include "ai/auto_driver.h"
#include "app/ui_strings.h"
#include "app/view_camera.h"
#include "cab/driver_cab.h"
#include "events/control_events.h"
#include "events/event_scheduler.h"
#include "foundation/config.h"
#include "physics/vehicle_physics.h"
#include "simulation/world_state.h"
#include "vehicle/dynamic_object.h"

#include <gmock/gmock.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Vehicles, drivers and queues built in code; the panel's inputs are set as a
// refresh would set them.
class DebugPanel : public ::testing::TestWithParam<const char *> {
protected:
    // The tables are emptied and rebuilt after the language is set, so that strings from the
    // previous parameter do not remain.
    void SetUp() override {
        Global.ui_language = GetParam();
        ui_strings.clear();
        cab_control_labels.clear();
        build_ui_strings();
        Events.reset();
    }
    // The order matters. Queued events can name a vehicle as activator and drivers are built with
    // a pointer to theirs, so both go while the vehicles still exist; the vehicles themselves die
    // later with the fixture.
    void TearDown() override {
        Events.reset();
        for (auto &v : vehicles) {
            v->Driver.reset();
        }
        ui_strings.clear();
        cab_control_labels.clear();
        Global.ui_language = "pl";
        FreeFlyModeFlag = false;
    }
    // The parameter is a C string; wrapping it in std::string compares the characters and not the
    // pointers.
    bool english() const { return std::string(GetParam()) == "en"; }

    // The vector owns the vehicles through pointers, so a returned reference stays valid when
    // later calls make the vector grow.
    TDynamicObject &vehicle(const std::string &name, int engine_type = engine_kind::ElectricInductionMotor) {
        vehicles.push_back(std::make_unique<TDynamicObject>());
        TDynamicObject &v = *vehicles.back();
        v.Name = name;
        v.Physics = std::make_unique<TVehiclePhysics>(0.0, "ve30", name, 1);
        v.Physics->EngineType = engine_type;
        v.Physics->L = 20.0;
        return v;
    }
    // This copies the driver pointer as it is now, so a test must give the vehicle its Driver
    // before calling it. A driver assigned later would not reach the panel.
    void inspect(TDynamicObject &v) {
        panel.m_vehicle = &v;
        panel.m_physics = v.Physics.get();
        panel.m_driver = v.Driver.get();
    }
    // Each entry gets a closing newline, which lets a test match the end of a line, as in "Name:
    // gk27-1\n", and so rule out a longer name.
    std::string vehicle_text() {
        debug_section_lines lines;
        panel.update_vehicle_section(lines);
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i].data + "\n";
        }
        return text;
    }
    // The raw pointer is taken before the move, because the unique_ptr is null afterwards. Adding
    // the event makes it known by name, while scheduling puts it in the queue with its delay in
    // seconds; the panel's queue section needs the second step.
    basic_event *queue(const std::string &name, double delay_s, TDynamicObject *activator = nullptr) {
        auto event = std::make_unique<message_event>();
        event->name = name;
        basic_event *raw = event.get();
        EXPECT_TRUE(Events.add_event(std::move(event)));
        EXPECT_TRUE(Events.schedule(raw, activator, delay_s));
        return raw;
    }

    debug_panel panel{"Debug Data", true};
    std::vector<std::unique_ptr<TDynamicObject>> vehicles;
};

// The distance appears only when the coupling flags are zero: flags 3 with a gap of 0.4 give "[3]"
// alone, while flags 0 with a gap of 2.46 give "[0] (2.5 m)", rounded to one decimal. An end
// without a neighbour shows the word for none, even when the other end has one.
TEST_P(DebugPanel, CouplerTextsShowNoneTheCouplingFlagsOrTheDistance) {
    TDynamicObject &a = vehicle("gk27-1");
    TDynamicObject &b = vehicle("gk27-2");
    inspect(a);
    EXPECT_EQ(panel.coupler_text(0), english() ? "none" : "wolny");
    a.Neighbours[1] = &b;
    a.Physics->Couplers[1].CouplingBits = 3;
    a.Physics->Couplers[1].Gap = 0.4;
    EXPECT_EQ(panel.coupler_text(1), "gk27-2 [3]");
    a.Physics->Couplers[1].CouplingBits = 0;
    a.Physics->Couplers[1].Gap = 2.46;
    EXPECT_EQ(panel.coupler_text(1), "gk27-2 [0] (2.5 m)");
    EXPECT_EQ(panel.coupler_text(0), english() ? "none" : "wolny");
}

// The bits add their texts from the lowest up: 1 gives G, 2 gives P, 4 gives R and 8 gives +Mg. So
// 5 is 1 + 4, or "GR", and 10 is 2 + 8, or "P+Mg". A bit outside these four, such as 16, adds
// nothing.
TEST_P(DebugPanel, BrakeDelayTextFollowsTheBitsInOrder) {
    TDynamicObject &a = vehicle("gk27-1");
    inspect(a);
    const std::pair<int, const char *> cases[] = {{5, "GR"}, {0, ""}, {10, "P+Mg"}, {15, "GPR+Mg"}, {16, ""}};
    for (const auto &[bits, text] : cases) {
        a.Physics->BrakeDelayMode = bits;
        EXPECT_EQ(panel.brake_delay_text(), text) << bits;
    }
}

TEST_P(DebugPanel, EachDeviceCharacterTakesTheFirstStateThatHolds) {
    struct device_case {
        const char *what;
        std::size_t index;
        void (*set)(TVehiclePhysics &);
        char expected;
    };
    // Cases that set two or more fields fix which state wins. A running water pump shows W even
    // with its breaker off, yet a converter that is not allowed shows a dash even while running.
    // The running flag alone does not show a converter: without its switch the result is a dot.
    const device_case cases[] = {
        {"battery", 0, [](TVehiclePhysics &p) { p.BatteryOn = true; }, 'B'},
        {"main switch", 1, [](TVehiclePhysics &p) { p.MainSwitchClosed = true; }, 'M'},
        {"overload", 2, [](TVehiclePhysics &p) { p.OverloadTripped = true; }, '!'},
        {"rear live", 3, [](TVehiclePhysics &p) { p.RearPantographRaised = true; p.CollectorVoltage[1] = 3000.0; }, 'O'},
        {"rear dead", 3, [](TVehiclePhysics &p) { p.RearPantographRaised = true; }, 'o'},
        {"front live", 4, [](TVehiclePhysics &p) { p.FrontPantographRaised = true; p.CollectorVoltage[0] = 3000.0; }, 'P'},
        {"front dead", 4, [](TVehiclePhysics &p) { p.FrontPantographRaised = true; }, 'p'},
        {"pump running over breaker", 6, [](TVehiclePhysics &p) { p.WaterPumpRunning = true; p.WaterPumpBreaker = false; }, 'W'},
        {"pump breaker over switch", 6, [](TVehiclePhysics &p) { p.WaterPumpBreaker = false; p.WaterPumpSwitch = true; }, '-'},
        {"pump switch", 6, [](TVehiclePhysics &p) { p.WaterPumpSwitch = true; }, 'w'},
        {"heater fault first", 7, [](TVehiclePhysics &p) { p.WaterHeaterDamaged = true; p.WaterHeaterRunning = true; }, '!'},
        {"heater heating", 7, [](TVehiclePhysics &p) { p.WaterHeaterRunning = true; p.WaterHeaterBreaker = false; }, 'H'},
        {"heater breaker", 7, [](TVehiclePhysics &p) { p.WaterHeaterBreaker = false; p.WaterHeaterSwitch = true; }, '-'},
        {"heater switch", 7, [](TVehiclePhysics &p) { p.WaterHeaterSwitch = true; }, 'h'},
        {"fuel running", 8, [](TVehiclePhysics &p) { p.FuelPumpRunning = true; p.FuelPumpSwitch = true; }, 'F'},
        {"fuel switch", 8, [](TVehiclePhysics &p) { p.FuelPumpSwitch = true; }, 'f'},
        {"oil running", 9, [](TVehiclePhysics &p) { p.OilPumpRunning = true; }, 'O'},
        {"oil switch", 9, [](TVehiclePhysics &p) { p.OilPumpSwitch = true; }, 'o'},
        {"converter not available", 10, [](TVehiclePhysics &p) { p.ConverterAllowed = false; p.ConverterSwitch = true; p.ConverterRunning = true; }, '-'},
        {"converter running", 10, [](TVehiclePhysics &p) { p.ConverterSwitch = true; p.ConverterRunning = true; }, 'X'},
        {"converter stopped", 10, [](TVehiclePhysics &p) { p.ConverterSwitch = true; }, 'x'},
        {"converter off", 10, [](TVehiclePhysics &p) { p.ConverterRunning = true; }, '.'},
        {"compressor running", 12, [](TVehiclePhysics &p) { p.CompressorRunning = true; p.CompressorAllowed = false; }, 'C'},
        {"compressor not available", 12, [](TVehiclePhysics &p) { p.CompressorAllowed = false; p.CompressorSwitch = true; }, '-'},
        {"compressor power mode", 12, [](TVehiclePhysics &p) { p.CompressorPower = 1; }, 'c'},
        {"compressor off", 12, [](TVehiclePhysics &p) { p.CompressorPower = 0; }, '.'},
        {"governor cut out", 13, [](TVehiclePhysics &p) { p.CompressorCutOut = true; }, '!'},
    };
    for (const device_case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new vehicle for each case keeps the states set by earlier cases from leaking in.
        TDynamicObject &v = vehicle("gk27-1");
        // Power mode 1 alone is enough to show the compressor as c, so the mode is cleared before
        // the case applies its own settings. Otherwise a nonzero default could hide the expected
        // dot.
        v.Physics->CompressorPower = 0;
        c.set(*v.Physics);
        inspect(v);
        EXPECT_EQ(panel.device_characters()[c.index], c.expected);
    }
}

// A vehicle other than the cab's gets no radio field at all, even with its radio on; the dash is
// kept for the cab's own vehicle with the radio off.
TEST_P(DebugPanel, TheRadioIsShownOnlyForTheCabsVehicle) {
    TDynamicObject &own = vehicle("gk27-1");
    TDynamicObject &other = vehicle("gk27-2");
    own.Physics->RadioOn = true;
    TDriverCab cab;
    panel.m_cab = &cab;
    panel.m_cab_vehicle = &own;
    inspect(own);
    EXPECT_THAT(vehicle_text(), HasSubstr(" radio: 1"));
    own.Physics->RadioOn = false;
    EXPECT_THAT(vehicle_text(), HasSubstr(" radio: -"));
    other.Physics->RadioOn = true;
    inspect(other);
    EXPECT_THAT(vehicle_text(), Not(HasSubstr(" radio:")));
}

// A radius of 20000 is printed as 0, while a curve of -350 keeps its sign.
TEST_P(DebugPanel, AStoppedVehicleOnStraightTrackShowsZeroForcesAndTheFlatRadius) {
    TDynamicObject &v = vehicle("gk27-1");
    v.Physics->RunningShape.R = 20000.0;
    inspect(v);
    const std::string text = vehicle_text();
    EXPECT_THAT(text, HasSubstr(english() ? "tractive: 0.0," : "napędna: 0.0,"));
    EXPECT_THAT(text, HasSubstr(english() ? "normal: 0.00 (path radius: ~0)" : "normalne: 0.00 (promień: ~0)"));
    EXPECT_THAT(text, HasSubstr(english() ? "Name: gk27-1\n" : "Nazwa: gk27-1\n"));
    v.Physics->RunningShape.R = -350.0;
    EXPECT_THAT(vehicle_text(), HasSubstr("-350)"));
}

TEST_P(DebugPanel, TheEngineSectionHasTwentyTwoLinesForInductionMotorsAndNoneForSteam) {
    TDynamicObject &emu = vehicle("gk27-1", engine_kind::ElectricInductionMotor);
    emu.MedValues[2] = 12.5;
    TDriverCab cab;
    // With a count of 1 only vehicles[0] belongs to the consist. Its 0.35 appears as ch1, and ch2
    // reads 0.00 although 9.0 is stored in the next slot.
    cab.consist.vehicleCount = 1;
    cab.consist.vehicles[0].pressures[0] = 0.35f;
    cab.consist.vehicles[1].pressures[0] = 9.0f; // past the consist: not shown
    panel.m_cab = &cab;
    inspect(emu);
    debug_section_lines lines;
    panel.update_engine_section(lines);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0].data, "      eimc:            eimv:            press:");
    EXPECT_THAT(lines[1].data, HasSubstr(" | ch1:       0.35"));
    EXPECT_THAT(lines[2].data, HasSubstr(" | ch2:       0.00"));
    EXPECT_THAT(lines[13].data, HasSubstr("        med:"));
    // The med rows follow their heading at index 13, so MedValues[2] lands at 13 + 1 + 2 = 16.
    EXPECT_THAT(lines[16].data, HasSubstr(" | Fzad:     12.50"));

    TDynamicObject &diesel = vehicle("gk27-2", engine_kind::DieselEngine);
    inspect(diesel);
    lines.clear();
    panel.update_engine_section(lines);
    // A single entry can hold a whole table with embedded newlines, so two entries here stand for
    // many printed rows.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0].data, HasSubstr("param       value\nefill: "));
    EXPECT_THAT(lines[1].data, HasSubstr("hydro      value\nhTCnI: "));

    TDynamicObject &steam = vehicle("gk27-3", engine_kind::SteamEngine);
    inspect(steam);
    lines.clear();
    panel.update_engine_section(lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(panel.render_section("Vehicle Engine", lines));
}

// A limit of -1 means no restriction and is left out, and when none remains the heading goes too.
// Four flag bits are set but three names are expected, so not every set bit adds a name.
TEST_P(DebugPanel, TheAiSectionListsPresentRestrictionsAndTheSetFlagNames) {
    TDynamicObject &v = vehicle("gk27-1");
    v.Driver = std::make_unique<TAutoDriver>(true, &v, nullptr, true);
    TAutoDriver &driver = *v.Driver;
    driver.SignalSpeedLimit = 40.0;
    driver.SectionSpeedLimit = -1.0;
    driver.RoadSpeedLimit = 60.0;
    driver.PermissiveSpeedLimit = -1.0;
    v.Physics->RunningTrack.SpeedLimit = -1.0;
    driver.DriveFlags = 0x4 | 0x20 | 0x100000 | 0x200000;
    inspect(v);
    debug_section_lines lines;
    panel.update_ai_section(lines);
    ASSERT_EQ(lines.size(), 6u); // no signal line: the next speed is not 0
    EXPECT_THAT(lines[2].data, HasSubstr("\n restrictions: 40 (signal), 60 (road)"));
    EXPECT_EQ(lines[5].data, "Driving flags:\n Active\n Primary\n StopPointFound");

    driver.SignalSpeedLimit = -1.0;
    driver.RoadSpeedLimit = -1.0;
    lines.clear();
    panel.update_ai_section(lines);
    EXPECT_THAT(lines[2].data, Not(HasSubstr("restrictions")));
}

TEST_P(DebugPanel, AnEmptyScanTableShowsNoPointsOfInterest) {
    TDynamicObject &v = vehicle("gk27-1");
    v.Driver = std::make_unique<TAutoDriver>(true, &v, nullptr, true);
    v.Driver->ScanTable.clear();
    inspect(v);
    debug_section_lines lines;
    panel.update_scantable_section(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].data, "(no points of interest)");

    // Only the first 30 of the 40 entries are listed, which with the header makes 31 lines.
    v.Driver->ScanTable.resize(40);
    lines.clear();
    panel.update_scantable_section(lines);
    EXPECT_EQ(lines.size(), 31u); // header and 30 entries
}

TEST_P(DebugPanel, TheEventQueueListsTheFirstTwentyNineInLaunchOrder) {
    for (int i = 39; i >= 0; --i) {
        queue("ev" + std::to_string(100 + i), 10.0 + i);
    }
    debug_section_lines lines;
    panel.update_eventqueue_section(lines);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0].data, "Delay:   Event:");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i].data, HasSubstr("   ev" + std::to_string(99 + i))) << i;
    }
    EXPECT_THAT(lines[1].data, ::testing::StartsWith("  10.0   ev100"));
}

// A negative delay is shown as 0.0. Delays are padded to six characters, but 12345.6 needs seven
// and is printed in full, which moves its name one place to the right.
TEST_P(DebugPanel, PassedLongAndFilteredEventsKeepTheirColumn) {
    TDynamicObject &v = vehicle("gk27-1");
    inspect(v);
    queue("passed", -5.0);
    queue("far", 12345.6, &v);
    debug_section_lines lines;
    panel.update_eventqueue_section(lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].data, "   0.0   passed");
    EXPECT_EQ(lines[2].data, "12345.6   far (by: gk27-1)");

    TDynamicObject &other = vehicle("gk27-2");
    inspect(other);
    // "far" was launched by gk27-1 and is filtered out because gk27-2 is now inspected, and
    // "passed" is marked ignored. With nothing left to list, the message replaces the header as
    // well.
    panel.m_by_this_vehicle_only = true;
    Events.event_by_name("passed")->ignored = true;
    lines.clear();
    panel.update_eventqueue_section(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].data, "(no queued events)");
}

// The azimuth is 180 degrees minus the yaw: a yaw of 45 degrees gives 135, and -90 gives 270.
// One-letter directions are padded to two characters, hence the trailing space.
TEST_P(DebugPanel, TheAzimuthNamesItsDirection) {
    view_camera camera;
    panel.m_camera = &camera;
    const std::pair<double, const char *> cases[] = {
        {0.0, "Azimuth: 180 S "},
        {std::numbers::pi / 2.0, "Azimuth: 90 E "},
        {-std::numbers::pi / 2.0, "Azimuth: 270 W "},
        {std::numbers::pi / 4.0, "Azimuth: 135 SE"},
    };
    for (const auto &[yaw, text] : cases) {
        camera.angle.y = yaw;
        debug_section_lines lines;
        panel.update_camera_section(lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].data, text);
    }
}

// A closed window must also skip gathering its inputs, which is why the camera pointer is expected
// to stay null.
TEST_P(DebugPanel, AClosedWindowRebuildsNothing) {
    panel.is_open = false;
    queue("ev1", 1.0);
    panel.refresh();
    EXPECT_TRUE(panel.text_lines.empty());
    EXPECT_EQ(panel.m_camera, nullptr);
}

// No vehicle is created here, so the four sections that depend on one stay empty. The event queue
// section is filled even without events, since it then holds its "no queued events" line.
TEST_P(DebugPanel, FreeFlyFarFromVehiclesShowsOnlyTheFourAlwaysPresentSections) {
    FreeFlyModeFlag = true;
    panel.refresh();
    ASSERT_EQ(panel.text_lines.size(), 1u);
    EXPECT_THAT(panel.text_lines[0].data, ::testing::StartsWith("Version "));
    EXPECT_TRUE(panel.m_vehicle_lines.empty());
    EXPECT_TRUE(panel.m_engine_lines.empty());
    EXPECT_TRUE(panel.m_ai_lines.empty());
    EXPECT_TRUE(panel.m_scantable_lines.empty());
    EXPECT_FALSE(panel.m_scenario_lines.empty());
    EXPECT_FALSE(panel.m_eventqueue_lines.empty());
    EXPECT_FALSE(panel.m_camera_lines.empty());
    EXPECT_FALSE(panel.m_renderer_lines.empty());
}

// Every TEST_P above runs once per language, so an expected text with no english() choice must be
// the same in both.
INSTANTIATE_TEST_SUITE_P(Languages, DebugPanel, ::testing::Values("en", "pl"));

} // namespace
