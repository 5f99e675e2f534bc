#include "render/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

gfx::bank_vertex vertex(float x, float z, float u, float v) {
    gfx::bank_vertex out;
    out.position = glm::vec3(x, 0.0f, z);
    out.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    out.texture = glm::vec2(u, v);
    return out;
}

// A flat strip in the x-z plane whose texture u runs along +x.
gfx::vertex_array flat_strip() {
    return {vertex(0, 0, 0, 0), vertex(0, 1, 0, 1), vertex(1, 0, 1, 0), vertex(1, 1, 1, 1)};
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { renderer.reset(); }
    scene_renderer renderer;
};

TEST(BankVertex, WritesEightLittleEndianFloatsAndReadsThemBack) {
    gfx::bank_vertex in;
    in.position = glm::vec3(1.0f, -2.5f, 3.0f);
    in.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    in.texture = glm::vec2(0.25f, 0.75f);
    in.tangent = glm::vec4(9.0f);
    std::stringstream stream;
    in.write(stream);
    const std::string bytes = stream.str();
    ASSERT_EQ(bytes.size(), 32u);
    // 1.0f is 0x3F800000, stored lowest byte first.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x80\x3f", 4));

    gfx::bank_vertex out;
    out.read(stream);
    EXPECT_EQ(out.position, in.position);
    EXPECT_EQ(out.normal, in.normal);
    EXPECT_EQ(out.texture, in.texture);
    EXPECT_EQ(out.tangent, glm::vec4(0.0f));
}

TEST_F(Renderer, ChunksKeepTheirVerticesPerBank) {
    const gfx::geometrybank_handle first = renderer.new_geometry_bank();
    const gfx::geometrybank_handle second = renderer.new_geometry_bank();
    EXPECT_TRUE(first);
    EXPECT_NE(first, second);
    const gfx::geometry_handle a = renderer.add_geometry(flat_strip(), first, gfx::primitive::triangle_strip);
    const gfx::geometry_handle b = renderer.add_geometry({vertex(5, 5, 0, 0)}, second, gfx::primitive::lines);
    EXPECT_TRUE(a);
    EXPECT_NE(a, b);
    EXPECT_EQ(renderer.geometry_vertices(a).size(), 4u);
    ASSERT_EQ(renderer.geometry_vertices(b).size(), 1u);
    EXPECT_EQ(renderer.geometry_vertices(b)[0].position.x, 5.0f);
}

TEST_F(Renderer, UnknownHandlesGiveNothing) {
    EXPECT_FALSE(renderer.add_geometry(flat_strip(), gfx::geometrybank_handle{}, gfx::primitive::triangles));
    EXPECT_FALSE(renderer.add_geometry(flat_strip(), gfx::geometrybank_handle{7}, gfx::primitive::triangles));
    EXPECT_TRUE(renderer.geometry_vertices(gfx::geometry_handle{}).empty());
    EXPECT_TRUE(renderer.geometry_vertices(gfx::geometry_handle{3, 1}).empty());
    renderer.overwrite_geometry(flat_strip(), gfx::geometry_handle{3, 1}, gfx::primitive::triangle_strip, 0);
}

struct tangent_case {
    int type;
    bool expect_tangents;
};

class Tangents : public Renderer, public ::testing::WithParamInterface<tangent_case> {};

TEST_P(Tangents, AreComputedForSurfacesOnly) {
    const gfx::geometry_handle chunk =
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), GetParam().type);
    for (const gfx::bank_vertex &v : renderer.geometry_vertices(chunk)) {
        if (GetParam().expect_tangents) {
            // u grows along +x, so the tangent is +x.
            EXPECT_NEAR(v.tangent.x, 1.0f, 1e-6f);
            EXPECT_NEAR(v.tangent.y, 0.0f, 1e-6f);
            EXPECT_NEAR(v.tangent.z, 0.0f, 1e-6f);
            EXPECT_EQ(std::abs(v.tangent.w), 1.0f);
        } else {
            EXPECT_EQ(v.tangent, glm::vec4(0.0f));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, Tangents,
                         ::testing::Values(tangent_case{gfx::primitive::lines, false},
                                           tangent_case{gfx::primitive::triangle_strip, true},
                                           tangent_case{gfx::primitive::triangle_fan, true}));

TEST_F(Renderer, TangentsAlreadyGivenAreKept) {
    gfx::vertex_array vertices = flat_strip();
    vertices[0].tangent = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    const gfx::geometry_handle chunk =
        renderer.add_geometry(vertices, renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    EXPECT_EQ(renderer.geometry_vertices(chunk)[0].tangent, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(renderer.geometry_vertices(chunk)[1].tangent, glm::vec4(0.0f));
}

TEST_F(Renderer, OverwriteReplacesFromTheFirstVertexAndResizes) {
    const gfx::geometry_handle chunk =
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    gfx::vertex_array shorter{vertex(7, 0, 0, 0), vertex(7, 1, 0, 1), vertex(8, 0, 1, 0)};
    renderer.overwrite_geometry(shorter, chunk, gfx::primitive::triangle_strip, 0);
    const gfx::vertex_array &now = renderer.geometry_vertices(chunk);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].position.x, 7.0f);
    EXPECT_NE(now[0].tangent, glm::vec4(0.0f));

    renderer.overwrite_geometry(flat_strip(), chunk, gfx::primitive::triangle_strip, 2);
    ASSERT_EQ(renderer.geometry_vertices(chunk).size(), 6u);
    EXPECT_EQ(renderer.geometry_vertices(chunk)[1].position.x, 7.0f);
    EXPECT_EQ(renderer.geometry_vertices(chunk)[2].position.x, 0.0f);
}

TEST(GeometryBank, ChunkIndicesAreOneBased) {
    gfx::geometry_bank bank;
    const std::uint32_t chunk = bank.append(flat_strip(), gfx::primitive::triangle_strip);
    EXPECT_EQ(chunk, 1u);
    ASSERT_NE(bank.chunk(chunk), nullptr);
    EXPECT_TRUE(bank.chunk(chunk)->needs_upload);
    EXPECT_EQ(bank.chunk(0), nullptr);
    EXPECT_EQ(bank.chunk(chunk + 1), nullptr);
    bank.replace(flat_strip(), 5, gfx::primitive::triangle_strip, 0);
    EXPECT_EQ(bank.chunk_count(), 1u);
}

TEST_F(Renderer, MaterialsAreCreatedOnceByName) {
    const material_handle rails = renderer.material_by_name("rail_screw_used1", true);
    EXPECT_NE(rails, 0);
    EXPECT_EQ(renderer.material_by_name("rail_screw_used1", true), rails);
    EXPECT_NE(renderer.material_by_name("tpbps-new2", true), rails);
    EXPECT_EQ(renderer.material_record(rails).name, "rail_screw_used1");
    EXPECT_EQ(renderer.material_record(rails).texture1, 0);
    EXPECT_LT(renderer.material_record(rails).texture_length, 0.0f);
    EXPECT_EQ(renderer.material_by_name("", true), 0);
}

TEST_F(Renderer, NullHandlesGiveNullRecords) {
    EXPECT_TRUE(renderer.material_record(0).name.empty());
    EXPECT_TRUE(renderer.material_record(42).name.empty());
    EXPECT_TRUE(renderer.texture_record(0).name.empty());
    EXPECT_EQ(renderer.texture_record(-3).width, 0);
}

TEST_F(Renderer, WritesThroughUnknownHandlesNeverReachTheNullRecords) {
    renderer.material_record(0).texture_length = 4.0f;
    renderer.material_record(42).name = "stray";
    renderer.texture_record(3).width = 512;
    renderer.texture_record(0).has_alpha = true;
    for (const material_handle handle : {0, 42, 7}) {
        EXPECT_TRUE(renderer.material_record(handle).name.empty()) << handle;
        EXPECT_LT(renderer.material_record(handle).texture_length, 0.0f) << handle;
    }
    for (const texture_handle handle : {0, 3, 9}) {
        EXPECT_EQ(renderer.texture_record(handle).width, 0) << handle;
        EXPECT_FALSE(renderer.texture_record(handle).has_alpha) << handle;
    }
    const scene_renderer &reader = renderer;
    EXPECT_TRUE(reader.material_record(42).name.empty());
    EXPECT_EQ(reader.texture_record(3).width, 0);
    // A real material still keeps what is written into it.
    const material_handle rails = renderer.material_by_name("rails", true);
    renderer.material_record(rails).texture_length = 2.5f;
    EXPECT_EQ(reader.material_record(rails).texture_length, 2.5f);
}

TEST_F(Renderer, RegisteredTexturesGetTheirOwnHandles) {
    texture_object asphalt;
    asphalt.name = "asphalt";
    asphalt.width = 512;
    asphalt.height = 256;
    const texture_handle first = renderer.register_texture(asphalt);
    texture_object kerb;
    kerb.name = "kerb";
    kerb.has_alpha = true;
    const texture_handle second = renderer.register_texture(kerb);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(renderer.texture_record(first).name, "asphalt");
    EXPECT_EQ(renderer.texture_record(first).height, 256);
    EXPECT_TRUE(renderer.texture_record(second).has_alpha);
    EXPECT_TRUE(renderer.texture_record(3).name.empty());
    renderer.texture_record(second).width = 64;
    EXPECT_EQ(renderer.texture_record(second).width, 64);
    renderer.reset();
    EXPECT_TRUE(renderer.texture_record(first).name.empty());
    EXPECT_EQ(renderer.register_texture(kerb), 1);
}

TEST(MaterialDef, EffectiveOpacity) {
    material_def material;
    EXPECT_EQ(material.effective_opacity(), 0.0f);
    material.opacity = 1.0f;
    EXPECT_EQ(material.effective_opacity(), 1.0f);
}

} // namespace
