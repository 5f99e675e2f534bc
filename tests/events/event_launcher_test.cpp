/*
 * Tests event launchers from their text entry to firing and back to text. Launchers are built by
 * parsing a node entry, then asked directly whether their trigger has fired or their condition is
 * met, with a fake keyboard and clock installed in LauncherInputs in place of the real ones. The
 * fakes read HeldKeys and ClockNow, which the tests change between calls. The scenario time offset
 * also matters: it is applied when a launcher is read, so it must be set beforehand. One test runs
 * the whole path through Events, from registering and binding to the launch.
 */
#include "events/event_launcher.h"
#include "events/launcher_inputs.h"
#include "events/memory_cell.h"
#include "foundation/utilities.h"
#include "tests/events/event_test_support.h"

#include <set>

namespace vk38::test {
namespace {

// The fakes are free functions without access to the fixture, so their state lives at namespace
// scope and SetUp() clears it for each test.
std::set<int> HeldKeys;
hour_and_minute ClockNow{};

bool fake_key_pressed(int key) { return HeldKeys.count(key) != 0; }
hour_and_minute fake_time_of_day() { return ClockNow; }

class EventLauncherTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        HeldKeys.clear();
        ClockNow = {};
        LauncherInputs = {&fake_key_pressed, &fake_time_of_day};
    }
    void TearDown() override {
        // Takes the fakes out again, so they do not stay installed after the test.
        LauncherInputs = {};
        EventTest::TearDown();
    }

    // A whole node entry, read as the scenario reader reads it: header, position, body.
    static std::unique_ptr<TEventLauncher> read_launcher(const std::string &text) {
        cParser parser(text);
        // The check also consumes the "node" token, so the header reader starts at the range
        // values that follow it.
        EXPECT_TRUE(parser.ExpectToken("node"));
        auto launcher = std::make_unique<TEventLauncher>(scene::read_node_header(parser));
        parser.FetchTokens(3, true, "\n\r\t ;");
        // The position is consumed here because ReadDefinition() starts at the radius, right after
        // it.
        parser >> launcher->area.centre.x >> launcher->area.centre.y >> launcher->area.centre.z;
        EXPECT_TRUE(launcher->ReadDefinition(parser));
        return launcher;
    }
    // Supplies a fixed header and position, so that a test writes only the part that matters:
    // radius, key, time, first event, then optionally a second event and a condition.
    static std::unique_ptr<TEventLauncher> read_body(const std::string &body) {
        return read_launcher("node -1 0 l1 eventlauncher 1 2 3 " + body);
    }
    static std::string written(const TEventLauncher &launcher) {
        std::ostringstream out;
        launcher.write_definition(out);
        return out.str();
    }
};

// A positive time is a clock time written as hours times 100 plus minutes, and moving it wraps
// round midnight. 2330 with 1.5 h gives 25:00, thus 1:00; 15 is 0:15, and half an hour less gives
// 23:45.
TEST_F(EventLauncherTest, TimesOfDayAreReadAndMovedByTheScenarioOffset) {
    struct row {
        double time;
        float offset_h;
        int hour, minute;
        std::string line;
    };
    for (const row &r : std::vector<row>{{830, 0.0f, 8, 30, "EventLauncher at 8:30"},
                                         {805, 0.0f, 8, 5, "EventLauncher at 8:05"},
                                         {2330, 1.5f, 1, 0, "EventLauncher at 1:00"},
                                         {15, -0.5f, 23, 45, "EventLauncher at 23:45"}}) {
        // Must be set before the body is read, since reading already moves the time.
        Global.scenario_time_offset_h = r.offset_h;
        reset_log_state();
        const auto launcher = read_body("0 none " + format_shortest(r.time) + " ev1 end");
        EXPECT_EQ(launcher->Hour, r.hour) << r.time;
        EXPECT_EQ(launcher->Minute, r.minute) << r.time;
        // A clock time must not also start a repeat interval.
        EXPECT_EQ(launcher->Interval, 0.0);
        const auto lines = recent_log_lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), std::vector<std::string>{r.line});
    }
}

TEST_F(EventLauncherTest, BodiesGiveEventsConditionsKeysAndRadius) {
    auto launcher = read_body("50 a -60 Ev1 end");
    // The radius is kept squared, 50 * 50 = 2500, and compute_radius() takes the root again. A
    // negative radius stays as it is, as the -1 below shows.
    EXPECT_EQ(launcher->Radius, 2500.0);
    EXPECT_FLOAT_EQ(launcher->compute_radius(), 50.0f);
    EXPECT_EQ(launcher->Key, 'A');
    // A negative time is a repeat interval in seconds, kept without its sign.
    EXPECT_EQ(launcher->Interval, 60.0);
    EXPECT_EQ(launcher->Event1Name, "ev1");
    EXPECT_EQ(launcher->Event2Name, "none");
    EXPECT_EQ(launcher->ConditionFlags, 0);
    EXPECT_TRUE(launcher->MemCellName.empty());

    launcher = read_body("-1 65 0 ev1 none condition C1 * 5 * end");
    // A key given as a number is taken as a character code. 65 is a capital A, which needs Shift,
    // hence the extra 0x100; the letter "a" above gives the plain key.
    EXPECT_EQ(launcher->Key, 'A' | 0x100);
    EXPECT_EQ(launcher->Radius, -1.0);
    // A time of 0 sets no clock time, which is marked by hour -1.
    EXPECT_EQ(launcher->Hour, -1);
    EXPECT_EQ(launcher->MemCellName, "c1");
    // Each compared part has its own bit and "*" leaves a part out. Of "* 5 *" only the first
    // value is compared, so only 0x2 is set.
    EXPECT_EQ(launcher->ConditionFlags, 0x2);
    EXPECT_EQ(launcher->ConditionValue1, 5.0);

    // The condition may follow the first event directly; the second then stays "none". Text (0x1)
    // and second value (0x4) together give 0x5.
    launcher = read_body("10 none 0 ev1 condition c1 Go * 7 end");
    EXPECT_EQ(launcher->Key, 0);
    EXPECT_EQ(launcher->Event2Name, "none");
    EXPECT_EQ(launcher->ConditionText, "go");
    EXPECT_EQ(launcher->ConditionFlags, 0x5);
    EXPECT_EQ(launcher->ConditionValue2, 7.0);

    // Any token after event 2 other than "condition" ends the body.
    launcher = read_body("10 none 0 ev1 ev2 end");
    EXPECT_EQ(launcher->Event2Name, "ev2");
    EXPECT_TRUE(launcher->MemCellName.empty());
}

// The low byte is the key and the higher bits are modifiers: 'A' is key 0x41 with Shift (0x100),
// '&' is Shift with 7, and code 1 is Ctrl (0x200) with A.
TEST_F(EventLauncherTest, KeyCodesFollowAUsLayout) {
    EXPECT_EQ(TEventLauncher::KeyCode('a'), 0x41);
    EXPECT_EQ(TEventLauncher::KeyCode('A'), 0x141);
    EXPECT_EQ(TEventLauncher::KeyCode('7'), 0x37);
    EXPECT_EQ(TEventLauncher::KeyCode('&'), 0x137);
    EXPECT_EQ(TEventLauncher::KeyCode(';'), 0xBA);
    EXPECT_EQ(TEventLauncher::KeyCode(1), 0x241);
    EXPECT_EQ(TEventLauncher::KeyCode(200), -257);
}

TEST_F(EventLauncherTest, ARepeatingLauncherFiresAfterItsIntervalAndCountsAgain) {
    auto launcher = read_body("-1 none -60 ev1 end");
    std::vector<int> fired_frames;
    for (int frame = 0; frame < 140; ++frame) {
        run_fake_frame(1000);
        // TriggerFired() also advances the timer, so it is called exactly once per frame; a second
        // call would disturb the count.
        if (launcher->TriggerFired()) {
            fired_frames.push_back(frame);
        }
    }
    // 61 one-second steps make the timer exceed 60; the firing test takes a frame of its own.
    EXPECT_EQ(fired_frames, (std::vector<int>{61, 123}));
}

// Having fired at 12:00, the launcher stays quiet for the rest of that hour. 13:00 does not fire
// it but arms it again, so the next 12:00 counts.
TEST_F(EventLauncherTest, ATimeOfDayLauncherFiresOnceUntilTheClockLeavesTheHour) {
    auto launcher = read_body("-1 none 1200 ev1 end");
    EXPECT_TRUE(launcher->IsTimeOnly());
    const auto fires_at = [&](int hour, int minute) {
        ClockNow = {hour, minute};
        return launcher->TriggerFired();
    };
    EXPECT_FALSE(fires_at(11, 59));
    EXPECT_TRUE(fires_at(12, 0));
    EXPECT_FALSE(fires_at(12, 0));
    EXPECT_FALSE(fires_at(12, 30));
    EXPECT_FALSE(fires_at(13, 0));
    EXPECT_TRUE(fires_at(12, 0));
}

TEST_F(EventLauncherTest, KeysNeedTheirModifiersButAllowExtraOnes) {
    struct row {
        std::string key;
        bool held, shift, ctrl, fires;
    };
    // "65" stands for a capital A and needs Shift, while "01" is character code 1, Ctrl with A,
    // and needs Ctrl. The third row holds both modifiers for a key that asks for neither, and it
    // still fires.
    for (const row &r : std::vector<row>{{"a", false, false, false, false},
                                         {"a", true, false, false, true},
                                         {"a", true, true, true, true},
                                         {"65", true, false, false, false},
                                         {"65", true, true, false, true},
                                         {"01", true, true, false, false},
                                         {"01", true, false, true, true}}) {
        auto launcher = read_body("10 " + r.key + " 0 ev1 end");
        EXPECT_FALSE(launcher->IsTimeOnly());
        HeldKeys.clear();
        if (r.held) {
            HeldKeys.insert('A');
        }
        Global.shift_key = r.shift;
        Global.ctrl_key = r.ctrl;
        EXPECT_EQ(launcher->TriggerFired(), r.fires) << r.key << ' ' << r.held << r.shift << r.ctrl;
    }
}

TEST_F(EventLauncherTest, ConditionsCompareTheBoundCellIgnoringCase) {
    TMemCell *cell = add_cell("c1");
    cell->ApplyValues("Go", 5.0, 1.0, TMemCell::text_part | TMemCell::value1_part | TMemCell::value2_part);
    struct row {
        std::string condition;
        bool met;
    };
    // A "*" alone skips its part and a trailing one matches the beginning, so "g*" accepts "Go".
    // One part that differs is enough to fail, as 6 against the cell's 5 does.
    for (const row &r : std::vector<row>{{"go * *", true},
                                         {"GO 5 *", true},
                                         {"g* 5 1", true},
                                         {"stop * *", false},
                                         {"* 6 *", false},
                                         {"* * 1", true}}) {
        auto launcher = read_body("10 none 0 ev1 none condition c1 " + r.condition + " end");
        EXPECT_TRUE(launcher->ConditionMet()) << "an unbound condition passes";
        // The cell is set by hand because these launchers never pass through Events, which would
        // bind it by name.
        launcher->MemCell = cell;
        EXPECT_EQ(launcher->ConditionMet(), r.met) << r.condition;
    }
}

TEST_F(EventLauncherTest, ExportReadsBackToTheSameLauncher) {
    // With an offset in force, writing has to take it out again, otherwise the time would move by
    // half an hour at each round. 2350 is read as 0:20 and must still be written as 2350.
    Global.scenario_time_offset_h = 0.5f;
    for (const std::string body : {"50 a 705 ev1 ev2 end", "-1 65 -60 ev1 none condition c1 * 5 * end",
                                   "0 none 0 ev1 none end", "12.5 01 2350 ev1 none condition c1 go 1 2 end",
                                   "3 ; 0 ev1 none end", "3 59 0 ev1 none end", "3 200 0 ev1 none end",
                                   "3 7 0 ev1 none end"}) {
        const auto first = read_body(body);
        const std::string text = written(*first);
        const auto again = read_launcher(text);
        EXPECT_EQ(written(*again), text) << body;
        // Equal texts alone would not reveal something lost in the first writing, so the fields
        // are compared with the launcher read from the original body.
        EXPECT_EQ(again->Key, first->Key) << text;
        EXPECT_EQ(again->Radius, first->Radius) << text;
        EXPECT_EQ(again->Interval, first->Interval) << text;
        EXPECT_EQ(again->Hour, first->Hour) << text;
        EXPECT_EQ(again->Minute, first->Minute) << text;
        EXPECT_EQ(again->ConditionFlags, first->ConditionFlags) << text;
        EXPECT_EQ(again->ConditionValue1, first->ConditionValue1) << text;
        EXPECT_EQ(again->ConditionValue2, first->ConditionValue2) << text;
        EXPECT_EQ(again->Event2Name, first->Event2Name) << text;
    }
    Global.scenario_time_offset_h = 0.0f;
    const std::string text = written(*read_body("50 a 705 ev1 ev2 end"));
    // The spaces and line end around the body pin its exact form: the radius as 50 and not its
    // square, and the key as a letter.
    EXPECT_NE(text.find(" 50 a 705 ev1 ev2 end\n"), std::string::npos) << text;
}

TEST_F(EventLauncherTest, TheSchedulerFiresAGlobalLauncherByTime) {
    add("ev1");
    auto owned = read_body("-1 none 1200 ev1 end");
    // Kept before the move, as Events owns the launcher from then on and the global list is given
    // only a pointer.
    TEventLauncher *launcher = owned.get();
    ASSERT_TRUE(Events.add_launcher(std::move(owned)));
    Events.add_global_launcher(launcher);
    Events.bind_launchers();
    ASSERT_NE(launcher->Event1, nullptr);
    // The clock stays at 12:00 for all three ticks. The launcher must fire just once, and the
    // frames in between let time pass, since a queued event runs only when its launch time lies
    // before the present.
    ClockNow = {12, 0};
    Events.tick();
    run_fake_frame(100);
    Events.tick();
    run_fake_frame(100);
    Events.tick();
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].name, "ev1");
}

TEST_F(EventLauncherTest, OutOfRangeRadiusAndTimeAreReadAsZero) {
    // The square of 1e200 is beyond the range of a double. Each of the two bad numbers is replaced
    // by zero and logged once, and a zero time means neither an interval nor a clock time.
    const auto launcher = read_body("1e200 none 1e300 ev1 end");
    EXPECT_EQ(launcher->Radius, 0.0);
    EXPECT_EQ(launcher->Interval, 0.0);
    EXPECT_EQ(launcher->Hour, -1);
    const auto lines = recent_log_lines();
    EXPECT_EQ(lines.size(), 2u);
}

} // namespace
} // namespace vk38::test
