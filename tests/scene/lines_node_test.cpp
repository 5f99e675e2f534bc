/*
 * Checks how line nodes are read from text, turned into vertex pairs, merged and uploaded. The
 * reader takes a colour, a width and then points up to endline, and the kind decides how points
 * become pairs, with two stored vertices for each line. Input that stops early makes the reader
 * return false, but the node keeps the lines that were complete. The tests give each point its own
 * x, so a list of x values shows which points were stored and in what order.
 */
#include "scene/lines_node.h"

#include "foundation/parser.h"
#include "scene_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace vk38::test {
namespace {

class LinesNodeTest : public SceneTest {
protected:
    // Parses the body alone, since the header is passed ready-made. The node comes back even when
    // reading failed, and complete tells the two outcomes apart.
    scene::lines_node read(const std::string &kind, const std::string &body, bool *complete = nullptr) {
        scene::node_header header;
        header.name = "wire1";
        header.kind = kind;
        header.range_max = 500.0;
        header.range_min = 10.0;
        cParser parser(body);
        scene::lines_node node;
        const bool whole = node.read_definition(parser, header);
        if (complete != nullptr) {
            *complete = whole;
        }
        return node;
    }
    // Reduces the vertices to their x values, which are the point numbers for text made by
    // points().
    static std::vector<double> xs(const scene::lines_node &node) {
        std::vector<double> out;
        for (const scene_vertex &v : node.vertices) {
            out.push_back(v.position.x);
        }
        return out;
    }
};

// Points P<i> with x = i; the lenient conversion of x also reads "2m" as 2.
std::string points(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i) + " 1 2\n";
    }
    // The closing word is added for a count of 0 too, so the text is complete for any count.
    return text + "endline";
}

struct pairing_case {
    const char *kind;
    int count;
    // Expected x values, to be read in pairs: 0, 1, 1, 2 is a line from P0 to P1 and one from P1
    // to P2.
    std::vector<double> order;
    bool odd; // the odd-count message is logged
};

class LinesPairing : public LinesNodeTest, public ::testing::WithParamInterface<pairing_case> {};

TEST_P(LinesPairing, PairsVerticesByKind) {
    const pairing_case &c = GetParam();
    bool complete = false;
    const scene::lines_node node = read(c.kind, "255 128 0 2 " + points(c.count), &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(xs(node), c.order);
    // Parsed from a string, so the file name in the message is empty. The check works both ways:
    // the message must be absent for the other cases.
    EXPECT_EQ(logged("Lines node specified odd number of vertices, defined in file \"\" (line "), c.odd);
}

// Five points of separate lines lose the last one. A strip repeats each inner point, and a loop
// adds a line from the last point to the first, except with two points, where it would only
// retrace the line.
INSTANTIATE_TEST_SUITE_P(Kinds, LinesPairing,
                         ::testing::Values(pairing_case{"lines", 4, {0, 1, 2, 3}, false},
                                           pairing_case{"lines", 5, {0, 1, 2, 3}, true},
                                           pairing_case{"line_strip", 3, {0, 1, 1, 2}, false},
                                           pairing_case{"line_strip", 1, {}, false},
                                           pairing_case{"line_loop", 3, {0, 1, 1, 2, 2, 0}, false},
                                           pairing_case{"line_loop", 2, {0, 1}, false}));

TEST_F(LinesNodeTest, ReadsColourWidthRangesAndPositions) {
    // The width of 45 is stored as 30, and a green of 128 becomes 128 / 255, about 0.502.
    const scene::lines_node node = read("lines", "255 128 0 45 2m 3 4 5 6 7 endline");
    EXPECT_EQ(node.name, "wire1");
    EXPECT_FLOAT_EQ(node.diffuse.r, 1.0f);
    EXPECT_NEAR(node.diffuse.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(node.diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(node.diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(node.line_width, 30.0f);
    EXPECT_EQ(node.range_max_squared, 250000.0);
    EXPECT_EQ(node.range_min_squared, 100.0);
    ASSERT_EQ(node.vertices.size(), 2u);
    EXPECT_EQ(node.vertices[0].position, glm::dvec3(2, 3, 4));
    EXPECT_EQ(node.vertices[1].position, glm::dvec3(5, 6, 7));
}

TEST_F(LinesNodeTest, OddCountMessageNamesTheFileAndTheLineBefore) {
    write_file("wires.scn", "0 0 0 1\n0 0 0\n1 1 1\n2 2 2\nendline\n");
    scene::node_header header;
    header.kind = "lines";
    cParser parser("wires.scn", cParser::buffer_FILE);
    scene::lines_node node;
    EXPECT_TRUE(node.read_definition(parser, header));
    EXPECT_EQ(node.vertices.size(), 2u);
    // The message gives the line before the one the parser stands on once the node is read.
    const int line = parser.CurrentLineNumber() - 1;
    EXPECT_TRUE(logged("Lines node specified odd number of vertices, defined in file \"wires.scn\" (line " +
                       std::to_string(line) + ")"));
}

// After the colour and the width come two full points and then 2 1, which lacks its z. That point
// is dropped, leaving one line from x 0 to x 1.
TEST_F(LinesNodeTest, EndOfInputBeforeEndlineKeepsCompleteLines) {
    bool complete = true;
    const scene::lines_node node = read("line_strip", "0 0 0 1 0 1 2 1 1 2 2 1", &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(xs(node), (std::vector<double>{0, 1}));
    EXPECT_TRUE(logged("Bad scenario: lines node \"wire1\" ends before \"endline\""));
    // Text from a string has no file, so the message carries no location.
    EXPECT_FALSE(logged("(file"));
}

// The three points are whole, but without endline the closing pair 2, 0 is not added.
TEST_F(LinesNodeTest, LoopCutOffByTheEndIsNotClosed) {
    bool complete = true;
    const scene::lines_node node = read("line_loop", "0 0 0 1 0 0 0 1 0 0 2 0 0", &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(xs(node), (std::vector<double>{0, 1, 1, 2}));
}

TEST_F(LinesNodeTest, EmptyListEndsAtEndline) {
    bool complete = false;
    const scene::lines_node node = read("lines", "0 0 0 1 endline node", &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(node.vertices.empty());
}

TEST_F(LinesNodeTest, MergeNeedsTheSameWidthAndLighting) {
    scene::lines_node a = read("lines", "255 0 0 1 " + points(2));
    scene::lines_node b = read("lines", "255 0 0 1 " + points(2));
    scene::lines_node wider = read("lines", "255 0 0 1 " + points(2));
    wider.line_width = 2.0f;
    // With equal centres the merged centre stays put. The vertices lie at x 0 and 1 with the same
    // y and z, so the farthest is 0.5 away.
    a.area.centre = glm::dvec3(0.5, 1, 2);
    b.area.centre = glm::dvec3(0.5, 1, 2);
    EXPECT_FALSE(a.merge(wider));
    ASSERT_TRUE(a.merge(b));
    EXPECT_EQ(a.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(a.area.radius, 0.5f);
}

// Positions are stored relative to the origin: (1, 1, 2) less (0, 1, 0) gives (1, 0, 2). The
// node's own vertices are gone after the upload.
TEST_F(LinesNodeTest, UploadMakesOneLineChunk) {
    scene::lines_node node = read("lines", "255 0 0 1 " + points(2));
    node.origin = glm::dvec3(0.0, 1.0, 0.0);
    node.upload_geometry(GfxRenderer.new_geometry_bank());
    EXPECT_TRUE(node.vertices.empty());
    const gfx::vertex_array &uploaded = GfxRenderer.geometry_vertices(node.geometry);
    ASSERT_EQ(uploaded.size(), 2u);
    EXPECT_EQ(uploaded[1].position, glm::vec3(1.0f, 0.0f, 2.0f));
}

} // namespace
} // namespace vk38::test
