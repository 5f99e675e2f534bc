/*
 * Builds binary models as bytes in memory, writes them to a file and loads it, then checks either
 * the linked tree with its geometry and materials or the reason logged for a refusal. The usual
 * start is one small valid file of three records and five chunks, in which a test changes little,
 * so that a refusal has one cause. Edits address chunks by place: 0 records, 1 matrices, 2
 * vertices, 3 textures, 4 names. Two tests go the other way and write a model out.
 */
#include "tests/model/e3d_builder.h"
#include "tests/model/model_test_support.h"

#include <glm/ext/matrix_transform.hpp>

#include <cmath>
#include <fstream>
#include <functional>

namespace vk38::test {
namespace {

// A root mesh with two children: a mesh and an empty transform node.
std::vector<e3d_record> three_records() {
    // Links and tables are given by index: record 0 has child 1, whose next is 2, so both are
    // children of the root. The two runs of three vertices cover 0 to 2 and 3 to 5, and an index
    // left at its default, such as the matrix of record 1, points nowhere.
    std::vector<e3d_record> records(3);
    records[0].name = 0;
    records[0].child = 1;
    records[0].vertex_count = 3;
    records[0].matrix = 0;
    records[1].name = 1;
    records[1].next = 2;
    records[1].vertex_count = 3;
    records[1].first_vertex = 3;
    records[1].texture = 1;
    records[2].name = 2;
    records[2].type = 256;
    return records;
}
std::vector<e3d_chunk> valid_chunks(const std::vector<e3d_record> &records) {
    // The tables fit the records exactly: one matrix, six vertices, two textures, three names.
    // Matrix index 1 or name index 3 is therefore already out of range, which the malformed cases
    // below rely on.
    return {records_chunk(records),
        matrices_chunk({glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3))}),
        vertices_chunk({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {0, 0, 2}}),
        strings_chunk("TEX0", {"", "planks"}),
        strings_chunk("NAM0", {"root", "board", "anchor"})};
}

class BinaryModel : public ModelTest {
protected:
    void write_bytes(const std::string &file, const std::vector<std::uint8_t> &bytes) {
        write_file(file, std::string(bytes.begin(), bytes.end()));
    }
    // Loads name.e3d written from the bytes.
    bool load(const std::vector<std::uint8_t> &bytes, bool dynamic = false, const std::string &name = "b") {
        write_bytes(name + ".e3d", bytes);
        // A new model for each load keeps the tree of an earlier one out of the checks, and frees
        // it: pointers into that tree are dead afterwards.
        model = std::make_unique<TModel3d>();
        return model->LoadFromFile(name, dynamic);
    }

    std::unique_ptr<TModel3d> model;
};

TEST_F(BinaryModel, RecordsBecomeALinkedTreeWithGeometryNamesAndMaterials) {
    ASSERT_TRUE(load(e3d_file(valid_chunks(three_records()))));
    TSubModel *root = model->Root();
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(model->SubModelCount(), 3);
    ASSERT_NE(root->child, nullptr);
    EXPECT_EQ(root->child->name, "board");
    EXPECT_EQ(root->child->parent, root);
    EXPECT_EQ(root->child->next->name, "anchor");
    EXPECT_EQ(root->child->next->parent, root);
    EXPECT_EQ(root->next, nullptr);
    ASSERT_NE(root->matrix, nullptr);
    // Column 3 of a glm matrix holds the translation.
    EXPECT_EQ(glm::vec3((*root->matrix)[3]), glm::vec3(1, 2, 3));
    EXPECT_EQ(root->child->matrix, nullptr);
    EXPECT_EQ(GfxRenderer.material_record(root->material).name, "colored") << "texture index 0 is plain colour";
    EXPECT_EQ(root->child->texture_name, "planks");
    // The board's run starts at vertex 3, so its vertex 1 is number 4 in the file, (2, 0, 0).
    EXPECT_EQ(GfxRenderer.geometry_vertices(root->child->geometry)[1].position, glm::vec3(2, 0, 0));
    EXPECT_EQ(model->VertexTotal(), 6);
    EXPECT_EQ(root->flags & submodel_flag::own_allocation, 0u);
    EXPECT_NE(model->Flags() & model_flag::finalized, 0u);
    EXPECT_TRUE(model->BinaryFileName().empty());
    EXPECT_GT(root->radius, 0.0f);
    EXPECT_EQ(log_count("Finished loading 3d model data from \"b.e3d\""), 1);
}

TEST_F(BinaryModel, VertexRunsAreReadInFirstVertexOrder) {
    std::vector<e3d_record> records = three_records();
    // The runs are swapped against the record order: the root now takes vertices 3 to 5 and the
    // board 0 to 2. A reader that handed out runs in record order would mix up the two checked
    // positions.
    records[0].first_vertex = 3;
    records[1].first_vertex = 0;
    ASSERT_TRUE(load(e3d_file(valid_chunks(records))));
    EXPECT_EQ(GfxRenderer.geometry_vertices(model->Root()->geometry)[1].position, glm::vec3(2, 0, 0));
    EXPECT_EQ(GfxRenderer.geometry_vertices(model->Root()->child->geometry)[1].position, glm::vec3(1, 0, 0));
}

TEST_F(BinaryModel, WideRecordsAndDoubleMatricesReadLikeTheNarrowForms) {
    std::vector<e3d_chunk> chunks = valid_chunks(three_records());
    chunks[0] = records_chunk(three_records(), 320, "SUB1");
    byte_writer wide;
    const double third = 1.0 / 3.0;
    for (int i = 0; i < 16; ++i) {
        wide.write_u32(0);
        wide.write_u32(0);
    }
    chunks[1] = {"TRA1", wide.bytes()};
    // Element 12 (translation x) holds one third as a float64.
    byte_writer patched;
    for (int i = 0; i < 16; ++i) {
        // Elements 0, 5, 10 and 15 are the diagonal, so apart from the translation this is an
        // identity matrix. One third has no exact float form, so the check below expects it
        // rounded to float once, after the read.
        const double value = i == 12 ? third : (i % 5 == 0 ? 1.0 : 0.0);
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        patched.write_u32(static_cast<std::uint32_t>(bits));
        patched.write_u32(static_cast<std::uint32_t>(bits >> 32));
    }
    chunks[1].body = patched.bytes();
    ASSERT_TRUE(load(e3d_file(chunks)));
    EXPECT_EQ(model->Root()->child->name, "board");
    EXPECT_EQ((*model->Root()->matrix)[3][0], static_cast<float>(third));
    EXPECT_EQ((*model->Root()->matrix)[0][0], 1.0f);
}

TEST_F(BinaryModel, BackslashesInTextureNamesReadAsSlashes) {
    std::vector<e3d_chunk> chunks = valid_chunks(three_records());
    chunks[3] = strings_chunk("TEX0", {"", "sheds\\planks"});
    ASSERT_TRUE(load(e3d_file(chunks)));
    EXPECT_EQ(model->Root()->child->texture_name, "sheds/planks");
    EXPECT_EQ(GfxRenderer.material_record(model->Root()->child->material).name, "sheds/planks");
}

TEST_F(BinaryModel, ScalingMatricesAreReportedWithTheirFactors) {
    std::vector<e3d_record> records = three_records();
    records[1].matrix = 1;
    std::vector<e3d_chunk> chunks = valid_chunks(records);
    chunks[1] = matrices_chunk({glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, 2)),
                                glm::scale(glm::mat4(1.0f), glm::vec3(1, 2, 1))});
    ASSERT_TRUE(load(e3d_file(chunks)));
    // Kind 1 is an equal factor on all axes, kind 2 an uneven one.
    EXPECT_EQ(model->Root()->scaling_kind, 1);
    EXPECT_EQ(model->Root()->child->scaling_kind, 2);
    EXPECT_EQ(log_count("Bad model: transformation matrix for sub-model \"root\" imposes geometry scaling "
                        "(factors: 2.00, 2.00, 2.00)"),
              1);
    EXPECT_EQ(log_count("(factors: 1.00, 2.00, 1.00)"), 1);
}

TEST_F(BinaryModel, LightNamesHideSubModelsAndConesBecomeCosines) {
    std::vector<e3d_record> records = three_records();
    records[1].type = 257;
    records[1].vertex_count = 1;
    // 60 is a full cone angle in degrees: its half gives cos 30° = 0.866. The hotspot 0.5 comes
    // back unchanged as a cosine.
    records[1].falloff = 60.0f;
    records[1].hotspot = 0.5f;
    records[1].texture = 0;
    std::vector<e3d_chunk> chunks = valid_chunks(records);
    chunks[2] = vertices_chunk({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}});
    chunks[4] = strings_chunk("NAM0", {"Light_On07", "lamp_on", "cien"});
    ASSERT_TRUE(load(e3d_file(chunks), false));
    EXPECT_EQ(model->Root()->visible, 0);
    TSubModel *lamp = model->Root()->child;
    EXPECT_EQ(lamp->visible, 1) << "\"_on\" hides only in a dynamic model";
    EXPECT_NEAR(lamp->cos_falloff, 0.866f, 0.0005f);
    EXPECT_EQ(lamp->cos_hotspot, 0.5f);
    EXPECT_EQ(lamp->flags & 0x30u, 0x30u) << "a lit spotlight draws in both passes";
    // This load replaces the model that lamp points into, so the sub-model is fetched again from
    // the new root.
    ASSERT_TRUE(load(e3d_file(chunks), true, "d"));
    EXPECT_EQ(model->Root()->child->visible, 0);
}

TEST_F(BinaryModel, NonUnitNormalsAndMissingTexturesAreLoggedAndLoadingGoesOn) {
    std::vector<e3d_record> records = three_records();
    records[1].texture = 5;
    records[0].specular = glm::vec4(2.0f, -1.0f, 0.5f, 1.0f);
    std::vector<e3d_chunk> chunks = valid_chunks(records);
    // The normal (0, 2, 0) has length 2. The two sub-models with vertices report it once each,
    // however many of their vertices have it; the anchor has none.
    chunks[2] = vertices_chunk({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 2, 0});
    ASSERT_TRUE(load(e3d_file(chunks)));
    EXPECT_EQ(model->Root()->scaling_kind, 2);
    EXPECT_EQ(log_count("Bad model: non-unit normal vector(s) encountered during sub-model geometry "
                        "deserialization"),
              2) << "once per sub-model";
    EXPECT_EQ(log_count("Bad model: reference to nonexistent texture index in sub-model \"board\""), 1);
    EXPECT_EQ(model->Root()->child->material, 0);
    // Colours are held to the range 0 to 1: 2 becomes 1 and -1 becomes 0.
    EXPECT_EQ(model->Root()->specular, glm::vec4(1.0f, 0.0f, 0.5f, 1.0f));
}

TEST_F(BinaryModel, ASkinNumberOutsideOneToFourIsNoSkin) {
    std::vector<e3d_record> records = three_records();
    records[0].texture = -2;
    // Negative texture numbers stand for skins: -2 is kept as the material itself, while -7 has no
    // skin slot and falls back to 0 with a report.
    records[1].texture = -7;
    ASSERT_TRUE(load(e3d_file(valid_chunks(records))));
    EXPECT_EQ(model->Root()->material, -2);
    EXPECT_EQ(model->Root()->child->material, 0);
    EXPECT_EQ(log_count("Bad model: reference to nonexistent texture index in sub-model \"board\""), 1);
}

// One broken file with the reason it must be refused for. The bytes come from a function, so they
// are built when the test runs and not while the program starts; what also becomes the test's name
// and has to be unique.
struct malformed_case {
    const char *what;
    std::function<std::vector<std::uint8_t>()> file;
    const char *reason;
};

class MalformedBinaryModel : public BinaryModel, public ::testing::WithParamInterface<malformed_case> {};

// The valid file with one edit of its records.
std::vector<std::uint8_t> edited(const std::function<void(std::vector<e3d_record> &)> &edit) {
    std::vector<e3d_record> records = three_records();
    // The edit comes before the chunks are made, so chunk lengths stay right and the damage is in
    // the records alone.
    edit(records);
    return e3d_file(valid_chunks(records));
}

// The valid file with one edit of its chunk list.
std::vector<std::uint8_t> rechunked(const std::function<void(std::vector<e3d_chunk> &)> &edit) {
    std::vector<e3d_chunk> chunks = valid_chunks(three_records());
    // Here the edit comes after the chunks are made, so it can write a false length, drop a chunk,
    // repeat one or change the order.
    edit(chunks);
    return e3d_file(chunks);
}

TEST_P(MalformedBinaryModel, IsRefusedWholeAndRemembered) {
    const malformed_case &c = GetParam();
    write_bytes("bad.e3d", c.file());
    // The cache is asked twice: the second request gets null from the remembered failure, so the
    // count of loading lines stays at 1.
    EXPECT_EQ(TModelCache::ModelByName("bad", false), nullptr);
    EXPECT_EQ(log_count(std::string("Bad model: ") + c.reason), 1) << c.what;
    EXPECT_EQ(log_count("Bad model: failed to load 3d model \"bad\""), 1);
    EXPECT_EQ(TModelCache::ModelByName("bad", false), nullptr);
    EXPECT_EQ(log_count("Loading binary format 3d model data from \"bad.e3d\""), 1) << "the failure is remembered";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedBinaryModel,
    ::testing::Values(
        malformed_case{"other main id", [] { return e3d_file(valid_chunks(three_records()), "E3D1"); },
                       "e3d: unknown main chunk"},
        malformed_case{"empty file", [] { return std::vector<std::uint8_t>{}; }, "e3d: truncated main chunk"},
        malformed_case{"main length beyond the file",
                       [] {
                           std::vector<std::uint8_t> bytes = e3d_file(valid_chunks(three_records()));
                           // Bytes 4 to 7 are the main length, low byte first; 0xff in the lower
                           // two makes it at least 65535, more than the file holds.
                           bytes[4] = 0xff;
                           bytes[5] = 0xff;
                           return bytes;
                       },
                       "e3d: main chunk length does not match the file"},
        malformed_case{"zero chunk length", [] { return rechunked([](auto &c) { c[1].length = 0; }); },
                       "e3d: chunk length shorter than its header"},
        malformed_case{"length inside the header", [] { return rechunked([](auto &c) { c[3].length = 4; }); },
                       "e3d: chunk length shorter than its header"},
        malformed_case{"trailing bytes short of a header",
                       [] {
                           std::vector<std::uint8_t> bytes = e3d_file(valid_chunks(three_records()));
                           bytes.insert(bytes.end(), {1, 2, 3, 4});
                           // The main length is set to the new size, so the outer check passes and
                           // the four stray bytes are met as a chunk, where they are too few for
                           // an 8-byte header. Two bytes are enough while the file stays below
                           // 65536 bytes.
                           bytes[4] = static_cast<std::uint8_t>(bytes.size());
                           bytes[5] = static_cast<std::uint8_t>(bytes.size() >> 8);
                           return bytes;
                       },
                       "e3d: truncated chunk header"},
        malformed_case{"chunk beyond its parent", [] { return rechunked([](auto &c) { c[4].length = 4000; }); },
                       "e3d: chunk longer than its parent"},
        malformed_case{"records too short for their fields",
                       [] { return rechunked([](auto &c) { c[0] = records_chunk(three_records(), 128, "SUB."); }); },
                       "e3d: sub-model records too short"},
        malformed_case{"empty record chunk", [] { return rechunked([](auto &c) { c[0].body.clear(); }); },
                       "e3d: no submodels"},
        malformed_case{"no record chunk", [] { return rechunked([](auto &c) { c.erase(c.begin()); c.erase(c.begin() + 1); }); },
                       "e3d: no submodels"},
        malformed_case{"second record chunk", [] { return rechunked([](auto &c) { c.insert(c.begin() + 1, c[0]); }); },
                       "e3d: duplicated SUB chunk"},
        malformed_case{"second matrix chunk", [] { return rechunked([](auto &c) { c.push_back(c[1]); }); },
                       "e3d: duplicated TRA chunk"},
        malformed_case{"second name chunk", [] { return rechunked([](auto &c) { c.push_back(c[4]); }); },
                       "e3d: duplicated NAM chunk"},
        malformed_case{"second texture chunk", [] { return rechunked([](auto &c) { c.push_back(c[3]); }); },
                       "e3d: duplicated TEX chunk"},
        malformed_case{"vertices before records", [] { return rechunked([](auto &c) { std::swap(c[0], c[2]); }); },
                       "e3d: VNT chunk encountered before SUB chunk"},
        malformed_case{"short vertex chunk", [] { return edited([](auto &r) { r[1].vertex_count = 4; }); },
                       "e3d: vertex chunk shorter than its sub-models' vertices"},
        malformed_case{"huge vertex count", [] { return edited([](auto &r) { r[1].vertex_count = 0x7fffffff; }); },
                       "e3d: vertex chunk shorter than its sub-models' vertices"},
        malformed_case{"child out of range", [] { return edited([](auto &r) { r[0].child = 3; }); },
                       "e3d: sub-model link out of range"},
        malformed_case{"sibling far out of range", [] { return edited([](auto &r) { r[1].next = 0x7fffffff; }); },
                       "e3d: sub-model link out of range"},
        malformed_case{"record linked twice", [] { return edited([](auto &r) { r[0].next = 2; }); },
                       "e3d: sub-model linked more than once"},
        malformed_case{"self link", [] { return edited([](auto &r) { r[2].child = 2; }); },
                       "e3d: sub-model linked more than once"},
        malformed_case{"cycle apart from the tree",
                       [] {
                           return edited([](auto &r) {
                               // Cutting the root's child leaves records 1 and 2 pointing at each
                               // other. Each is linked just once, so counting links does not find
                               // the cycle; it shows only in that the root never reaches them.
                               r[0].child = -1;
                               r[1].next = 2;
                               r[2].next = 1;
                           });
                       },
                       "e3d: cyclic sub-model links"},
        malformed_case{"name index beyond the table", [] { return edited([](auto &r) { r[2].name = 3; }); },
                       "e3d: name index out of range"},
        malformed_case{"matrix index beyond the table", [] { return edited([](auto &r) { r[1].matrix = 1; }); },
                       "e3d: matrix index out of range"},
        malformed_case{"nesting deeper than the limit",
                       [] {
                           // One record more than the limit, each the child of the one before, so
                           // the last lies one level too deep. The records use no vertices, names
                           // or matrices, so their chunk can stand alone.
                           std::vector<e3d_record> chain(submodel_depth_limit + 1);
                           for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
                               chain[i].child = static_cast<std::int32_t>(i + 1);
                               chain[i].type = 256;
                           }
                           chain.back().type = 256;
                           return e3d_file({records_chunk(chain)});
                       },
                       "e3d: sub-models nested too deep"},
        malformed_case{"vertices without a vertex chunk", [] { return rechunked([](auto &c) { c.erase(c.begin() + 2); }); },
                       "e3d: vertices missing for sub-models"}),
    [](const ::testing::TestParamInfo<malformed_case> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != 0; ++p) {
            // A test name may hold only letters, digits and underscores, so "empty file" becomes
            // "empty_file". The cast matters because isalnum is undefined for a negative char.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// Every cut of a valid file, with the main length as written and with it
// patched to the cut, so the inner checks meet every chunk edge.
TEST_F(BinaryModel, EveryTruncationIsRefusedOrEndsAtAChunkEdge) {
    const std::vector<std::uint8_t> full = e3d_file(valid_chunks(three_records()));
    std::vector<std::size_t> edges{8};
    for (std::size_t at = 8; at < full.size();) {
        // A chunk's length, low byte first, counts its own header, so adding it leads straight to
        // the next chunk. The top byte is widened first, since shifting it as an int could reach
        // the sign bit.
        const std::uint32_t length = full[at + 4] | full[at + 5] << 8 | full[at + 6] << 16 | std::uint32_t(full[at + 7]) << 24;
        at += length;
        edges.push_back(at);
    }
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        std::vector<std::uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        // With the old main length still in place the file is shorter than it claims, and below 8
        // bytes even the header is cut, so no cut may load.
        EXPECT_FALSE(load(bytes)) << "cut at " << cut;
        if (cut >= 8) {
            for (int i = 0; i < 4; ++i) {
                bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(cut >> (8 * i));
            }
            const bool at_edge = std::find(edges.begin(), edges.end(), cut) != edges.end();
            const bool loaded = load(bytes);
            // The check goes one way: whatever loads must end at an edge, but an edge may still
            // fail, as the cut at 8 does with no records left.
            if (loaded) {
                EXPECT_TRUE(at_edge) << "a cut inside a chunk loaded: " << cut;
            }
        }
    }
}

// A text model written out in binary form reads back as the same tree.
TEST_F(BinaryModel, ATextModelConvertedToBinaryReadsBackEqual) {
    t3d_definition body;
    body.name = "Body";
    body.diffuse = "200 100 50";
    body.map = "walls/brick";
    body.matrix = "1 0 0 0  0 1 0 0  0 0 1 0  0 5 0 1";
    body.body = "numverts: 6\n1 0 0 0 0 0  4 0 0 1 0  0 0 3 0 1\n2 4 0 0 1 0  4 0 3 1 1  0 0 3 0 1";
    t3d_definition door;
    door.parent = "Body";
    door.name = "door";
    door.anim = "wind";
    door.opacity = "40";
    door.map = "-2";
    door.matrix = "0 0 -1 0  0 1 0 0  1 0 0 0  1 0 0 1";
    t3d_definition lamp;
    lamp.parent = "Body";
    lamp.type = "freespotlight";
    lamp.name = "lamp";
    lamp.diffuse = "255 200 0";
    t3d_definition twin;
    twin.name = "twin";
    // The twin has the door's matrix text but is no child of Body; after conversion the two count
    // as separate entries in the matrix table below.
    twin.matrix = door.matrix;
    twin.selfillum = "true";
    twin.max_distance = "300";
    twin.min_distance = "10";
    t3d_definition hub;
    // The unknown type still yields a sub-model in the loaded tree, the fifth one counted at the
    // end of the walk.
    hub.type = "banana";
    hub.name = "";
    write_file("house.t3d", body.text() + door.text() + lamp.text() + twin.text() + hub.text());

    TModel3d text;
    ASSERT_TRUE(text.LoadFromFile("house", false));
    ASSERT_TRUE(text.SaveToBinFile("copy.e3d"));
    EXPECT_FALSE(std::filesystem::exists("copy.e3d.part")) << "written under a temporary name, then renamed";
    TModel3d binary;
    ASSERT_TRUE(binary.LoadFromFile("copy", false));
    EXPECT_EQ(binary.SubModelCount(), text.SubModelCount());
    EXPECT_EQ(binary.VertexTotal(), text.VertexTotal());
    // Body, door, twin (converted) and one identity that the light and the node share.
    EXPECT_EQ(binary.Matrices().size(), 4u) << "equal matrices share one entry";

    // Both trees walked alike: each sub-model, its child, then its sibling.
    std::vector<std::pair<const TSubModel *, const TSubModel *>> pending{{text.Root(), binary.Root()}};
    int compared = 0;
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        // Both null or neither: this compares the shape of the trees, and it must end the test,
        // because the fields behind the pointers are read next.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a == nullptr) {
            continue;
        }
        ++compared;
        SCOPED_TRACE(a->name);
        EXPECT_EQ(a->name, b->name);
        EXPECT_EQ(a->type, b->type);
        // Material changes are marked anew: plain colour reads back as the "colored" material.
        constexpr std::uint32_t kept = ~(submodel_flag::own_allocation | submodel_flag::material_change) & 0xffffu;
        // Only the low 16 bits are compared, less the two flags that the way of loading changes.
        EXPECT_EQ(a->flags & kept, b->flags & kept);
        EXPECT_EQ(a->declared_animation, b->declared_animation);
        EXPECT_EQ(a->current_animation, b->current_animation);
        EXPECT_EQ(a->ambient, b->ambient);
        EXPECT_EQ(a->diffuse, b->diffuse);
        EXPECT_EQ(a->specular, b->specular);
        EXPECT_EQ(a->fourth_colour, b->fourth_colour);
        EXPECT_EQ(a->selfillum_threshold, b->selfillum_threshold);
        EXPECT_EQ(a->max_distance_sq, b->max_distance_sq);
        EXPECT_EQ(a->min_distance_sq, b->min_distance_sq);
        EXPECT_EQ(a->cos_falloff, b->cos_falloff);
        if (a->material != 0) {
            EXPECT_EQ(a->material, b->material);
        } else {
            EXPECT_EQ(GfxRenderer.material_record(b->material).name, "colored");
        }
        EXPECT_EQ(a->texture_name, b->texture_name);
        EXPECT_EQ(a->vertex_count, b->vertex_count);
        EXPECT_EQ(a->first_vertex, b->first_vertex);
        ASSERT_EQ(a->matrix == nullptr, b->matrix == nullptr);
        if (a->matrix != nullptr) {
            EXPECT_EQ(*a->matrix, *b->matrix);
        }
        const gfx::vertex_array &va = GfxRenderer.geometry_vertices(a->geometry);
        const gfx::vertex_array &vb = GfxRenderer.geometry_vertices(b->geometry);
        ASSERT_EQ(va.size(), vb.size());
        for (std::size_t i = 0; i < va.size(); ++i) {
            EXPECT_EQ(va[i].position, vb[i].position);
            EXPECT_EQ(va[i].normal, vb[i].normal);
            EXPECT_EQ(va[i].texture, vb[i].texture);
        }
        pending.emplace_back(a->next, b->next);
        // The stack gives back the last pair first, so children are visited before siblings.
        pending.emplace_back(a->child, b->child);
    }
    // Body, door, lamp, twin and hub; the count rules out a walk that ended early.
    EXPECT_EQ(compared, 5);

    // Record 0 is the root.
    std::ifstream file("copy.e3d", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    byte_cursor cursor(bytes);
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    // The file starts with the main id and length; the second pair read below is the header of the
    // first chunk inside.
    ASSERT_TRUE(cursor.read_u32(id) && cursor.read_u32(length));
    EXPECT_EQ(length, bytes.size());
    ASSERT_TRUE(cursor.read_u32(id) && cursor.read_u32(length));
    EXPECT_EQ(id, 0x30425553u) << "\"SUB0\"";
    // Less the 8-byte header, the chunk is a whole number of 256-byte records.
    EXPECT_EQ((length - 8) % 256, 0u);
    std::int32_t next = 0;
    ASSERT_TRUE(cursor.read_i32(next));
    EXPECT_EQ(next, 1) << "the root's sibling is the second record";
}

TEST_F(BinaryModel, AFailedWriteIsReportedAndLeavesNoFile) {
    TModel3d model;
    auto sub = std::make_unique<TSubModel>();
    sub->name = "only";
    // With a null parent the sub-model becomes the root, and the model takes ownership of it.
    model.AddSubModel(nullptr, std::move(sub));
    // A directory already has the target's name, so a file cannot take its place; the temporary
    // file has to be gone as well.
    std::filesystem::create_directories("folder.e3d");
    EXPECT_FALSE(model.SaveToBinFile("folder.e3d"));
    EXPECT_EQ(log_count("Bad model: failed to write \"folder.e3d\""), 1);
    EXPECT_FALSE(std::filesystem::exists("folder.e3d.part"));
    EXPECT_FALSE(TModel3d().SaveToBinFile("empty.e3d"));
    EXPECT_FALSE(std::filesystem::exists("empty.e3d"));
}

} // namespace
} // namespace vk38::test
