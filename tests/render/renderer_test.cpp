/*
 * Checks the parts of the renderer that work on the CPU alone: vertex storage, tangents, and the
 * look-up of materials and textures. No window is opened and initialize is not called. Geometry
 * goes into numbered banks and comes back as a handle of bank and chunk, both counted from 1, with
 * 0 for nothing. The same handle later serves to read, overwrite or append, and a handle that
 * matches nothing must give an empty result and change nothing. The lower tests drive the bank and
 * the registry directly, and the last ones the records behind material and texture handles.
 */
#include "render/renderer.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include <sstream>

namespace {

// Places a point on the ground plane with its normal straight up. The tangent is left alone, so it
// stays zero and a later calculation still has it to fill in.
gfx::bank_vertex vertex(float x, float z, float u, float v) {
    gfx::bank_vertex out;
    out.position = glm::vec3(x, 0.0f, z);
    out.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    out.texture = glm::vec2(u, v);
    return out;
}

// A flat strip in the x-z plane whose texture u runs along +x.
gfx::vertex_array flat_strip() {
    // Listed in strip order, so the triangles are points 0, 1, 2 and 1, 2, 3. u equals x and v
    // equals z, which makes the expected tangents easy to work out by hand.
    return {vertex(0, 0, 0, 0), vertex(0, 1, 0, 1), vertex(1, 0, 1, 0), vertex(1, 1, 1, 1)};
}

class Renderer : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The files have to exist before a test asks for a material by one of these names, because
        // the material is built from the texture when no material file is found.
        write_textures({"rail_screw_used1", "tpbps-new2", "rails"});
        renderer.reset();
    }
    scene_renderer renderer;
};

TEST(BankVertex, WritesEightLittleEndianFloatsAndReadsThemBack) {
    gfx::bank_vertex in;
    in.position = glm::vec3(1.0f, -2.5f, 3.0f);
    in.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    in.texture = glm::vec2(0.25f, 0.75f);
    // Set to a value that would stand out, to show that the tangent is not part of the stored
    // form.
    in.tangent = glm::vec4(9.0f);
    std::stringstream stream;
    in.write(stream);
    const std::string bytes = stream.str();
    // Three floats of position, three of normal and two of texture make 8 x 4 = 32 bytes. A stored
    // tangent would make it 48.
    ASSERT_EQ(bytes.size(), 32u);
    // 1.0f is 0x3F800000, stored lowest byte first.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x80\x3f", 4));

    gfx::bank_vertex out;
    // The stream keeps separate read and write positions, so reading starts at the first byte
    // written. The tangent stays zero and has to be calculated after loading.
    out.read(stream);
    EXPECT_EQ(out.position, in.position);
    EXPECT_EQ(out.normal, in.normal);
    EXPECT_EQ(out.texture, in.texture);
    EXPECT_EQ(out.tangent, glm::vec4(0.0f));
}

TEST_F(Renderer, ChunksKeepTheirVerticesPerBank) {
    const gfx::geometry_handle first = renderer.new_geometry_bank();
    const gfx::geometry_handle second = renderer.new_geometry_bank();
    // The handle counts as true although its chunk is 0: a bank on its own is already a valid
    // place to add geometry.
    EXPECT_TRUE(first);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.chunk, 0u) << "a bank handle is the first half of a geometry handle";
    const gfx::geometry_handle a = renderer.add_geometry(flat_strip(), first, gfx::primitive::triangle_strip);
    const gfx::geometry_handle b = renderer.add_geometry({vertex(5, 5, 0, 0)}, second, gfx::primitive::lines);
    // Each bank counts its own chunks, so the first chunk in either bank gets number 1.
    EXPECT_EQ(a, (gfx::geometry_handle{first.bank, 1}));
    EXPECT_EQ(b, (gfx::geometry_handle{second.bank, 1}));
    EXPECT_EQ(renderer.geometry_vertices(a).size(), 4u);
    ASSERT_EQ(renderer.geometry_vertices(b).size(), 1u);
    EXPECT_EQ(renderer.geometry_vertices(b)[0].position.x, 5.0f);
}

TEST_F(Renderer, AnEmptyListIsTheNullChunkAndAddsNothing) {
    const gfx::geometry_handle bank = renderer.new_geometry_bank();
    // The result is the fully null handle, not the bank with chunk 0, so it cannot be mistaken for
    // a bank handle.
    EXPECT_EQ(renderer.add_geometry({}, bank, gfx::primitive::triangle_strip), gfx::geometry_handle{});
    EXPECT_FALSE(renderer.add_geometry({}, bank, gfx::primitive::triangle_strip));
    // The next real chunk is still the bank's first.
    EXPECT_EQ(renderer.add_geometry(flat_strip(), bank, gfx::primitive::triangle_strip),
              (gfx::geometry_handle{bank.bank, 1}));
}

TEST_F(Renderer, UnknownHandlesGiveNothing) {
    // Two ways to miss: the null handle, and bank 7, which was not created. Both return a false
    // handle and store nothing.
    EXPECT_FALSE(renderer.add_geometry(flat_strip(), gfx::geometry_handle{}, gfx::primitive::triangles));
    EXPECT_FALSE(renderer.add_geometry(flat_strip(), gfx::geometry_handle{7, 0}, gfx::primitive::triangles));
    EXPECT_TRUE(renderer.geometry_vertices(gfx::geometry_handle{}).empty());
    EXPECT_TRUE(renderer.geometry_vertices(gfx::geometry_handle{3, 1}).empty());
    // Overwriting through an unknown handle has to return quietly; no chunk or bank is created to
    // receive the list.
    renderer.overwrite_geometry(flat_strip(), gfx::geometry_handle{3, 1}, 0, gfx::primitive::triangle_strip);
    const gfx::geometry_handle bank = renderer.new_geometry_bank();
    // Here the bank exists but has no chunk yet, so chunk 1 is as unknown as a missing bank.
    EXPECT_TRUE(renderer.geometry_vertices(gfx::geometry_handle{bank.bank, 1}).empty());
    // Writes through an unknown handle reach nothing a later look-up sees.
    renderer.geometry_vertices(gfx::geometry_handle{3, 1}).push_back(vertex(1, 1, 0, 0));
    EXPECT_TRUE(renderer.geometry_vertices(gfx::geometry_handle{3, 1}).empty());
    const scene_renderer &reader = renderer;
    EXPECT_TRUE(reader.geometry_vertices(gfx::geometry_handle{3, 1}).empty());
}

TEST_F(Renderer, VerticesStayValidWhileChunksAndBanksAreAdded) {
    const gfx::geometry_handle bank = renderer.new_geometry_bank();
    const gfx::geometry_handle first = renderer.add_geometry(flat_strip(), bank, gfx::primitive::triangle_strip);
    // Callers may hold this reference for long, so a chunk's address must not move when storage
    // grows.
    const gfx::vertex_array &kept = std::as_const(renderer).geometry_vertices(first);
    // Adds 100 chunks to the same bank and 100 further banks, enough to force a plain growing
    // array to reallocate at either level.
    for (int i = 0; i < 100; ++i) {
        renderer.add_geometry(flat_strip(), bank, gfx::primitive::triangle_strip);
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    }
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[2].position.x, 1.0f);
    // Compares addresses, not contents: the const and the non-const look-up must both lead to the
    // one stored list.
    EXPECT_EQ(&kept, &renderer.geometry_vertices(first));
}

TEST_F(Renderer, ChunkVerticesAreReadAndWrittenThroughTheHandle) {
    const gfx::geometry_handle chunk =
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), gfx::primitive::lines);
    // The non-const look-up gives the chunk's own list, so a change made through it is seen by the
    // const look-up that follows.
    renderer.geometry_vertices(chunk)[1].position.y = 2.5f;
    EXPECT_EQ(std::as_const(renderer).geometry_vertices(chunk)[1].position.y, 2.5f);
}

struct tangent_case {
    int type;
    bool expect_tangents;
};

class Tangents : public Renderer, public ::testing::WithParamInterface<tangent_case> {};

TEST_P(Tangents, AreComputedForSurfacesOnly) {
    const gfx::geometry_handle chunk =
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), GetParam().type);
    // A line has no surface to take a direction from, so its tangents stay zero.
    for (const gfx::bank_vertex &v : renderer.geometry_vertices(chunk)) {
        if (GetParam().expect_tangents) {
            // u grows along +x, so the tangent is +x.
            EXPECT_NEAR(v.tangent.x, 1.0f, 1e-6f);
            EXPECT_NEAR(v.tangent.y, 0.0f, 1e-6f);
            EXPECT_NEAR(v.tangent.z, 0.0f, 1e-6f);
            // w carries the handedness as +1 or -1. Zero would mean that no tangent was
            // calculated.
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

TEST(CalculateTangents, HandednessFollowsTheDirectionOfV) {
    // Normal +y and tangent +x: n x t is -z. With v growing along +z the
    // bitangent points against it (w = -1); with v falling along +z, with it.
    for (const float v_step : {1.0f, -1.0f}) {
        // A fresh strip for each direction: tangents left from the first round would make the
        // second calculation do nothing.
        gfx::vertex_array strip = flat_strip();
        for (gfx::bank_vertex &vertex : strip) {
            // With a step of 1 the far edge at z = 1 has v = 1, and with -1 it has v = -1. u is
            // unchanged, so the tangent stays +x and just w may flip.
            vertex.texture.y = vertex.position.z * v_step;
        }
        gfx::calculate_tangents(strip, gfx::primitive::triangle_strip);
        for (const gfx::bank_vertex &vertex : strip) {
            EXPECT_NEAR(vertex.tangent.x, 1.0f, 1e-6f);
            EXPECT_EQ(vertex.tangent.w, v_step > 0.0f ? -1.0f : 1.0f) << v_step;
        }
    }
}

TEST(CalculateTangents, FanAndStripTrianglesAsWound) {
    // Five points on a unit circle with the texture laid on flat, as a fan.
    gfx::vertex_array fan;
    // Five points make three triangles, 0-1-2, 0-2-3 and 0-3-4, so each point belongs to at least
    // one. u and v are x and z halved and shifted by 0.5, so every triangle gives the same
    // tangent, +x with w = -1.
    for (int i = 0; i < 5; ++i) {
        const float a = 0.4f * static_cast<float>(i);
        fan.push_back(vertex(std::cos(a), std::sin(a), std::cos(a) * 0.5f + 0.5f, std::sin(a) * 0.5f + 0.5f));
    }
    gfx::calculate_tangents(fan, gfx::primitive::triangle_fan);
    for (const gfx::bank_vertex &v : fan) {
        EXPECT_NEAR(v.tangent.x, 1.0f, 1e-5f);
        EXPECT_EQ(v.tangent.w, -1.0f);
    }
    // Calculating again changes nothing: w is already set.
    const gfx::vertex_array once = fan;
    // Spoils one texture coordinate, so that a calculation that did run again would give other
    // tangents and be noticed.
    fan[2].texture = glm::vec2(9.0f);
    gfx::calculate_tangents(fan, gfx::primitive::triangle_fan);
    EXPECT_EQ(fan[2].tangent, once[2].tangent);
}

TEST_F(Renderer, TangentsAlreadyGivenAreKept) {
    gfx::vertex_array vertices = flat_strip();
    // One vertex arrives with its tangent set and the others with zero.
    vertices[0].tangent = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    const gfx::geometry_handle chunk =
        renderer.add_geometry(vertices, renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    EXPECT_EQ(renderer.geometry_vertices(chunk)[0].tangent, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    // The given tangent stops the calculation for the whole list, not just for its own vertex, so
    // vertex 1 keeps zero. Lists should therefore come with all tangents or with none.
    EXPECT_EQ(renderer.geometry_vertices(chunk)[1].tangent, glm::vec4(0.0f));
}

TEST_F(Renderer, OverwriteReplacesFromTheFirstVertexAndResizes) {
    const gfx::geometry_handle chunk =
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    const gfx::vertex_array shorter{vertex(7, 0, 0, 0), vertex(7, 1, 0, 1), vertex(8, 0, 1, 0)};
    // The offset says how many old vertices stay in front, and the chunk ends where the new list
    // ends. Offset 0 with 3 vertices shrinks the chunk from 4 to 3.
    renderer.overwrite_geometry(shorter, chunk, 0, gfx::primitive::triangle_strip);
    const gfx::vertex_array &now = renderer.geometry_vertices(chunk);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].position.x, 7.0f);
    EXPECT_NE(now[0].tangent, glm::vec4(0.0f));

    // Keeps vertices 0 and 1, drops the old third one and writes four from there, so the size
    // becomes 2 + 4 = 6. The reference taken above still shows the chunk.
    renderer.overwrite_geometry(flat_strip(), chunk, 2, gfx::primitive::triangle_strip);
    ASSERT_EQ(now.size(), 6u);
    EXPECT_EQ(now[1].position.x, 7.0f);
    EXPECT_EQ(now[2].position.x, 0.0f);
    // The kept vertices already have tangents, which must not stop the calculation for the new
    // ones.
    EXPECT_NEAR(now[2].tangent.x, 1.0f, 1e-6f) << "the written part gets its tangents";
}

TEST_F(Renderer, OverwriteOfTheSameSizeMovesTheListIn) {
    const gfx::geometry_handle chunk =
        renderer.add_geometry(flat_strip(), renderer.new_geometry_bank(), gfx::primitive::triangle_strip);
    gfx::vertex_array replacement = flat_strip();
    // Noted before the move, as the list's contents cannot be relied on afterwards.
    const gfx::bank_vertex *storage = replacement.data();
    renderer.overwrite_geometry(std::move(replacement), chunk, 0, gfx::primitive::triangle_strip);
    // The chunk now owns the very memory of the list passed in, so no vertex was copied.
    EXPECT_EQ(renderer.geometry_vertices(chunk).data(), storage);
    // A list passed by reference is copied into the chunk's own storage.
    const gfx::bank_vertex *own = renderer.geometry_vertices(chunk).data();
    const gfx::vertex_array copied = flat_strip();
    renderer.overwrite_geometry(copied, chunk, 0, gfx::primitive::triangle_strip);
    // The size is the same, so the vertices fit into the memory the chunk has and its address
    // stays.
    EXPECT_EQ(renderer.geometry_vertices(chunk).data(), own);
}

// Our own stand-in for the GL bank: it records the notifications the chunk store sends.
class recording_bank : public gfx::geometry_bank {
public:
    // Drawing does nothing here, so the storage rules can be tested without GL.
    void draw_range(std::span<const gfx::geometry_handle>) override {}
    void draw_chunk(gfx::geometry_handle) override {}
    void release_buffer() override {}
    std::vector<std::uint32_t> created;
    std::vector<std::uint32_t> replaced;

protected:
    // Called by the base class from create and replace. Noting just the chunk number is enough to
    // check both the order and the count of the announcements.
    void on_chunk_created(gfx::geometry_handle handle) override { created.push_back(handle.chunk); }
    void on_chunk_replaced(gfx::geometry_handle handle) override { replaced.push_back(handle.chunk); }
};

TEST(GeometryBank, ChunksAreCountedFromOneAndAnnounced) {
    recording_bank bank;
    // An empty list returns 0, uses up no number and announces nothing, so the next chunk is still
    // number 1.
    EXPECT_EQ(bank.create({}, gfx::primitive::triangle_strip), 0u);
    EXPECT_TRUE(bank.created.empty());
    EXPECT_EQ(bank.create(flat_strip(), gfx::primitive::triangle_strip), 1u);
    EXPECT_EQ(bank.create(flat_strip(), gfx::primitive::lines), 2u);
    EXPECT_EQ(bank.created, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(bank.chunk_count(), 2u);
    // The bank number 9 is arbitrary. A bank looks at the chunk half of a handle alone, since
    // choosing the bank is the registry's task.
    EXPECT_EQ(bank.chunk(gfx::geometry_handle{9, 0}), nullptr);
    ASSERT_NE(bank.chunk(gfx::geometry_handle{9, 2}), nullptr);
    EXPECT_EQ(bank.chunk(gfx::geometry_handle{9, 2})->type, gfx::primitive::lines);
    EXPECT_EQ(bank.chunk(gfx::geometry_handle{9, 3}), nullptr);
}

TEST(GeometryBank, EveryReplaceAsksForAnUploadOfThatChunk) {
    recording_bank bank;
    bank.create(flat_strip(), gfx::primitive::triangle_strip);
    bank.create(flat_strip(), gfx::primitive::triangle_strip);
    // Chunk 2 is the target throughout, so that chunk 1 can show that its neighbour's changes
    // leave it alone.
    const gfx::geometry_handle second{1, 2};
    EXPECT_TRUE(bank.replace(flat_strip(), second, 0));            // same size, copied
    EXPECT_TRUE(bank.replace(gfx::vertex_array(flat_strip()), second, 0)); // same size, moved in
    EXPECT_TRUE(bank.replace(flat_strip(), second, 3));            // grows
    EXPECT_EQ(bank.replaced, (std::vector<std::uint32_t>{2, 2, 2}));
    // The last replace kept 3 vertices and wrote 4, so 7 remain.
    EXPECT_EQ(bank.chunk(second)->vertices.size(), 7u);
    EXPECT_EQ(bank.chunk(gfx::geometry_handle{1, 1})->vertices.size(), 4u);
    // Chunk 0 and chunks past the end change nothing and announce nothing.
    EXPECT_FALSE(bank.replace(flat_strip(), gfx::geometry_handle{1, 0}, 0));
    EXPECT_FALSE(bank.replace(flat_strip(), gfx::geometry_handle{1, 3}, 0));
    // Still the three announcements from above; a refused replace must not ask for an upload.
    EXPECT_EQ(bank.replaced.size(), 3u);
}

TEST(GeometryBankRegistry, AppendAddsAtTheEndOfTheChunk) {
    gfx::geometry_bank_registry registry;
    const gfx::geometry_handle bank = registry.create_bank();
    const gfx::geometry_handle chunk = registry.create_chunk(flat_strip(), bank, gfx::primitive::lines);
    // Appending to 4 vertices puts the new one at index 4. A missing chunk and a missing bank are
    // both refused with false.
    EXPECT_TRUE(registry.append({vertex(9, 9, 0, 0)}, chunk));
    ASSERT_EQ(registry.chunk(chunk)->vertices.size(), 5u);
    EXPECT_EQ(registry.chunk(chunk)->vertices[4].position.x, 9.0f);
    EXPECT_FALSE(registry.append({vertex(9, 9, 0, 0)}, gfx::geometry_handle{bank.bank, 2}));
    EXPECT_FALSE(registry.append({vertex(9, 9, 0, 0)}, gfx::geometry_handle{5, 1}));
    EXPECT_EQ(registry.create_chunk({}, bank, gfx::primitive::lines), gfx::geometry_handle{});
}

TEST(GeometryBankRegistry, TheBufferRecordsFollowTheChunks) {
    gfx::geometry_bank_registry registry;
    const gfx::geometry_handle bank = registry.create_bank();
    const gfx::geometry_handle chunk = registry.create_chunk(flat_strip(), bank, gfx::primitive::triangles);
    // The registry hands out the base type. The cast shows that the banks it creates are the ones
    // backed by a GL buffer, and gives access to their records.
    const auto *vbo = dynamic_cast<const gfx::opengl_vbogeometrybank *>(registry.bank(bank));
    ASSERT_NE(vbo, nullptr);
    ASSERT_NE(vbo->record(chunk), nullptr);
    // The record is there as soon as the chunk is, marked as not uploaded, so that a later draw
    // knows it has work to do. Creating geometry therefore needs no GL context.
    EXPECT_FALSE(vbo->record(chunk)->uploaded);
    EXPECT_EQ(vbo->record(gfx::geometry_handle{bank.bank, 2}), nullptr);
    EXPECT_EQ(vbo->buffer_name(), 0u) << "no GL buffer without a draw";
}

TEST_F(Renderer, MaterialsAreCreatedOnceByName) {
    const material_handle rails = renderer.material_by_name("rail_screw_used1", true);
    EXPECT_NE(rails, 0);
    // A repeated name must return the first handle, not a second record.
    EXPECT_EQ(renderer.material_by_name("rail_screw_used1", true), rails);
    EXPECT_NE(renderer.material_by_name("tpbps-new2", true), rails);
    EXPECT_EQ(renderer.material_record(rails).name, "rail_screw_used1");
    EXPECT_NE(renderer.material_record(rails).textures[0], 0) << "a texture material without a material file";
    // A negative length means that no length was given.
    EXPECT_LT(renderer.material_record(rails).texture_length, 0.0f);
    EXPECT_EQ(renderer.material_by_name("", true), 0);
}

TEST_F(Renderer, NullHandlesGiveNullRecords) {
    EXPECT_TRUE(renderer.material_record(0).name.empty());
    // 42 lies past the records that exist and -3 below them. Both give a blank record, so a caller
    // can read fields without testing the handle first.
    EXPECT_TRUE(renderer.material_record(42).name.empty());
    EXPECT_TRUE(renderer.texture_record(0).name.empty());
    EXPECT_EQ(renderer.texture_record(-3).width, 0);
}

TEST_F(Renderer, WritesThroughUnknownHandlesNeverReachTheNullRecords) {
    // The non-const look-up must return something writable even for a handle it does not know.
    // These writes land there, and the checks below show that none of it comes back.
    renderer.material_record(0).texture_length = 4.0f;
    renderer.material_record(42).name = "stray";
    renderer.texture_record(3).width = 512;
    renderer.texture_record(0).has_alpha = true;
    // 0 and 42 were written to and 7 was not. If unknown handles shared one record that kept its
    // contents, 7 would show the stray values too.
    for (const material_handle handle : {0, 42, 7}) {
        EXPECT_TRUE(renderer.material_record(handle).name.empty()) << handle;
        EXPECT_LT(renderer.material_record(handle).texture_length, 0.0f) << handle;
    }
    for (const texture_handle handle : {0, 3, 9}) {
        EXPECT_EQ(renderer.texture_record(handle).width, 0) << handle;
        EXPECT_FALSE(renderer.texture_record(handle).has_alpha) << handle;
    }
    // The const look-up is a separate overload and has to stay blank as well.
    const scene_renderer &reader = renderer;
    EXPECT_TRUE(reader.material_record(42).name.empty());
    EXPECT_EQ(reader.texture_record(3).width, 0);
    // A real material still keeps what is written into it.
    const material_handle rails = renderer.material_by_name("rails", true);
    renderer.material_record(rails).texture_length = 2.5f;
    EXPECT_EQ(reader.material_record(rails).texture_length, 2.5f);
}

// The renderer's look-ups in a temporary working directory with default settings.
class RendererTextures : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Settings and log state are global, so both go back to their defaults before a test and
        // again after it, in the opposite order.
        reset_global_config();
        reset_log_state();
    }
    void TearDown() override {
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }
    scene_renderer renderer;
};

TEST_F(RendererTextures, TexturesComeFromTheTextureCache) {
    // The length 12 is given because the header contains zero bytes, which would otherwise end the
    // text early. The two pixels follow with four bytes each, and the width of 2 is read back
    // below.
    write_file("textures/kerb.tex", std::string("RGBA\x02\0\0\0\x01\0\0\0", 12) + std::string(2 * 4, '\x7f'));
    // The file ending is dropped and the letters after the colon are split off as traits, leaving
    // "kerb" as the key. That is why the plain name on a later call finds the same handle, and the
    // traits stay.
    const texture_handle kerb = renderer.texture_by_name("kerb.tga:st", true, GL_SRGB_ALPHA);
    EXPECT_EQ(kerb, 1);
    EXPECT_EQ(renderer.texture_by_name("kerb", true, GL_SRGB_ALPHA), kerb);
    EXPECT_EQ(renderer.texture_record(kerb).name, "textures/kerb");
    EXPECT_EQ(renderer.texture_record(kerb).traits, "st");
    EXPECT_EQ(renderer.texture_record(kerb).width, 2);
    EXPECT_TRUE(renderer.texture_record(kerb).has_alpha);
    // A name without a file gives handle 0 and adds no record, so handle 2 is still blank.
    EXPECT_EQ(renderer.texture_by_name("asphalt", true, GL_SRGB_ALPHA), 0) << "no file";
    EXPECT_TRUE(renderer.texture_record(2).name.empty());
    renderer.texture_record(kerb).width = 64;
    EXPECT_EQ(renderer.texture_record(kerb).width, 64);
    // Reset empties the texture records, so a handle kept from before finds nothing.
    renderer.reset();
    EXPECT_TRUE(renderer.texture_record(kerb).name.empty());
}

TEST(MaterialDef, EffectiveOpacity) {
    material_def material;
    // A material whose opacity was not set counts as 0. The result cannot be NaN, which would not
    // compare equal to anything. A value that was set comes back unchanged.
    EXPECT_EQ(material.effective_opacity(), 0.0f);
    material.opacity = 1.0f;
    EXPECT_EQ(material.effective_opacity(), 1.0f);
}

} // namespace
