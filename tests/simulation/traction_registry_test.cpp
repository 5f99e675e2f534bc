/*
 * Builds small overhead wire networks from scenario text and checks how first_init joins the
 * pieces, spreads the feeds along them and deals with bad input. The fixture's source() and span()
 * read an item, hand its ownership to a registry and return a raw pointer for the checks; span()
 * also enters the piece in the grid. Sources and pieces have to be in place before set_up(), which
 * joins ends, resolves source names and works out the feed resistances in one call. The last two
 * tests use the power source registry alone.
 */
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "simulation/traction_registry.h"
#include "tests/scene/scene_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vk38::test {
namespace {

// Every span below has the text resistance 0.2 ohm/km.
const double ohms_per_metre = static_cast<float>(0.2 * 0.001);

// The registries own the items, so a raw pointer returned by a helper is good until TearDown().
class TractionSetUpTest : public RegionTest {
protected:
    // Pieces go before the sources they point to, and both go before the base class takes down its
    // own state.
    void TearDown() override {
        pieces.clear();
        sources.clear();
        RegionTest::TearDown();
    }

    // A piece from its text, read in order into the table and the grid.
    TTraction *span(const std::string &name, const std::string &source, const glm::dvec3 &from,
                    const glm::dvec3 &to, const std::string &tail = "") {
        // The trailing space keeps the last number of one point apart from the first number of the
        // next.
        const auto xyz = [](const glm::dvec3 &p) {
            return format_shortest(p.x) + " " + format_shortest(p.y) + " " + format_shortest(p.z) + " ";
        };
        // The second pair of points lies 1.4 m above the first, so with at() the heights are 5.6
        // and 7.0 m. The tail goes in just before endtraction, where a test can name a parallel
        // piece.
        cParser parser(source + " 3000 800 0.2 cu 0.012 0 " + xyz(from) + xyz(to) + xyz(from + glm::dvec3(0, 1.4, 0)) +
                       xyz(to + glm::dvec3(0, 1.4, 0)) + "0.5 6 2 0.2 vis " + tail + " endtraction");
        auto piece = std::make_unique<TTraction>(header(name));
        EXPECT_TRUE(piece->ReadDefinition(parser, glm::dvec3(0.0)));
        // Taken before the move below, which leaves the local pointer empty.
        TTraction *raw = piece.get();
        pieces.add(std::move(piece), name);
        grid->insert_traction(raw);
        return raw;
    }
    TTractionPowerSource *source(const std::string &name, bool section) {
        // The word section makes a source that groups pieces but does not feed them by itself; the
        // unfed ring below stays unfed although its pieces name one.
        cParser parser(std::string("0 0 0 3000 0 0.2 5000 1 3 60 ") + (section ? "section " : "") + "end");
        auto made = std::make_unique<TTractionPowerSource>(header(name));
        made->ReadDefinition(parser);
        TTractionPowerSource *raw = made.get();
        sources.add(std::move(made), name);
        return raw;
    }
    void set_up() { pieces.first_init(*grid, sources); }

    static glm::dvec3 at(double x, double z) { return glm::dvec3(x, 5.6, z); }
    static double span_ohms(double metres) { return metres * ohms_per_metre; }
    // Index 0 is the end at from, index 1 the end at to, and a resistance of -1 marks an end that
    // no feed reaches. In these tests state 1 goes with a feed at end 0 alone, 3 with feeds from
    // the neighbours on both sides, and 4 with a feeding piece or a run end that borrowed its
    // feed.
    static void expect_feed(const TTraction *piece, double r0, double r1, int state) {
        EXPECT_NEAR(piece->FeedResistance[0], r0, 1e-6) << piece->name;
        EXPECT_NEAR(piece->FeedResistance[1], r1, 1e-6) << piece->name;
        EXPECT_EQ(piece->FeedState, state) << piece->name;
    }

    traction_registry pieces;
    power_source_registry sources;
};

// Two runs of one section beside each other: a0..a5 along +x fed at a2, and
// b0..b3 along -x with no feed of their own. Spans of 20 m, 0.004 ohm each.
TEST_F(TractionSetUpTest, TenSpansAreJoinedAndFedAlongTheirRuns) {
    TTractionPowerSource *feed = source("f1", false);
    TTractionPowerSource *section = source("s1", true);
    std::array<TTraction *, 6> a{};
    std::array<TTraction *, 4> b{};
    for (int i = 0; i < 6; ++i) {
        // Only a2 names f1, so whatever feed the other pieces carry must have come from it.
        a[i] = span("a" + std::to_string(i), i == 2 ? "f1" : "s1", at(10 + 20 * i, 100), at(30 + 20 * i, 100));
    }
    for (int i = 0; i < 4; ++i) {
        // 4.5 m to the side of the a run, far beyond the joining distance, so a feed can reach b
        // only by borrowing.
        b[i] = span("b" + std::to_string(i), "s1", at(115 - 20 * i, 104.5), at(95 - 20 * i, 104.5));
    }
    set_up();
    EXPECT_FALSE(logged("Bad scenario"));

    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a[i]->Neighbours[0], i > 0 ? a[i - 1] : nullptr) << i;
        EXPECT_EQ(a[i]->Neighbours[1], i < 5 ? a[i + 1] : nullptr) << i;
        // NeighbourEnds tells which end of the neighbour is met: a1's end 0 meets a0's end 1. It
        // stays 0 where there is no neighbour.
        EXPECT_EQ(a[i]->NeighbourEnds[0], i > 0 ? 1 : 0) << i;
        EXPECT_EQ(a[i]->NeighbourEnds[1], 0) << i;
        // a2 names a feeding source and not a section, so its section source stays null.
        EXPECT_EQ(a[i]->SectionSource, i == 2 ? nullptr : section) << i;
        EXPECT_EQ(a[i]->FeedSources[0], feed) << i;
        EXPECT_EQ(a[i]->FeedSources[1], feed) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b[i]->Neighbours[0], i > 0 ? b[i - 1] : nullptr) << i;
        EXPECT_EQ(b[i]->Neighbours[1], i < 3 ? b[i + 1] : nullptr) << i;
        EXPECT_EQ(b[i]->FeedSources[0], feed) << i;
        EXPECT_EQ(b[i]->FeedSources[1], feed) << i;
    }
    EXPECT_EQ(a[2]->DirectSource, feed);

    const double r = span_ohms(20);
    // The feeding point spreads from its middle: half its span to each neighbour.
    expect_feed(a[2], 0, 0, 4);
    // Run ends borrow from the nearest fed piece of the section at their free
    // end, and the walk carries on from their other end: a0 borrows a3's end
    // 0, a5 a1's end 1, b0 (reversed) a5's end 1, b3 a1's end 0.
    expect_feed(a[0], r / 2, r / 2 + r, 4);
    // End 0 has the 0.002 ohm borrowed by a0 plus a0's own 0.004; end 1 has the 0.002 that comes
    // straight from a2.
    expect_feed(a[1], r / 2 + r, r / 2, 3);
    expect_feed(a[3], r / 2, r / 2 + 2 * r, 3);
    expect_feed(a[4], r / 2 + r, r / 2 + r, 3);
    expect_feed(a[5], r / 2 + 2 * r, r / 2, 4);
    // b3 borrows 0.006 ohm at its end 1, and the three spans from there to b0 add 0.012, which
    // makes 0.018.
    expect_feed(b[0], r / 2, r / 2 + r + 3 * r, 4);
    expect_feed(b[1], r / 2 + r, r / 2 + r + 2 * r, 3);
    expect_feed(b[2], r / 2 + 2 * r, r / 2 + r + r, 3);
    expect_feed(b[3], r / 2 + 3 * r, r / 2 + r, 4);

    // 5 marks the run ends; the ring test relies on this to show that a ring has none.
    for (TTraction *end_piece : {a[0], a[5], b[0], b[3]}) {
        EXPECT_EQ(end_piece->FeedSearch, 5) << end_piece->name;
    }
    EXPECT_EQ(a[2]->FeedSearch, 0);
    EXPECT_EQ(a[1]->FeedSearch, 1);

    // A pantograph on the span that borrowed the feed is fed from both ends.
    feed->Conductance = 0.1;
    // The conductance was set by hand because no tick has run. The bounds show that the voltage
    // drops under load but does not collapse.
    const double U = b[0]->VoltageUnderLoad(3000.0, 300.0);
    EXPECT_GT(U, 2000.0);
    EXPECT_LT(U, 3000.0);
}

// The walk from p0 gives p1 0.002 ohm and p2 0.006 at end 0; the one from p3 gives p2 0.002 and p1
// 0.006 at end 1. Neither walk changes the feeding piece at the far side, which keeps its own
// source and zero resistance.
TEST_F(TractionSetUpTest, TwoFeedingPointsOnOneRunKeepTheFeedThatCameFirst) {
    TTractionPowerSource *first = source("f1", false);
    TTractionPowerSource *second = source("f2", false);
    source("s1", true);
    TTraction *p0 = span("p0", "f1", at(0, 50), at(20, 50));
    TTraction *p1 = span("p1", "s1", at(20, 50), at(40, 50));
    TTraction *p2 = span("p2", "s1", at(40, 50), at(60, 50));
    TTraction *p3 = span("p3", "f2", at(60, 50), at(80, 50));
    set_up();
    const double r = span_ohms(20);
    EXPECT_EQ(p1->FeedSources[0], first);
    EXPECT_EQ(p1->FeedSources[1], second);
    EXPECT_EQ(p2->FeedSources[0], first);
    EXPECT_EQ(p2->FeedSources[1], second);
    expect_feed(p1, r / 2, r / 2 + r, 3);
    expect_feed(p2, r / 2 + r, r / 2, 3);
    expect_feed(p0, 0, 0, 4);
    expect_feed(p3, 0, 0, 4);
    EXPECT_EQ(p0->FeedSources[1], first) << "a feeding point keeps its own source";
    EXPECT_EQ(p3->FeedSources[0], second);
}

// Runs in two cells: a (fed) and b in the first, c only in the second, so c
// finds b fed only after b has borrowed from a in an earlier pass.
TEST_F(TractionSetUpTest, RunEndsBorrowPassAfterPassUntilNothingChanges) {
    TTractionPowerSource *feed = source("f1", false);
    source("s1", true);
    // c is added first, so a pass in the order of adding meets it while b has no feed yet.
    TTraction *c0 = span("c0", "s1", at(400, 110), at(420, 110));
    TTraction *c1 = span("c1", "s1", at(420, 110), at(440, 110));
    span("a0", "f1", at(100, 110), at(120, 110));
    TTraction *a1 = span("a1", "s1", at(120, 110), at(140, 110));
    TTraction *b0 = span("b0", "s1", at(200, 110), at(330, 110));
    TTraction *b1 = span("b1", "s1", at(330, 110), at(460, 110));
    set_up();
    const double r = span_ohms(20);
    expect_feed(a1, r / 2, -1, 1);
    // b0 takes over the 0.002 ohm that a1 has at its end 0.
    expect_feed(b0, r / 2, -1, 4);
    expect_feed(b1, r / 2 + span_ohms(130), -1, 1);
    // c0 takes what b1 has at its end 0: 0.002 ohm plus 0.026 for the 130 m of b0, so 0.028. c1
    // adds the 0.004 of c0 and gets 0.032.
    expect_feed(c0, r / 2 + span_ohms(130), -1, 4);
    expect_feed(c1, r / 2 + span_ohms(130) + r, -1, 1);
    EXPECT_EQ(c1->FeedSources[0], feed);
    EXPECT_EQ(c1->FeedSources[1], nullptr);
}

// A walk from neighbour to neighbour finds no free end in a ring, so it needs another reason to
// stop, or set_up() would not return.
TEST_F(TractionSetUpTest, ClosedRingsEndTheirWalks) {
    source("f1", false);
    source("s1", true);
    // An unfed ring, and a ring with one feeding piece.
    span("u0", "s1", at(0, 0), at(20, 0));
    span("u1", "s1", at(20, 0), at(20, 20));
    span("u2", "s1", at(20, 20), at(0, 20));
    // Ends where u0 starts, which closes the ring.
    span("u3", "s1", at(0, 20), at(0, 0));
    span("r0", "f1", at(100, 0), at(120, 0));
    span("r1", "s1", at(120, 0), at(120, 20));
    span("r2", "s1", at(120, 20), at(100, 20));
    span("r3", "s1", at(100, 20), at(100, 0));
    set_up();
    for (const auto &piece : pieces) {
        EXPECT_NE(piece->Neighbours[0], nullptr) << piece->name;
        EXPECT_NE(piece->Neighbours[1], nullptr) << piece->name;
        EXPECT_NE(piece->FeedSearch, 5) << piece->name;
        // Names beginning with r belong to the fed ring. The other ring shares section s1 with it
        // and still gets nothing, as it has no free end at which to borrow.
        const bool fed = piece->name[0] == 'r';
        EXPECT_EQ(piece->FeedSources[0] != nullptr, fed) << piece->name;
        EXPECT_EQ(piece->FeedSources[1] != nullptr, fed) << piece->name;
    }
    const double r = span_ohms(20);
    // Round both ways from the middle of r0, meeting in r2.
    expect_feed(pieces.find("r2"), r / 2 + r, r / 2 + r, 3);
}

TEST_F(TractionSetUpTest, AMissingSourceIsMadeFromThePieceThatNamesIt) {
    TTraction *first = span("w1", "zs9", at(0, 0), at(20, 0));
    TTraction *second = span("w2", "zs9", at(100, 0), at(120, 0));
    TTraction *none = span("w3", "none", at(200, 0), at(220, 0));
    TTraction *any = span("w4", "*", at(300, 0), at(320, 0));
    // Changed from the 3000 and 800 of the text, so that the values found in the made source can
    // be traced to this piece.
    first->NominalVoltage = 600.0f;
    first->MaxCurrent = 700.0f;
    set_up();
    // One report although two pieces name zs9: the second finds the source made for the first.
    EXPECT_EQ(logged_count("Bad scenario: traction piece connected to nonexistent power source \"zs9\""), 1);
    EXPECT_EQ(logged_count("nonexistent power source"), 1) << "\"none\" and \"*\" name no source";
    ASSERT_EQ(sources.size(), 1u);
    TTractionPowerSource *made = sources.find("zs9");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "zs9");
    EXPECT_EQ(made->NominalVoltage, 600.0);
    EXPECT_EQ(made->CurrentLimit, 700.0);
    EXPECT_EQ(made->ExtraParameter, 0.0);
    EXPECT_EQ(made->range_min_squared, 0.0);
    // Zero as the minimum and the largest double as the maximum leave the range unlimited.
    EXPECT_EQ(made->range_max_squared, std::numeric_limits<double>::max());
    EXPECT_FALSE(made->Section);
    // The piece that named it is fed by it too, like every later one.
    EXPECT_EQ(first->DirectSource, made);
    EXPECT_EQ(second->DirectSource, made);
    expect_feed(first, 0, 0, 4);
    for (TTraction *piece : {none, any}) {
        EXPECT_EQ(piece->DirectSource, nullptr);
        EXPECT_EQ(piece->SectionSource, nullptr);
        // Without a source a piece hands back the voltage it was given, whatever the load.
        EXPECT_EQ(piece->VoltageUnderLoad(3000.0, 100.0), 3000.0);
    }
}

// s and p share a section and join at x = 0 without a report. The fault is at x = 50, where p
// meets q, and it is logged once although the joint belongs to two pieces.
TEST_F(TractionSetUpTest, RunsOfDifferentSectionsMeetingAreReportedOnce) {
    source("s1", true);
    source("s2", true);
    TTraction *p = span("p", "s1", at(0, 0), at(50, 0));
    TTraction *q = span("q", "s2", at(50, 0), at(100, 0));
    TTraction *s = span("s", "s1", at(-50, 0), at(0, 0));
    set_up();
    EXPECT_EQ(p->Neighbours[1], q) << "the pieces stay joined";
    EXPECT_EQ(p->Neighbours[0], s);
    EXPECT_EQ(logged_count("Bad scenario: faulty traction power connection at location "), 1);
    EXPECT_TRUE(logged("Bad scenario: faulty traction power connection at location 50.00, 5.60, 0.00"));
}

TEST_F(TractionSetUpTest, EndsJoinWithinTwoAndAHalfCentimetres) {
    source("s1", true);
    TTraction *p = span("p", "s1", at(0, 0), at(50, 0));
    // Off by 0.024 along both x and z, about 0.034 in a straight line, and still joined: the limit
    // applies to each axis and not to the distance.
    TTraction *near = span("near", "s1", at(50.024, 0.024), at(100, 0));
    // Its end is 0.025 too high, which is enough to keep it apart from p.
    TTraction *q = span("q", "s1", glm::dvec3(-50, 5.6, 0), glm::dvec3(0, 5.6 + 0.025, 0));
    set_up();
    EXPECT_EQ(p->Neighbours[1], near);
    EXPECT_EQ(near->Neighbours[0], p);
    EXPECT_EQ(p->Neighbours[0], nullptr);
    EXPECT_EQ(q->Neighbours[1], nullptr);
}

// The links form a ring. a and b alone would point at each other; d, which names a, goes in
// between, giving a to d, d to b and b to a. The word none asks for no partner and is not logged,
// unlike an unknown name.
TEST_F(TractionSetUpTest, ParallelsAreLinkedByName) {
    TTraction *a = span("a", "none", at(0, 0), at(50, 0), "parallel b");
    TTraction *b = span("b", "none", at(0, 5), at(50, 5), "parallel a");
    TTraction *d = span("d", "none", at(0, 10), at(50, 10), "parallel a");
    TTraction *e = span("e", "none", at(0, 15), at(50, 15), "parallel gk27");
    TTraction *f = span("f", "none", at(0, 20), at(50, 20), "parallel none");
    set_up();
    EXPECT_EQ(b->Parallel, a);
    EXPECT_EQ(d->Parallel, b) << "a's partner";
    EXPECT_EQ(a->Parallel, d);
    EXPECT_EQ(e->Parallel, nullptr);
    EXPECT_EQ(f->Parallel, nullptr);
    EXPECT_TRUE(logged("Missed overhead: gk27"));
    EXPECT_EQ(logged_count("Missed overhead: "), 1);
}

// add() returns false for a name already held but keeps the item, and the older one stays alive at
// its index. Items with an empty name or the name none are stored, yet find() does not return
// them.
TEST_F(TractionSetUpTest, ANameAddedAgainFindsTheNewerItemAndKeepsBoth) {
    TTractionPowerSource *first = source("f1", false);
    auto again = std::make_unique<TTractionPowerSource>(header("f1"));
    TTractionPowerSource *second = again.get();
    EXPECT_FALSE(sources.add(std::move(again), "f1"));
    EXPECT_TRUE(sources.add(std::make_unique<TTractionPowerSource>(header("")), ""));
    EXPECT_TRUE(sources.add(std::make_unique<TTractionPowerSource>(header("none")), "none"));
    EXPECT_EQ(sources.find("f1"), second);
    EXPECT_EQ(sources.find(""), nullptr);
    EXPECT_EQ(sources.find("none"), nullptr);
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(&sources[0], first);
}

// CurrentFor(10.0) adds 1/10 = 0.1 to ConductanceSum, which rests at 1e-10. tick_all() moves the
// sum into Conductance and starts the sum again at 1e-10, so a source that was asked for nothing
// ends up with that base value.
TEST_F(TractionSetUpTest, PowerSourcesTickTogether) {
    TTractionPowerSource *first = source("f1", false);
    TTractionPowerSource *second = source("f2", false);
    first->CurrentFor(10.0);
    sources.tick_all(0.02);
    EXPECT_DOUBLE_EQ(first->Conductance, 1e-10 + 0.1);
    EXPECT_EQ(second->Conductance, 1e-10);
    EXPECT_EQ(first->ConductanceSum, 1e-10);
}

} // namespace
} // namespace vk38::test
