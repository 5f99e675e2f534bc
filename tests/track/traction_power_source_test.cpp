/*
 * Checks how a TTractionPowerSource reads and writes its scenario text, divides current between
 * loads and switches off on overload. The fixture turns a body string into a source and back into
 * text. In the electrical tests CurrentFor returns a load's current and adds the load's
 * conductance to ConductanceSum; Tick then moves that sum into Conductance, from which the next
 * frame's currents are computed. A load therefore has to be registered one frame before it counts,
 * unless a test sets Conductance by hand. Tick also runs the overload timing, with effects seen in
 * SwitchedOff, LockedOut, OverloadCount and the log.
 */
#include "tests/track/traction_test_support.h"
#include "track/traction_power_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

class PowerSourceTest : public TrackTest {
protected:
    // The caller owns the source. Tests that do not ask whether the body was read to its end leave
    // complete null.
    static std::unique_ptr<TTractionPowerSource> read_source(const std::string &body, const std::string &name = "ps1",
                                                             bool *complete = nullptr) {
        return read_body<TTractionPowerSource>(body, name, "tractionpowersource", complete);
    }
    static std::string written(const TTractionPowerSource &source) { return written_body(source); }
    // Keeps the order of the log, so index i belongs to trip i + 1 of a test with a single source.
    static std::vector<std::string> overload_lines() {
        std::vector<std::string> lines;
        for (const std::string &line : recent_log_lines()) {
            if (line.find("Power overload: ") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(PowerSourceTest, ReadsEveryNumberAndTheFlagWord) {
    bool complete = false;
    // The tokens after the flag word are skipped, and "endtraction" among them does not close the
    // body; only "end" does.
    auto source = read_source("10.5 2 -30 3000 7 0.3 1200 2.5 4 90 recuperation endtraction 5 end", "ps1", &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(source->area.centre, glm::dvec3(10.5, 2, -30));
    EXPECT_EQ(source->NominalVoltage, 3000.0);
    EXPECT_EQ(source->ExtraParameter, 7.0);
    EXPECT_EQ(source->InternalResistance, 0.3);
    EXPECT_EQ(source->CurrentLimit, 1200.0);
    EXPECT_EQ(source->ShortOffTime, 2.5);
    EXPECT_EQ(source->OverloadLimit, 4);
    EXPECT_EQ(source->LockoutTime, 90.0);
    EXPECT_TRUE(source->Recuperation);
    EXPECT_FALSE(source->Section);
}

// One flag word case; tail follows ten valid numbers, so it starts exactly where the flag word is
// expected.
struct flag_case {
    const char *label;
    const char *tail;
    bool recuperation;
    bool section;
    const char *next_token; // what the parser gives after the body
};

class PowerSourceFlags : public PowerSourceTest, public ::testing::WithParamInterface<flag_case> {};

TEST_P(PowerSourceFlags, OnlyTheFirstWordSetsAFlag) {
    const flag_case &c = GetParam();
    SCOPED_TRACE(c.label);
    scene::node_header header;
    header.name = "ps1";
    TTractionPowerSource source(header);
    // The parser is made here rather than through read_source because the test needs it
    // afterwards: the next token shows how far ReadDefinition went. In "end section end" the first
    // "end" closes the body, so "section" is left over.
    cParser parser(std::string("0 0 0 3000 0 0.2 500 1 3 60 ") + c.tail + " after");
    EXPECT_TRUE(source.ReadDefinition(parser));
    EXPECT_EQ(source.Recuperation, c.recuperation);
    EXPECT_EQ(source.Section, c.section);
    EXPECT_EQ(parser.NextToken(), c.next_token);
}

INSTANTIATE_TEST_SUITE_P(Words, PowerSourceFlags,
                         ::testing::Values(flag_case{"section", "section end", false, true, "after"},
                                           flag_case{"recuperation first", "recuperation section end", true, false,
                                                     "after"},
                                           flag_case{"section second", "none section end", false, false, "after"},
                                           flag_case{"end as the word", "end section end", false, false, "section"},
                                           flag_case{"capitals", "SECTION End", false, true, "after"}));

TEST_F(PowerSourceTest, InternalResistanceBelowATenthBecomesTwoTenths) {
    // The bound itself is accepted: 0.1 stays 0.1, while 0.05 and even -4 become 0.2 rather than
    // 0.1.
    EXPECT_EQ(read_source("0 0 0 3000 0 0.05 500 1 3 60 end")->InternalResistance, 0.2);
    EXPECT_EQ(read_source("0 0 0 3000 0 -4 500 1 3 60 end")->InternalResistance, 0.2);
    EXPECT_EQ(read_source("0 0 0 3000 0 0.1 500 1 3 60 end")->InternalResistance, 0.1);
}

TEST_F(PowerSourceTest, ABodyCutOffKeepsTheDefaultsAndSaysWhere) {
    // A real file is needed because the message names the file and line. The text stops after the
    // voltage, so the resistance, times and trip limit checked below were never given.
    write_file("cut.scn", "12 5 8\n3000\n");
    cParser parser("cut.scn", cParser::buffer_FILE);
    scene::node_header header;
    header.name = "ps7";
    TTractionPowerSource source(header);
    EXPECT_FALSE(source.ReadDefinition(parser));
    EXPECT_EQ(source.NominalVoltage, 3000.0);
    EXPECT_EQ(source.InternalResistance, 0.2);
    EXPECT_EQ(source.ShortOffTime, 1.0);
    EXPECT_EQ(source.OverloadLimit, 3);
    EXPECT_EQ(source.LockoutTime, 60.0);
    EXPECT_TRUE(logged("Bad scenario: power source \"ps7\" ends before \"end\" (file \"cut.scn\", line"));
}

TEST_F(PowerSourceTest, WrittenTextReadsBackTheSameSource) {
    // The bodies cover both flags and no flag, negative and very small numbers, and decimals such
    // as 10.1 that binary cannot hold exactly. The fields are compared with EXPECT_EQ, so the
    // writer may not round away a digit.
    for (const char *body : {"10.1 2.3 -30.7 3000 7 0.33 1200.5 2.5 4 90.25 recuperation end",
                             "-1e6 0 1e-3 600 0 0.2 0 1 3 60 section end", "0 0 0 0 0 0.2 0 1 3 60 end"}) {
        auto first = read_source(body);
        const std::string text = written(*first);
        ASSERT_TRUE(text.starts_with("tractionpowersource ")) << text;
        ASSERT_TRUE(text.ends_with(" end\n")) << text;
        // Drops the keyword and its space, 19 + 1 characters, since read_source takes only the
        // body.
        auto second = read_source(text.substr(20));
        EXPECT_EQ(written(*second), text);
        EXPECT_EQ(second->area.centre, first->area.centre);
        EXPECT_EQ(second->NominalVoltage, first->NominalVoltage);
        EXPECT_EQ(second->ExtraParameter, first->ExtraParameter);
        EXPECT_EQ(second->InternalResistance, first->InternalResistance);
        EXPECT_EQ(second->CurrentLimit, first->CurrentLimit);
        EXPECT_EQ(second->ShortOffTime, first->ShortOffTime);
        EXPECT_EQ(second->OverloadLimit, first->OverloadLimit);
        EXPECT_EQ(second->LockoutTime, first->LockoutTime);
        EXPECT_EQ(second->Recuperation, first->Recuperation);
        EXPECT_EQ(second->Section, first->Section);
    }
    // Fixes the format literally; the loop alone would also pass if reader and writer shared the
    // same mistake.
    EXPECT_EQ(written(*read_source("1 2 3 3000 7 0.5 1200 2.5 4 90 recuperation end")),
              "tractionpowersource 1 2 3 3000 7 0.5 1200 2.5 4 90 recuperation end\n");
}

TEST_F(PowerSourceTest, LoadsShareTheCurrentByTheirConductance) {
    auto source = read_source("0 0 0 3000 0 0.25 100000 1 3 60 end");
    // Frame 1 registers the loads; frame 2 shares the current between them.
    source->CurrentFor(10.0);
    source->CurrentFor(40.0);
    source->Tick(0.02);
    // The idle 1e-10 S plus 1/10 and 1/40 S. With 1/G about 8 ohms the total is 3000 / 8.25, about
    // 363.6 A, of which the 10 ohm load gets 290.9 A and the 40 ohm load 72.7 A.
    const double G = 1e-10 + 0.1 + 0.025;
    EXPECT_DOUBLE_EQ(source->Conductance, G);
    const double near = source->CurrentFor(10.0);
    const double far = source->CurrentFor(40.0);
    const double total = 3000.0 / (1.0 / G + 0.25);
    EXPECT_DOUBLE_EQ(source->TotalCurrent, total);
    EXPECT_DOUBLE_EQ(source->TerminalVoltage, 3000.0 - 0.25 * total);
    EXPECT_DOUBLE_EQ(near, total / (G * 10.0));
    EXPECT_DOUBLE_EQ(far, total / (G * 40.0));
    EXPECT_NEAR(near + far, total, 1e-6);
    EXPECT_DOUBLE_EQ(source->ConductanceSum, 1e-10 + 0.1 + 0.025);
}

TEST_F(PowerSourceTest, AFrameWithoutLoadsLeavesOnlyTheIdleConductance) {
    auto source = read_source("0 0 0 3000 0 0.2 100000 1 3 60 end");
    source->Tick(0.02);
    EXPECT_EQ(source->Conductance, 1e-10);
    EXPECT_EQ(source->ConductanceSum, 1e-10);
    // The total is tiny; the load's share is taken as if it drew it all.
    const double current = source->CurrentFor(5.0);
    // About 3e-7 A in total, yet the share divides by the same tiny conductance, so a 5 ohm load
    // gets about 600 A in its first frame.
    EXPECT_DOUBLE_EQ(source->TotalCurrent, 3000.0 / (1e10 + 0.2));
    EXPECT_DOUBLE_EQ(current, source->TotalCurrent / (1e-10 * 5.0));
}

TEST_F(PowerSourceTest, RegeneratingLoadsRaiseTheVoltage) {
    auto source = read_source("0 0 0 3000 0 0.2 100000 1 3 60 end");
    // A negative conductance stands for loads that feed back. The nominal voltage is then raised
    // to 3249 V, the total is 3249 / -19.8, about -164 A, and the terminal voltage ends above 3249
    // V.
    source->Conductance = -0.05;
    source->CurrentFor(-20.0);
    const double U = static_cast<float>(3000.0 * 1.083);
    EXPECT_DOUBLE_EQ(source->TotalCurrent, U / (1.0 / -0.05 + 0.2));
    EXPECT_DOUBLE_EQ(source->TerminalVoltage, U - 0.2 * source->TotalCurrent);
}

TEST_F(PowerSourceTest, NoResistanceOrNoConductanceGivesNoCurrent) {
    auto source = read_source("0 0 0 3000 0 0.2 100000 1 3 60 end");
    EXPECT_EQ(source->CurrentFor(0.0), 0.0);
    EXPECT_EQ(source->ConductanceSum, 1e-10) << "a load of no resistance registers nothing";
    source->Conductance = 0.0;
    const double current = source->CurrentFor(10.0);
    EXPECT_EQ(current, 0.0);
    EXPECT_EQ(source->TotalCurrent, 0.0);
    // A conductance that cancels the internal resistance.
    source->Conductance = -5.0;
    // 1 / -5 + 0.2 is zero, so an unguarded division would give infinity.
    EXPECT_TRUE(std::isfinite(source->CurrentFor(10.0)));
    EXPECT_TRUE(std::isfinite(source->TotalCurrent));
}

// dt of a quarter second keeps every sum exact.
TEST_F(PowerSourceTest, TripsAfterEachShortOffTimeAndLocksOutOnTheFourthTrip) {
    auto source = read_source("0 0 0 3000 0 0.2 0 1 3 60 end", "gk27");
    std::vector<int> trips;
    std::vector<int> lockout_ends;
    int last_count = 0;
    bool was_locked = false;
    for (int tick = 1; tick <= 260; ++tick) {
        source->Tick(0.25);
        // A rise of the count marks a trip. The fall when the count restarts is not one, but it
        // lowers last_count so that the fifth trip is seen again.
        if (source->OverloadCount > last_count) {
            trips.push_back(tick);
        }
        if (was_locked && !source->LockedOut) {
            lockout_ends.push_back(tick);
        }
        last_count = source->OverloadCount;
        was_locked = source->LockedOut;
        if (tick == 16) {
            EXPECT_TRUE(source->LockedOut);
            EXPECT_TRUE(source->SwitchedOff);
            EXPECT_EQ(source->OverloadCount, 4);
        }
        // 500 ohms is light enough not to prolong the off time, so this probe leaves the tick
        // numbers below unchanged.
        if (source->SwitchedOff || source->LockedOut) {
            EXPECT_EQ(source->CurrentFor(500.0), 0.0);
            EXPECT_EQ(source->ConductanceSum, 1e-10);
        }
    }
    // Off from the trip until the off time is passed, then on for one tick.
    EXPECT_EQ(trips, (std::vector<int>{1, 6, 11, 16, 258}));
    // 60 s is over at the 241st tick after the lock-out; the count restarts.
    EXPECT_EQ(lockout_ends, (std::vector<int>{256}));
    EXPECT_EQ(source->OverloadCount, 1);
    EXPECT_FALSE(source->LockedOut);

    const std::vector<std::string> lines = overload_lines();
    ASSERT_EQ(lines.size(), 5u);
    // Index 3 is the fourth trip, the one above the limit of 3, and carries the lock-out time
    // instead of the short one.
    for (const int i : {0, 1, 2, 4}) {
        EXPECT_TRUE(lines[i].ends_with("Power overload: \"gk27\" disabled for 1.000000s")) << lines[i];
    }
    EXPECT_TRUE(lines[3].ends_with("Power overload: \"gk27\" disabled for 60.000000s")) << lines[3];
}

TEST_F(PowerSourceTest, AHeavyLoadKeepsASwitchedOffSourceOff) {
    auto source = read_source("0 0 0 3000 0 0.2 0 1 3 60 end");
    source->Tick(0.25);
    ASSERT_TRUE(source->SwitchedOff);
    // Twenty ticks are 5 s, far beyond the off time of 1 s, yet a load under 100 ohms before each
    // tick keeps the source off.
    for (int tick = 0; tick < 20; ++tick) {
        source->CurrentFor(99.0);
        source->Tick(0.25);
        EXPECT_TRUE(source->SwitchedOff);
    }
    source->CurrentFor(100.0); // a light load does not hold it
    // Four ticks make up the 1 s. A fifth would trip the source again, as its current limit is 0.
    for (int tick = 0; tick < 4; ++tick) {
        source->Tick(0.25);
    }
    EXPECT_FALSE(source->SwitchedOff);
}

TEST_F(PowerSourceTest, ALoadWithinTheLimitDoesNotTrip) {
    auto source = read_source("0 0 0 3000 0 0.2 400 1 3 60 end");
    source->CurrentFor(10.0); // 3000 V x 0.1 S = 300 A
    source->Tick(0.02);
    EXPECT_FALSE(source->SwitchedOff);
    source->CurrentFor(5.0); // 600 A
    // This Tick still judges the 300 A of the frame before and only then takes over the 0.2 S of
    // the new load. The 600 A are above the limit of 400 A at the next Tick.
    source->Tick(0.02);
    EXPECT_FALSE(source->SwitchedOff);
    source->Tick(0.02);
    EXPECT_TRUE(source->SwitchedOff);
    EXPECT_EQ(source->OverloadCount, 1);
}

} // namespace
} // namespace vk38::test
