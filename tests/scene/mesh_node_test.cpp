/*
 * Checks how shape nodes are read from text or taken from a submodel, then merged and uploaded.
 * The reader takes an optional material block, a material name and vertices up to endtri, and the
 * kind decides how vertices become separate triangles of three stored vertices each. Degenerate
 * triangles are left out, with a log message only when they come from text. The material's texture
 * affects the stored coordinates and the translucency, so tests that depend on it set the material
 * up before reading.
 */
#include "scene/mesh_node.h"

#include "foundation/parser.h"
#include "model/submodel.h"
#include "scene_test_support.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace vk38::test {
namespace {

class MeshNodeTest : public SceneTest {
protected:
    // The header is passed ready-made, and only the body is parsed. The name can be changed
    // because the log messages quote it.
    scene::mesh_node read(const std::string &kind, const std::string &body, bool *complete = nullptr,
                          const std::string &name = "g1") {
        scene::node_header header;
        header.name = name;
        header.kind = kind;
        // A negative maximum stands for no far limit, which the test of the defaults relies on.
        header.range_max = -1.0;
        cParser parser(body);
        scene::mesh_node node;
        const bool whole = node.read_definition(parser, header);
        if (complete != nullptr) {
            *complete = whole;
        }
        return node;
    }
    // Reduces the vertices to their x values, which are the vertex numbers for text made by
    // vertex().
    static std::vector<double> xs(const scene::mesh_node &node) {
        std::vector<double> out;
        for (const scene_vertex &v : node.vertices) {
            out.push_back(v.position.x);
        }
        return out;
    }
};

// Vertex P<i> at x = i, y = i * i: no three of them are collinear.
std::string vertex(int i, const char *word = "end") {
    // Position, normal and texture coordinates, eight numbers in all, then the word that ends the
    // vertex. For i = 3 the position is 3 9 0.
    return std::to_string(i) + " " + std::to_string(i * i) + " 0 0 1 0 0.5 0.5 " + word + "\n";
}

std::string vertices(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The last vertex ends with endtri in place of end, which closes the list. With a count of
        // 0 the text is empty and has no closing word.
        text += vertex(i, i + 1 == count ? "endtri" : "end");
    }
    return text;
}

struct assembly_case {
    const char *kind;
    int vertex_count;
    std::vector<double> order; // x of the stored vertices = index of P
};

class MeshAssembly : public MeshNodeTest, public ::testing::WithParamInterface<assembly_case> {};

TEST_P(MeshAssembly, BuildsTrianglesInTheKindsOrder) {
    const assembly_case &c = GetParam();
    bool complete = false;
    const scene::mesh_node node = read(c.kind, "grass " + vertices(c.vertex_count), &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(xs(node), c.order);
    // The points lie on a parabola, so no triangle is degenerate and nothing should be logged.
    EXPECT_FALSE(logged("Bad"));
}

// In a strip each vertex after the second forms a triangle with the two before it, and every other
// triangle swaps those two to keep the same facing: P3 gives 2, 1, 3 and P4 gives 2, 3, 4. A fan
// keeps P0 and the previous vertex, so P3 gives 0, 2, 3.
INSTANTIATE_TEST_SUITE_P(Kinds, MeshAssembly,
                         ::testing::Values(assembly_case{"triangles", 6, {0, 1, 2, 3, 4, 5}},
                                           assembly_case{"triangle_strip", 4, {0, 1, 2, 2, 1, 3}},
                                           assembly_case{"triangle_strip", 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
                                           assembly_case{"triangle_fan", 4, {0, 1, 2, 0, 2, 3}},
                                           assembly_case{"triangle_fan", 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}}));

// The second group of three is P3, P3, P5. Two equal corners give no area, so only the first
// triangle is stored, and the message lists the positions with two decimals.
TEST_F(MeshNodeTest, DegenerateTriangleIsLoggedWithItsVerticesAndLeftOut) {
    const std::string body = "grass " + vertex(0) + vertex(1) + vertex(2) + vertex(3) + vertex(3) + vertex(5, "endtri");
    const scene::mesh_node node = read("triangles", body);
    EXPECT_EQ(xs(node), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(logged_count("Bad geometry: degenerate triangle encountered"), 1);
    EXPECT_TRUE(logged("Bad geometry: degenerate triangle encountered in node \"g1\" (vertices: 3.00, 9.00, 0.00 + "
                       "3.00, 9.00, 0.00 + 5.00, 25.00, 0.00)"));
}

// With an empty name the message goes straight from encountered to the vertices, without an empty
// pair of quotes.
TEST_F(MeshNodeTest, UnnamedDegenerateTriangleNamesNoNode) {
    read("triangles", "grass " + vertex(1) + vertex(1) + vertex(2, "endtri"), nullptr, "");
    EXPECT_TRUE(logged("Bad geometry: degenerate triangle encountered (vertices: "));
}

TEST_F(MeshNodeTest, StripKeepsItsRememberedVerticesOverADegenerateOne) {
    // P0 P1 P1 P3: the third vertex repeats P1, so its triangle is dropped and
    // (P0, P1) stay remembered; the fourth vertex has k = 3, odd: (P1, P0, P3).
    const std::string body = "grass " + vertex(0) + vertex(1) + vertex(1) + vertex(3, "endtri");
    const scene::mesh_node node = read("triangle_strip", body);
    EXPECT_EQ(xs(node), (std::vector<double>{1, 0, 3}));
    // Only the triangle P0, P1, P1 is reported. The next one is built from the remembered pair and
    // is sound.
    EXPECT_EQ(logged_count("degenerate triangle"), 1);
}

// The third vertex repeats P0, so its triangle is dropped and P1 stays the previous vertex. P3
// then gives 0, 1, 3; had the repeat been remembered, this triangle would have been degenerate as
// well.
TEST_F(MeshNodeTest, FanWithDegenerateVertexKeepsTheFanEdge) {
    const std::string body = "grass " + vertex(0) + vertex(1) + vertex(0) + vertex(3, "endtri");
    const scene::mesh_node node = read("triangle_fan", body);
    EXPECT_EQ(xs(node), (std::vector<double>{0, 1, 3}));
}

// The colours are scaled from 0 to 255 down to 0 to 1, with an alpha of 1. The shininess entry
// between them must be passed over without disturbing the colour that follows, and the name after
// endmaterial is read lower-cased.
TEST_F(MeshNodeTest, MaterialBlockSetsColoursAndNamesTheMaterial) {
    const std::string body =
        "material ambient: 255 128 0 diffuse: 0 0 255 shininess 7 specular: 255 255 255 endmaterial Rock " +
        vertices(3);
    const scene::mesh_node node = read("triangles", body);
    // The expected green is divided as a double and then narrowed, because the comparison is exact
    // and a division in float might round differently.
    EXPECT_EQ(node.ambient, glm::vec4(1.0f, static_cast<float>(128 / 255.0), 0.0f, 1.0f));
    EXPECT_NEAR(node.ambient.g, 0.50196f, 1e-5f);
    EXPECT_EQ(node.diffuse, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(node.specular, glm::vec4(1.0f));
    EXPECT_EQ(GfxRenderer.material_record(node.material).name, "rock");
    EXPECT_EQ(node.vertices.size(), 3u);
}

TEST_F(MeshNodeTest, WithoutMaterialBlockTheDefaultsStay) {
    const scene::mesh_node node = read("triangles", "grass " + vertices(3));
    EXPECT_EQ(node.diffuse, glm::vec4(0.8f, 0.8f, 0.8f, 1.0f));
    EXPECT_EQ(node.ambient, glm::vec4(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_FALSE(node.translucent);
    EXPECT_EQ(node.range_max_squared, std::numeric_limits<double>::max());
}

struct texture_case {
    const char *traits;
    const char *file;
    bool alpha;
    float u, v; // stored for a vertex read with u 1.0 and v 0.0
    // True only when the texture has an alpha channel and its name ends in @, as the rows below
    // show.
    bool translucent;
};

class MeshTexture : public MeshNodeTest, public ::testing::WithParamInterface<texture_case> {};

TEST_P(MeshTexture, TextureClampsCoordinatesAndDecidesTranslucency) {
    const texture_case &c = GetParam();
    // A 1 x 1 texture file, with an alpha channel or without.
    const std::string pixel = c.alpha ? std::string("RGBA\1\0\0\0\1\0\0\0\x10\x20\x30\x40", 16)
                                      : std::string("RGB \1\0\0\0\1\0\0\0\x10\x20\x30", 15);
    // The pixel strings are built with explicit lengths because they contain zero bytes; without a
    // length they would end at the first one.
    write_file(std::string(c.file) + ".tex", pixel);
    // The traits follow the file name after a colon and belong to this texture, not to the
    // material.
    const texture_handle texture = GfxRenderer.texture_by_name(std::string(c.file) + ":" + c.traits, true, GL_SRGB_ALPHA);
    ASSERT_NE(texture, 0);
    ASSERT_EQ(GfxRenderer.texture_record(texture).has_alpha, c.alpha);
    const material_handle material = GfxRenderer.material_by_name("fence", false);
    // The texture is put in place before the node is read, since the reader uses it to clamp the
    // coordinates and to decide the translucency.
    GfxRenderer.material_record(material).textures[0] = texture;
    // The three corners share u 1.0 and v 0.0, the two ends of the range, so a clamp on either
    // axis shows in the first vertex.
    const std::string body = "fence 0 0 0 0 1 0 1.0 0.0 end 1 0 0 0 1 0 1.0 0.0 end 0 0 1 0 1 0 1.0 0.0 endtri";
    const scene::mesh_node node = read("triangles", body);
    ASSERT_EQ(node.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(node.vertices[0].texture.x, c.u);
    EXPECT_FLOAT_EQ(node.vertices[0].texture.y, c.v);
    EXPECT_EQ(node.translucent, c.translucent);
}

// Trait s pulls u in from 1 to 0.999, and t lifts v from 0 to 0.001; without them the values stay
// as read. An alpha channel without @, or @ without an alpha channel, leaves the shape opaque.
INSTANTIATE_TEST_SUITE_P(Traits, MeshTexture,
                         ::testing::Values(texture_case{"", "fence", true, 1.0f, 0.0f, false},
                                           texture_case{"s", "fence", false, 0.999f, 0.0f, false},
                                           texture_case{"t", "fence", false, 1.0f, 0.001f, false},
                                           texture_case{"st", "fence@", true, 0.999f, 0.001f, true},
                                           texture_case{"", "fence@", false, 1.0f, 0.0f, false}));

// The input ends before a material name or vertex is reached, so the message names endmaterial and
// not endtri.
TEST_F(MeshNodeTest, EndOfInputInsideTheMaterialBlockStopsWithFileAndLine) {
    bool complete = true;
    const scene::mesh_node node = read("triangles", "material\ndiffuse: 1 2 3\n", &complete);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(node.vertices.empty());
    EXPECT_TRUE(logged("Bad scenario: shape node \"g1\" ends before \"endmaterial\""));
}

TEST_F(MeshNodeTest, CutOffShapeInAFileNamesTheFileAndLine) {
    // The second vertex stops after six of its eight numbers, so no triangle is complete and
    // endtri is never reached.
    write_file("hill.scn", "grass\n0 0 0 0 1 0 0 0 end\n1 0 0 0 1 0\n");
    scene::node_header header;
    header.name = "hill";
    header.kind = "triangles";
    cParser parser("hill.scn", cParser::buffer_FILE);
    scene::mesh_node node;
    EXPECT_FALSE(node.read_definition(parser, header));
    EXPECT_TRUE(logged("Bad scenario: shape node \"hill\" ends before \"endtri\" (file \"hill.scn\", line "));
}

TEST_F(MeshNodeTest, EndOfInputInsideTheVertexListKeepsCompleteTriangles) {
    // Two complete triangles, then one vertex and a half.
    std::string body = "grass ";
    for (int i = 0; i < 6; ++i) {
        body += vertex(i);
    }
    // P6 is whole, but P7 breaks off after four numbers. Neither completes a third triangle, so
    // six vertices remain.
    body += vertex(6) + "7 49 0 0";
    bool complete = true;
    const scene::mesh_node node = read("triangles", body, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(node.vertices.size(), 6u);
    EXPECT_TRUE(logged("ends before \"endtri\""));
}

// The word endtri stands where the first x is expected. This is a complete, empty shape and not an
// error.
TEST_F(MeshNodeTest, EmptyVertexListEndsAtEndtri) {
    bool complete = false;
    const scene::mesh_node node = read("triangles", "grass endtri node", &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(node.vertices.empty());
}

TEST_F(MeshNodeTest, MergeMovesTheCentreByVertexShareAndRecomputesTheRadius) {
    scene::mesh_node a = shape({});
    scene::mesh_node b = shape({});
    // The share is 300 to 100, so the centre moves to (300 * 0 + 100 * 40) / 400 = 10. The
    // farthest vertices, at x 40, are then 30 away.
    a.vertices.assign(300, at(0, 0, 0));
    b.vertices.assign(100, at(40, 0, 0));
    a.area.centre = glm::dvec3(0.0);
    b.area.centre = glm::dvec3(40.0, 0.0, 0.0);
    ASSERT_TRUE(a.merge(b));
    EXPECT_EQ(a.area.centre, glm::dvec3(10.0, 0.0, 0.0));
    EXPECT_EQ(a.vertices.size(), 400u);
    EXPECT_FLOAT_EQ(a.area.radius, 30.0f);
}

TEST_F(MeshNodeTest, MergeNeedsTheSameMaterialAndLighting) {
    scene::mesh_node a = shape({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    scene::mesh_node other_material = shape({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 2);
    scene::mesh_node other_light = shape({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    // Only the fourth component of one colour differs, which is enough to refuse the merge.
    other_light.specular.a = 0.5f;
    EXPECT_FALSE(a.merge(other_material));
    EXPECT_FALSE(a.merge(other_light));
    // A refused merge leaves the node as it was.
    EXPECT_EQ(a.vertices.size(), 3u);
}

TEST_F(MeshNodeTest, UploadStoresPositionsRelativeToTheOriginAndDropsTheVertices) {
    scene::mesh_node node = shape({{1000.5, 2, 3}, {1001, 2, 3}, {1000, 2, 4}});
    node.vertices[0].normal = glm::vec3(0, 1, 0);
    node.vertices[0].texture = glm::vec2(0.25f, 0.75f);
    // The origin is subtracted from each position: x 1000.5 becomes 0.5, while y and z stay the
    // same. Normals and texture coordinates are not shifted.
    node.origin = glm::dvec3(1000.0, 0.0, 0.0);
    const gfx::geometry_handle bank = GfxRenderer.new_geometry_bank();
    node.upload_geometry(bank);
    ASSERT_TRUE(node.geometry);
    EXPECT_TRUE(node.vertices.empty());
    // The memory has to be released as well; clearing the vector would empty it but keep its
    // capacity.
    EXPECT_EQ(node.vertices.capacity(), 0u);
    const gfx::vertex_array &uploaded = GfxRenderer.geometry_vertices(node.geometry);
    ASSERT_EQ(uploaded.size(), 3u);
    EXPECT_EQ(uploaded[0].position, glm::vec3(0.5f, 2.0f, 3.0f));
    EXPECT_EQ(uploaded[0].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(uploaded[0].texture, glm::vec2(0.25f, 0.75f));
}

// The first three vertices form a real triangle and the last three lie on the x axis, so only the
// first three are taken over.
TEST_F(MeshNodeTest, FromSubmodelTakesItsTrianglesAndDropsDegenerateOnesSilently) {
    gfx::vertex_array list(6);
    list[0].position = glm::vec3(0, 0, 0);
    list[1].position = glm::vec3(4, 0, 0);
    list[2].position = glm::vec3(0, 0, 4);
    list[3].position = glm::vec3(1, 0, 0); // collinear
    list[4].position = glm::vec3(2, 0, 0);
    list[5].position = glm::vec3(3, 0, 0);
    const gfx::geometry_handle bank = GfxRenderer.new_geometry_bank();
    TSubModel submodel;
    submodel.name = "hill";
    submodel.diffuse = glm::vec4(0.5f);
    // Written before the lookup below, which loads the material by this name.
    write_file("soil.mat", "selfillum: 0.5\n"); // a material without texture
    submodel.material = GfxRenderer.material_by_name("soil", false);
    submodel.geometry = GfxRenderer.add_geometry(list, bank, gfx::primitive::triangles);
    scene::mesh_node node;
    node.from_submodel(submodel);
    EXPECT_EQ(node.name, "hill");
    EXPECT_EQ(node.diffuse, glm::vec4(0.5f));
    EXPECT_EQ(node.material, submodel.material);
    EXPECT_EQ(node.range_max_squared, std::numeric_limits<double>::max());
    // A material without texture has opacity 0: the shape is translucent.
    EXPECT_TRUE(node.translucent);
    ASSERT_EQ(node.vertices.size(), 3u);
    // The mean of x over the three kept vertices, (0 + 4 + 0) / 3. The dropped ones do not count.
    EXPECT_DOUBLE_EQ(node.area.centre.x, 4.0 / 3.0);
    // The farthest corner is (4, 0, 0). From the centre (4/3, 0, 4/3) it is offset by (8/3, 0,
    // -4/3), about 2.98.
    EXPECT_FLOAT_EQ(node.area.radius, static_cast<float>(glm::length(glm::dvec3(8.0 / 3.0, 0, -4.0 / 3.0))));
    EXPECT_FALSE(logged("degenerate"));
}

// A submodel without geometry is accepted: its name is still copied, and the vertex list stays
// empty.
TEST_F(MeshNodeTest, FromSubmodelWithoutGeometryGivesNoVertices) {
    TSubModel submodel;
    submodel.name = "empty";
    scene::mesh_node node;
    node.from_submodel(submodel);
    EXPECT_TRUE(node.vertices.empty());
    EXPECT_EQ(node.name, "empty");
}

} // namespace
} // namespace vk38::test
