/*
 * Checks how a scene node stores its ranges, caches its bounding radius and writes itself as text
 * that the header reader can take back. Nodes are built from a header struct through small
 * concrete subclasses with a fixed body, so the exported text differs only in its ranges and name.
 * Several cases close the loop: text is read into a header, a node is made from it, and what the
 * node writes is compared or read again.
 */
#include "scene/basic_node.h"
#include "foundation/utilities.h"

#include "foundation/parser.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

// Expected squared maximum of a node without a far limit, whether its range was negative, absent
// or left at the default. It stays a finite number, where squaring it would give infinity.
constexpr double largest = std::numeric_limits<double>::max();

// A kind that keeps the base radius and counts how often it is asked.
class plain_node : public scene::basic_node {
public:
    using basic_node::basic_node;

    // Counts before it forwards to the base, so that a test can tell a cached radius from a fresh
    // computation.
    float compute_radius() override {
        ++radius_calls;
        return basic_node::compute_radius();
    }
    void write_cache_body(std::ostream &) const override {}
    void read_cache_body(std::istream &) override {}
    // The body is constant, so an expected export is the header tokens followed by this text.
    void write_definition_body(std::ostream &out) const override { out << "memcell endmemcell"; }

    int radius_calls = 0;
};

// Its radius is not 0, so a kept value can be told from the result of the base class.
class sized_node : public plain_node {
public:
    using plain_node::plain_node;
    float compute_radius() override {
        // Called for its count alone; the base radius it returns is dropped.
        plain_node::compute_radius();
        return 12.5f;
    }
};

// Takes the maximum before the minimum, the order of the exported text. The kind agrees with the
// body that plain_node writes.
scene::node_header header(double range_max, double range_min, const char *name = "n") {
    scene::node_header h;
    h.range_max = range_max;
    h.range_min = range_min;
    h.name = name;
    h.kind = "memcell";
    return h;
}

struct range_case {
    double range_max;
    double range_min;
    // Compared exactly with the stored values: 500 gives 250000 and 25 gives 625, with no rounding
    // in a double.
    double max_squared;
    double min_squared;
    const char *written; // leading tokens of the exported text
};

class NodeRanges : public ::testing::TestWithParam<range_case> {};

// The export has to undo the squaring: 250000 is written as 500, and the largest double as -1.
TEST_P(NodeRanges, StoreSquaresAndWriteThemBack) {
    const range_case &c = GetParam();
    plain_node node(header(c.range_max, c.range_min, "cell1"));
    EXPECT_EQ(node.range_max_squared, c.max_squared);
    EXPECT_EQ(node.range_min_squared, c.min_squared);
    std::ostringstream out;
    node.write_definition(out);
    EXPECT_EQ(out.str(), std::string(c.written) + " cell1 memcell endmemcell");
}

// A negative maximum loses its size, so -250 is written as -1. Zero is a real limit and stays 0.
INSTANTIATE_TEST_SUITE_P(Cases, NodeRanges,
                         ::testing::Values(range_case{-1.0, 0.0, largest, 0.0, "node -1 0"},
                                           range_case{-250.0, 0.0, largest, 0.0, "node -1 0"},
                                           range_case{0.0, 0.0, 0.0, 0.0, "node 0 0"},
                                           range_case{500.0, 25.0, 250000.0, 625.0, "node 500 25"},
                                           // An absent maximum is the largest double; its square must not overflow.
                                           range_case{largest, 0.0, largest, 0.0, "node -1 0"}));

TEST(BasicNode, StartsVisibleUngroupedWithRadiusNotComputed) {
    plain_node node(header(100.0, 0.0, "abc"));
    EXPECT_TRUE(node.visible);
    EXPECT_EQ(node.group, 0);
    EXPECT_EQ(node.name, "abc");
    EXPECT_EQ(node.area.centre, glm::dvec3(0.0));
    // A negative radius means not computed yet. Zero could not serve as the mark, since it is a
    // valid result.
    EXPECT_EQ(node.area.radius, -1.0f);
}

TEST(BasicNode, DefaultHeaderIsUnlimited) {
    plain_node node(scene::node_header{});
    EXPECT_EQ(node.range_min_squared, 0.0);
    EXPECT_EQ(node.range_max_squared, largest);
}

// The cached result is 0 here, so the check for a missing radius has to tell 0 from -1 or the
// second call would count again.
TEST(BasicNode, BaseRadiusIsZeroAndComputedOnce) {
    plain_node node(header(-1.0, 0.0));
    EXPECT_EQ(node.bounding_radius(), 0.0f);
    EXPECT_EQ(node.bounding_radius(), 0.0f);
    EXPECT_EQ(node.radius_calls, 1);
}

TEST(BasicNode, RadiusIsKeptByReferenceAndNotRecomputedAfterAMove) {
    sized_node node(header(-1.0, 0.0));
    float &radius = node.bounding_radius();
    EXPECT_EQ(radius, 12.5f);
    // Moving the centre leaves the cached radius alone, so the count below stays at 1.
    node.area.centre = glm::dvec3(10.0, 0.0, 10.0);
    EXPECT_EQ(node.bounding_radius(), 12.5f);
    EXPECT_EQ(node.radius_calls, 1);
    // The returned reference is the field itself, so writing through it changes the stored radius.
    EXPECT_EQ(&node.bounding_radius(), &node.area.radius);
}

// A preset radius counts as computed: 3 is returned, not 12.5, and compute_radius is not called.
TEST(BasicNode, ARadiusSetBeforeFirstUseIsFinal) {
    sized_node node(header(-1.0, 0.0));
    node.area.radius = 3.0f;
    EXPECT_EQ(node.bounding_radius(), 3.0f);
    EXPECT_EQ(node.radius_calls, 0);
}

TEST(BasicNode, WritesNumbersInTheirShortestExactForm) {
    // A stream's default six digits would write 1234.57 and 0.3.
    plain_node node(header(1234.5678, 0.30000000000000004, "x"));
    std::ostringstream out;
    // With these settings the stream would print 1234.6 and 0.3, so the expected text shows that
    // its format is not used for the ranges.
    out.setf(std::ios::fixed);
    out.precision(1);
    node.write_definition(out);
    EXPECT_EQ(out.str(), "node 1234.5678 0.30000000000000004 x memcell endmemcell");
}

struct name_case {
    const char *name;
    const char *token;
};

class NodeNames : public ::testing::TestWithParam<name_case> {};

// Each name is written as a token that the reader turns back into the same name.
TEST_P(NodeNames, ReadBackAsTheSameName) {
    plain_node node(header(-1.0, 0.0, GetParam().name));
    std::ostringstream out;
    node.write_definition(out);
    EXPECT_EQ(out.str(), std::string("node -1 0 ") + GetParam().token + " memcell endmemcell");
    cParser parser(out.str(), cParser::buffer_TEXT);
    // The header reader begins at the maximum range, so the word node has to be taken first.
    ASSERT_EQ(parser.NextToken(), "node");
    const scene::node_header again = scene::read_node_header(parser);
    EXPECT_EQ(again.name, GetParam().name);
    EXPECT_EQ(again.kind, "memcell");
}

// A plain lower-case name stays bare. Upper case needs quotes because bare tokens are read
// lower-cased; blanks, tabs, semicolons and comment openers need them to stay within one token.
INSTANTIATE_TEST_SUITE_P(Cases, NodeNames,
                         ::testing::Values(name_case{"signal_a1", "signal_a1"}, name_case{"Signal", "\"Signal\""},
                                           name_case{"two words", "\"two words\""}, name_case{"a;b", "\"a;b\""},
                                           name_case{"a//b", "\"a//b\""}, name_case{"a/*b", "\"a/*b\""},
                                           name_case{"tab\there", "\"tab\there\""}));

// A name with nothing left after its quotes are dropped is written as none, so the name still
// fills its place among the header tokens.
TEST(NodeNames, AQuoteCannotBeReadInsideATokenAndIsLeftOut) {
    EXPECT_EQ(scenery_name("say\"hi\""), "\"sayhi\"");
    EXPECT_EQ(scenery_name("\"\""), "none");
    EXPECT_EQ(scenery_name(""), "none");
}

TEST(NodeHeader, ReadsFourTokensLowerCased) {
    cParser parser("node 300 5 SignalBox_A MemCell rest", cParser::buffer_TEXT);
    ASSERT_EQ(parser.NextToken(), "node");
    const scene::node_header h = scene::read_node_header(parser);
    EXPECT_EQ(h.range_max, 300.0);
    EXPECT_EQ(h.range_min, 5.0);
    EXPECT_EQ(h.name, "signalbox_a");
    EXPECT_EQ(h.kind, "memcell");
    // The reader stops after the kind and leaves the body for whoever reads that kind.
    EXPECT_EQ(parser.NextToken(), "rest");

    plain_node node(h);
    std::ostringstream out;
    node.write_definition(out);
    EXPECT_EQ(out.str(), "node 300 5 signalbox_a memcell endmemcell");
}

TEST(NodeHeader, NegativeMaximumReadsAsUnlimited) {
    cParser parser("-1 0 any track", cParser::buffer_TEXT);
    plain_node node(scene::read_node_header(parser));
    EXPECT_EQ(node.range_max_squared, largest);
}

} // namespace
