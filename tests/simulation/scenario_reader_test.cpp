/*
 * Writes small scenarios as text, loads them through the real reader and checks the global tables,
 * the configuration and the reported errors. Helper functions produce the text of cells, tracks
 * and trainsets, and memory cells often serve as probes: their position shows the current origin
 * and rotation, and their presence shows that reading went on after a bad part. Tests that load
 * several texts reset the item tables in between. The last test needs no scenario and drives the
 * clock angles directly.
 */
#include "tests/simulation/scenario_test_support.h"

#include "ai/auto_driver.h"
#include "events/memory_cell.h"
#include "physics/vehicle_physics.h"
#include "simulation/simulation_time.h"
#include "track/isolated.h"
#include "track/track_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace vk38::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Ends with a line break, so each cell takes one line of the scenario; tests that check reported
// line numbers depend on that.
std::string cell(const std::string &name, double x, double y = 0.0, double z = 0.0) {
    return "node -1 0 " + name + " memcell " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(z) + " text 0 0 none endmemcell\n";
}

// A straight track along z at x = 0 from z0 to z1. Two of them that share an end, such as 0 to 100
// and 100 to 200, can be connected by the reader.
std::string straight(const std::string &name, double z0, double z1) {
    return "node -1 0 " + name + " track normal 0 1.435 0.25 25 20 0 flat vis none 4 none 0.2 5 1.1 0 0 " +
           std::to_string(z0) + " 0 0 0 0 0 0 0 0 0 " + std::to_string(z1) + " 0 0 endtrack\n";
}

glm::dvec3 cell_at(const std::string &name) {
    const TMemCell *found = memcell_registry.find(name);
    // NaN equals nothing, not even itself, so a cell that was not found fails the comparison
    // instead of crashing the test.
    return found != nullptr ? found->area.centre : glm::dvec3(NAN);
}

class ScenarioReader : public ScenarioTest {};

TEST_F(ScenarioReader, KeywordsIgnoreCaseAndAStrayTokenIsReportedWithItsFileAndLine) {
    ASSERT_TRUE(load_text("NODE -1 0 c1 memcell 1 2 3 text 0 0 none endmemcell\n\nstray\n" + cell("c2", 4)));
    EXPECT_NE(memcell_registry.find("c1"), nullptr);
    EXPECT_NE(memcell_registry.find("c2"), nullptr) << "reading goes on after the stray token";
    EXPECT_THAT(joined(error_lines()),
                HasSubstr("Bad scenario: unexpected token \"stray\" defined in file \"scenery/t.scn\" (line 3)"));
}

TEST_F(ScenarioReader, AMissingFileFailsAndAnEmptyOneWritesAnEmptyCache) {
    EXPECT_FALSE(load("missing.scn"));
    EXPECT_FALSE(std::filesystem::exists(dir / "scenery" / "missing.sbt"));
    EXPECT_TRUE(load_text(""));
    EXPECT_TRUE(std::filesystem::exists(dir / "scenery" / "t.sbt"));
    write_file("scenery/$.scn", cell("c1", 0));
    EXPECT_TRUE(load("$.scn"));
    EXPECT_FALSE(std::filesystem::exists(dir / "scenery" / "$.sbt")) << "\"$.scn\" has no cache";
    EXPECT_FALSE(std::filesystem::exists(dir / "scenery" / ".sbt"));
}

TEST_F(ScenarioReader, OriginsNestRotationTurnsAboutYAndAnEndoriginTooManyIsReported) {
    // Two origins are opened and three closed, so the third endorigin finds the stack empty. The
    // rotation comes after "bare", which therefore stays unturned.
    ASSERT_TRUE(load_text("origin 10 0 0 origin 5 0 2\n" + cell("inner", 1) + "endorigin\n" + cell("outer", 1) +
                          "endorigin\nendorigin\n" + cell("bare", 1) + "rotate 0 90 0\n" + cell("turned", 1)));
    // The origins add up: 10 + 5 + 1 = 16 in x and 2 in z. After one endorigin only the outer one
    // is left, giving 10 + 1 = 11.
    EXPECT_EQ(cell_at("inner"), glm::dvec3(16, 0, 2));
    EXPECT_EQ(cell_at("outer"), glm::dvec3(11, 0, 0));
    EXPECT_EQ(cell_at("bare"), glm::dvec3(1, 0, 0));
    // A turn of 90 degrees takes (1, 0, 0) to (0, 0, -1). The tolerance covers the rounding of the
    // sine and cosine.
    EXPECT_NEAR(cell_at("turned").x, 0.0, 1e-6);
    EXPECT_NEAR(cell_at("turned").z, -1.0, 1e-6);
    EXPECT_THAT(joined(error_lines()),
                HasSubstr("Bad origin: endorigin instruction with empty origin stack in file \"scenery/t.scn\""));
}

TEST_F(ScenarioReader, AnOriginBeyondTheWorldIsLimited) {
    ASSERT_TRUE(load_text("origin 1e999 0 0\n" + cell("c1", 1) + "endorigin\norigin -3e7 0 0\n" + cell("c2", 1)));
    // Only the origin is limited, and the cell's own offset is added afterwards, hence 1e7 + 1.
    // The second origin is opened after the first was closed, so -3e7 is limited on its own and
    // gives -1e7 + 1.
    EXPECT_EQ(cell_at("c1"), glm::dvec3(1e7 + 1, 0, 0));
    EXPECT_EQ(cell_at("c2"), glm::dvec3(-1e7 + 1, 0, 0));
    EXPECT_THAT(joined(error_lines()),
                HasSubstr("Bad scenario: origin beyond 10000000 m is limited to it in file \"scenery/t.scn\" (line 1)"));
}

struct atmo_case {
    const char *text;
    double fog_start, fog_end;
    // Equal bounds ask for an exact value. A negative overcast in the text is accepted anywhere
    // between the bounds, here 0 to 1.999 for -2.
    float overcast_min, overcast_max;
    // Null leaves the weather unchecked, for the case whose overcast is not fixed.
    const char *weather;
};

TEST_F(ScenarioReader, AtmoSetsFogOvercastAndWeather) {
    const atmo_case cases[] = {
        {"atmo 0 0 0 1000 2000 0.3 0.3 0.3 0.9 endatmo", 1000, 2000, 0.9f, 0.9f, "cloudy:"},
        {"atmo 0 0 0 0 0 -2 endatmo", 0, 0, 0.0f, 1.999f, nullptr},
        {"atmo 0 0 0 500 800 1 1 1 0.1 endatmo", 500, 800, 0.1f, 0.1f, "clear:"},
    };
    for (const atmo_case &c : cases) {
        SCOPED_TRACE(c.text);
        reset_global_config();
        ASSERT_TRUE(load_text(c.text + std::string("\n") + cell("after", 0)));
        EXPECT_EQ(Global.fog_start_m, c.fog_start);
        EXPECT_EQ(Global.fog_end_m, c.fog_end);
        EXPECT_GE(Global.overcast, c.overcast_min);
        EXPECT_LE(Global.overcast, c.overcast_max);
        if (c.weather != nullptr) {
            EXPECT_EQ(Global.weather, c.weather);
        }
        EXPECT_NE(memcell_registry.find("after"), nullptr) << "the section ends at endatmo";
        // Removes this round's "after" cell, which would otherwise satisfy the check of the next
        // round.
        simulation::reset_item_tables();
    }
    ASSERT_TRUE(load_text("atmo 0 0 0 1000 2000 0 0 0 thick endatmo\n"));
    EXPECT_EQ(Global.overcast, 0.1f) << "a word is no overcast";
    EXPECT_THAT(joined(error_lines()), HasSubstr("overcast \"thick\" is not a number"));
}

// The first three cameras take presets 0, 1 and 2. The fourth names 3, the fifth goes on at 4, and
// the sixth names 12 and is dropped.
TEST_F(ScenarioReader, CamerasFillTheNextFreePresetUnlessTheyNameOne) {
    ASSERT_TRUE(load_text("camera 1 2 3 0 90 0 endcamera\ncamera 4 5 6 0 0 0 endcamera\n"
                          "camera 7 8 9 0 0 0 endcamera\ncamera 10 11 12 0 0 0 3 endcamera\n"
                          "camera 13 14 15 0 0 180 endcamera\ncamera 1 1 1 0 0 0 12 endcamera\n"));
    EXPECT_EQ(Global.free_camera_positions[0], glm::dvec3(1, 2, 3));
    // The text gives degrees and the configuration holds radians, so 90 becomes half of pi.
    EXPECT_NEAR(Global.free_camera_rotations_rad[0].y, M_PI / 2.0, 1e-12);
    EXPECT_EQ(Global.free_camera_positions[2], glm::dvec3(7, 8, 9));
    EXPECT_EQ(Global.free_camera_positions[3], glm::dvec3(10, 11, 12));
    EXPECT_EQ(Global.free_camera_positions[4], glm::dvec3(13, 14, 15));
    EXPECT_NEAR(Global.free_camera_rotations_rad[4].z, M_PI, 1e-12);
    EXPECT_EQ(Global.free_camera_last, 4) << "an index of 10 or more stores nothing";
}

struct time_case {
    const char *text;
    // NaN stands for no override, and the offset then stays 0.
    float override_h;
    int hour, minute;
    float offset_h;
    bool logged;
};

TEST_F(ScenarioReader, TimeSetsTheStartAndTheOffsetToAnOverrideHourAndClampsWhatIsOutOfRange) {
    // With an override of 8.5 and a start at 14:30, the offset is 8.5 - 14.5 = -6 hours, while the
    // clock itself keeps 14:30. An hour that is too large gives 23:59 as a whole, but minutes that
    // are too large become 59 and leave the hour alone.
    const time_case cases[] = {
        {"time 14:30 endtime", 8.5f, 14, 30, -6.0f, false},
        {"time 7 endtime", NAN, 7, 0, 0.0f, false},
        {"time 25:10 endtime", NAN, 23, 59, 0.0f, true},
        {"time 6:75 endtime", NAN, 6, 59, 0.0f, true},
    };
    for (const time_case &c : cases) {
        SCOPED_TRACE(c.text);
        reset_global_config();
        // The log and the error file are emptied for each case, so a message from the case before
        // cannot be taken for this one's.
        reset_log_state();
        std::filesystem::remove(dir / "errors.txt");
        Global.scenario_time_override_h = c.override_h;
        ASSERT_TRUE(load_text(c.text));
        EXPECT_EQ(simulation::Time.data.hour, c.hour);
        EXPECT_EQ(simulation::Time.data.minute, c.minute);
        EXPECT_FLOAT_EQ(Global.scenario_time_offset_h, c.offset_h);
        const auto lines = recent_log_lines();
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find("is out of range, 23:59 used") != std::string::npos;
        });
        EXPECT_EQ(logged, c.logged);
        simulation::reset_item_tables();
    }
}

TEST_F(ScenarioReader, ATrackNamedTwiceKeepsBothAndFindsTheSecond) {
    ASSERT_TRUE(load_text(straight("t1", 0, 100) + straight("t1", 100, 200)));
    EXPECT_EQ(track_registry.size(), 2u);
    // The table keeps both in the order of reading, so index 1 is the later track, and the name
    // leads to it.
    EXPECT_EQ(track_registry.find("t1"), &track_registry[1]);
    EXPECT_THAT(joined(error_lines()),
                HasSubstr("Bad scenario: duplicate track name \"t1\" defined in file \"scenery/t.scn\" (line 2)"));
}

TEST_F(ScenarioReader, ItemsAfterAnExplicitFirstinitAreNotConnected) {
    ASSERT_TRUE(load_text(straight("a", 0, 100) + straight("b", 100, 200)));
    EXPECT_EQ(track_registry.find("a")->Next, track_registry.find("b")) << "connected after the last token";
    simulation::reset_item_tables();
    // The first firstinit runs when only "a" exists. Track "b" is read after it and stays
    // unconnected although the two ends meet.
    ASSERT_TRUE(load_text(straight("a", 0, 100) + "firstinit\n" + straight("b", 100, 200) + "firstinit\n"));
    EXPECT_EQ(track_registry.find("a")->Next, nullptr);
    EXPECT_EQ(track_registry.find("b")->Prev, nullptr) << "a second firstinit does nothing";
}

TEST_F(ScenarioReader, IncludesAndScriptsOutsideTheSceneryFolderAreRefused) {
    // The file really exists, so its absence from the tables is due to the refusal and not to a
    // failed open.
    write_file("outside.inc", cell("outside", 0));
    write_file("scenery/inside.inc", cell("inside", 0));
    ASSERT_TRUE(load_text("include ../outside.inc end\ninclude inside.inc end\nlua /tmp/x.lua\nlua ../x.lua\n"));
    EXPECT_EQ(memcell_registry.find("outside"), nullptr);
    EXPECT_NE(memcell_registry.find("inside"), nullptr);
    const std::string errors = joined(error_lines());
    EXPECT_THAT(errors, HasSubstr("Bad scenario: include \"../outside.inc\" is outside the scenery folder"));
    EXPECT_THAT(errors, HasSubstr("Bad scenario: lua file \"/tmp/x.lua\" is outside the scenery folder"));
    EXPECT_THAT(errors, HasSubstr("Bad scenario: lua file \"../x.lua\" is outside the scenery folder"));
}

// A locomotive and two wagons on t1, with the given coupling tokens.
std::string trainset(const std::string &name, const char *first, const char *second, const char *third) {
    // The closing endtrainset is left to the caller, so that nested and unclosed trainsets can be
    // made from the same text. The track "t1" must already stand in the scenario.
    return "trainset " + name + " t1 200 0\n"
           "node -1 0 " + name + "-a dynamic velmora/ve30 none ve30 -1 headdriver " + first + " 0 enddynamic\n"
           "node -1 0 " + name + "-b dynamic velmora/gk27 none gk27 -1 nobody " + second + " 0 enddynamic\n"
           "node -1 0 " + name + "-c dynamic velmora/gk27 none gk27 -1 nobody " + third + " 0 enddynamic\n";
}

TEST_F(ScenarioReader, ATrainsetIsCoupledInOrderAndItsFreeEndShowsTheEndSignal) {
    // The first two vehicles carry coupling 3 and the last one 0, which should join a to b and b
    // to c with nothing behind c.
    ASSERT_TRUE(load_text(straight("t1", 0, 400) + trainset("tr1", "3", "3", "0") + "endtrainset\n"));
    ASSERT_EQ(simulation::Vehicles.size(), 3u);
    TDynamicObject *a = simulation::Vehicles.find("tr1-a");
    TDynamicObject *b = simulation::Vehicles.find("tr1-b");
    TDynamicObject *c = simulation::Vehicles.find("tr1-c");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->Driver, nullptr);
    EXPECT_TRUE(coupled(a, b));
    EXPECT_TRUE(coupled(b, c));
    EXPECT_FALSE(coupled(a, c));
    // The last vehicle's free end shows the end signal, its coupled end does not.
    const int free_end = c->Neighbours[0] == nullptr ? 0 : 1;
    ASSERT_EQ(c->Neighbours[free_end], nullptr);
    // Also rules out a last vehicle that is coupled to the wrong neighbour.
    ASSERT_EQ(c->Neighbours[1 - free_end], b);
    EXPECT_EQ(c->LightState(free_end), 64);
    EXPECT_NE(c->LightState(1 - free_end), 64);
    EXPECT_NE(a->LightState(0), 64);
    EXPECT_NE(a->LightState(1), 64);
    // The offset of 200 is where the row begins, and later vehicles get smaller distances along
    // the track.
    EXPECT_LT(c->Axles[0].Distance, b->Axles[0].Distance) << "placed one after the other from the offset";
    // Without a GL context the vehicles' materials report their shaders; the scenario itself is sound.
    const std::string errors = joined(error_lines());
    EXPECT_THAT(errors, Not(HasSubstr("Bad scenario")));
    EXPECT_THAT(errors, Not(HasSubstr("Bad trainset")));
}

TEST_F(ScenarioReader, ANestedOrUnclosedTrainsetIsClosedAndReported) {
    // No endtrainset appears at all: the start of tr2 has to close tr1, and the end of the text
    // has to close tr2.
    ASSERT_TRUE(load_text(straight("t1", 0, 600) + trainset("tr1", "3", "3", "0") + trainset("tr2", "3", "3", "0")));
    EXPECT_TRUE(coupled(simulation::Vehicles.find("tr1-a"), simulation::Vehicles.find("tr1-b")));
    EXPECT_TRUE(coupled(simulation::Vehicles.find("tr2-b"), simulation::Vehicles.find("tr2-c")))
        << "the open trainset is closed at the end of the input";
    const std::string errors = joined(error_lines());
    EXPECT_THAT(errors, HasSubstr("Bad scenario: encountered nested trainset definitions in file \"scenery/t.scn\""));
    EXPECT_THAT(errors, HasSubstr("Bad scenario: trainset \"tr2\" has no \"endtrainset\""));
}

TEST_F(ScenarioReader, AVehicleOnAMissingTrackIsReportedAndAnEmptyTrainsetToo) {
    // Outside a trainset the vehicle names its track itself, so its text has one token more than
    // the vehicles inside trainset().
    ASSERT_TRUE(load_text("node -1 0 lone dynamic velmora/ve30 none ve30 nowhere -1 headdriver 0 0 enddynamic\n" +
                          cell("after", 0) + "trainset e t1 0 0\nendtrainset\n"));
    EXPECT_TRUE(simulation::Vehicles.empty());
    EXPECT_NE(memcell_registry.find("after"), nullptr) << "the body was skipped to enddynamic";
    const std::string errors = joined(error_lines());
    EXPECT_THAT(errors, HasSubstr("Bad scenario: vehicle \"lone\" placed on nonexistent path \"nowhere\" defined in "
                                  "file \"scenery/t.scn\" (line 1)"));
    EXPECT_THAT(errors, HasSubstr("Bad trainset: empty trainset defined in file \"scenery/t.scn\""));
}

TEST_F(ScenarioReader, AStandingTickChangesNothingAndSubStepsMoveTheTrain) {
    ASSERT_TRUE(load_text(straight("t1", 0, 600) + "trainset tr1 t1 300 36\n"
                          "node -1 0 v1 dynamic velmora/gk27 none gk27 -1 nobody 0 0 enddynamic\nendtrainset\n"));
    TDynamicObject *v = simulation::Vehicles.find("v1");
    ASSERT_NE(v, nullptr);
    const glm::dvec3 start = v->Position;
    // Three sub-steps of zero length: the train has a speed of 36 km/h, but no time passes, so the
    // position must be exactly equal.
    simulation::World.tick(0.0, 3);
    EXPECT_EQ(v->Position, start);
    simulation::World.tick(0.01, 3);
    // 36 km/h is 10 m/s, and three sub-steps of 0.01 s make 0.03 s, so the way is about 0.3 m. The
    // bound of 0.2 leaves room for running resistance.
    EXPECT_GT(glm::length(v->Position - start), 0.2) << "about 10 m/s for 0.03 s";
}

struct clock_case {
    std::uint16_t hour, minute, second, millisecond;
    double day_angle;
};

TEST(WorldStateClock, DayAngleAndDigitWheelsFollowTheClock) {
    // The angle is the share of the day that has passed, times 360. For 6:30:30.5 that is 23430.5
    // s of 86400 s, or 97.6271 degrees.
    const clock_case cases[] = {
        {12, 0, 0, 0, 180.0},
        {23, 59, 59, 999, 359.99999583333},
        {0, 0, 0, 0, 0.0},
        {6, 30, 30, 500, 97.6271},
    };
    for (const clock_case &c : cases) {
        simulation::Time.data.hour = c.hour;
        simulation::Time.data.minute = c.minute;
        simulation::Time.data.second = c.second;
        simulation::Time.data.millisecond = c.millisecond;
        simulation::World.compute_clock_angles();
        EXPECT_NEAR(Global.day_angle_deg, c.day_angle, 1e-4) << c.hour << ":" << c.minute << ":" << c.second;
    }
    // Clears the milliseconds of the last case along with the rest before the new time is set.
    simulation::Time.data = {};
    simulation::Time.data.hour = 12;
    simulation::Time.data.minute = 34;
    simulation::Time.data.second = 56;
    simulation::World.compute_clock_angles();
    // One wheel per digit at 36 degrees a step, starting with the last digit of the seconds. For
    // 12:34:56 the digits backwards are 6, 5, 4, 3, 2, 1, so the angles run from 6 * 36 = 216 down
    // to 36.
    EXPECT_EQ(Global.clock_wheel_angles_deg, (std::array<float, 6>{216.0f, 180.0f, 144.0f, 108.0f, 72.0f, 36.0f}));
}

} // namespace
} // namespace vk38::test
