/*
 * Writes sub-model definitions to .t3d files, loads them through TModel3d and checks the resulting
 * tree, its materials and the lines logged on the way. The dynamic argument decides what can be
 * observed: a dynamic model keeps vertices and matrices in the file's axes and waits for
 * FinalizeLoad, while any other is converted and finalised during the load. Tests that compare raw
 * coordinates or computed normals therefore load as dynamic. Settings in Global and material
 * records in GfxRenderer are read while loading, so they must be in place before load() is called.
 */
#include "tests/model/model_test_support.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace vk38::test {
namespace {

// Owns the model, so the reference returned by load() and the sub-model pointers taken from it
// stay valid until the next load() or the end of the test.
class TextModel : public ModelTest {
protected:
    // Writes the definitions as name.t3d and loads them (finalised when not dynamic).
    TModel3d &load(const std::string &text, bool dynamic = false, const std::string &name = "m") {
        write_file(name + ".t3d", text);
        // This destroys the model of an earlier load(), together with its sub-models.
        model_ = std::make_unique<TModel3d>();
        // The result is stored and not asserted, because some tests expect the load to fail and
        // still look at the model.
        loaded_ = model_->LoadFromFile(name, dynamic);
        return *model_;
    }

    std::unique_ptr<TModel3d> model_;
    bool loaded_ = false;
};

// One definition for each type goes through a full load that is not dynamic, so the values checked
// are those after the axis change and finalising.
TEST_F(TextModel, EveryTypeReadsItsOwnFields) {
    t3d_definition mesh;
    mesh.name = "body";
    mesh.diffuse = "255 0 51";
    t3d_definition point;
    point.type = "point";
    point.name = "dots";
    point.body = "numverts: 3\n0 0 0 0 0 0\n1 0 0 0 0\n0 1 0 0 0";
    t3d_definition light;
    light.type = "freespotlight";
    light.name = "lamp";
    // Both angles describe the full cone. The stored cosines use half of each, so 40 and 20 become
    // cos 20° and cos 10°.
    light.light = "nearattenstart: 5 nearattenend: 15 usenearatten: yes farattendecaytype: 2 "
                  "farattendecayradius: 250 falloffangle: 40 hotspotangle: 20";
    t3d_definition stars;
    stars.type = "stars";
    stars.name = "sky";
    // 0x0000ff is red, 0xff0000 blue.
    stars.body = "numverts: 2\nstar 1 2 3 255 x\n4 5 6 16711680 x";
    t3d_definition text;
    text.type = "text";
    text.name = "display";
    t3d_definition glyph;
    glyph.parent = "display";
    glyph.name = "1glyph";
    t3d_definition other;
    // An unknown type word is no error: the sub-model becomes a plain transform without geometry,
    // and its colour, range and self-illumination are still read.
    other.type = "banana";
    other.name = "node";
    other.diffuse = "0 255 0";
    other.max_distance = "10";
    other.selfillum = "0.75";

    TModel3d &model = load(mesh.text() + point.text() + light.text() + stars.text() + text.text() + glyph.text() +
                           other.text());
    ASSERT_TRUE(loaded_);
    EXPECT_EQ(model.SubModelCount(), 7);

    TSubModel *body = model.FindSubModel("body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, submodel_type::mesh);
    EXPECT_EQ(body->vertex_count, 3);
    // Colour components are divided by 255, so 51 becomes 0.2, and alpha is filled in as 1.
    EXPECT_EQ(body->diffuse, glm::vec4(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_EQ(body->specular, glm::vec4(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f));
    EXPECT_EQ(body->texture_name, "colored");
    EXPECT_GT(body->material, 0);
    EXPECT_NE(body->flags & submodel_flag::opaque, 0u);
    EXPECT_TRUE(body->geometry);

    TSubModel *dots = model.FindSubModel("dots");
    EXPECT_EQ(dots->type, submodel_type::points);
    EXPECT_TRUE(dots->geometry);

    TSubModel *lamp = model.FindSubModel("lamp");
    EXPECT_EQ(lamp->type, submodel_type::free_spotlight);
    EXPECT_EQ(lamp->near_atten_start, 5.0f);
    EXPECT_EQ(lamp->near_atten_end, 15.0f);
    EXPECT_TRUE(lamp->near_atten_on);
    EXPECT_EQ(lamp->far_atten_decay, 2);
    EXPECT_EQ(lamp->far_decay_radius, 250.0f);
    EXPECT_FLOAT_EQ(lamp->cos_falloff, std::cos(20.0f * 3.14159265f / 180.0f));
    EXPECT_FLOAT_EQ(lamp->cos_hotspot, std::cos(10.0f * 3.14159265f / 180.0f));
    // The mask includes 0x10 and 0x20, the opaque and translucent bits, so a light belongs to both
    // passes at once.
    EXPECT_EQ(lamp->flags & 0x4030u, 0x4030u);
    EXPECT_EQ(lamp->vertex_count, 1);
    EXPECT_EQ(lamp->vertices.size(), 1u);

    TSubModel *sky = model.FindSubModel("sky");
    EXPECT_EQ(sky->type, submodel_type::stars);
    ASSERT_EQ(sky->vertices.size(), 2u);
    // The normal field carries the colour here, so the axis change must pass it by. Converted like
    // a position, red (1, 0, 0) would become (-1, 0, 0) and blue would turn into green.
    EXPECT_EQ(sky->vertices[0].normal, glm::vec3(1, 0, 0)) << "a star's colour stays in its normal";
    EXPECT_EQ(sky->vertices[1].normal, glm::vec3(0, 0, 1));
    EXPECT_EQ(sky->vertices[0].position, glm::vec3(-1, 3, 2)) << "positions take the axis change";
    EXPECT_EQ(GfxRenderer.material_record(sky->material).name, "stars");

    TSubModel *display = model.FindSubModel("display");
    EXPECT_EQ(display->type, submodel_type::text);
    ASSERT_NE(display->child, nullptr);
    EXPECT_EQ(display->child->name, "1glyph");
    EXPECT_EQ(display->child->parent, display);

    TSubModel *node = model.FindSubModel("node");
    EXPECT_EQ(node->type, submodel_type::transform);
    EXPECT_EQ(node->diffuse, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(node->selfillum_threshold, 0.75f);
    // Ranges are stored squared: 10 becomes 100.
    EXPECT_EQ(node->max_distance_sq, 100.0f);
    EXPECT_EQ(node->vertex_count, 0);
    EXPECT_FALSE(node->geometry);
    // log_count also matches part of a line, so zero rules out every message containing these
    // words, including one about the unknown type.
    EXPECT_EQ(log_count("Bad model"), 0);
}

// Animation words are matched without regard to case, as "Seconds" shows. An unknown word is kept
// as the kind other and is not treated as no animation.
TEST_F(TextModel, AnimationWordsSetTheKindAndTheAnimatedFlag) {
    t3d_definition none;
    none.name = "still";
    t3d_definition hand;
    hand.name = "hand";
    hand.anim = "Seconds";
    t3d_definition odd;
    odd.name = "odd";
    odd.anim = "wobble";
    TModel3d &model = load(none.text() + hand.text() + odd.text());
    EXPECT_EQ(model.FindSubModel("still")->declared_animation, animation_kind::none);
    EXPECT_EQ(model.FindSubModel("still")->flags & submodel_flag::animated, 0u);
    EXPECT_EQ(model.FindSubModel("hand")->current_animation, animation_kind::seconds);
    EXPECT_NE(model.FindSubModel("hand")->flags & submodel_flag::animated, 0u);
    EXPECT_EQ(model.FindSubModel("odd")->declared_animation, animation_kind::other);
}

TEST_F(TextModel, AMeshWhoseCountIsNoMultipleOfThreeHasNoGeometry) {
    t3d_definition bad;
    bad.name = "bad";
    bad.opacity = "50";
    bad.map = "wood";
    // 7 % 3 is 1, and the count is refused as a whole, not rounded down to 6. The sub-model stays
    // in the tree with an empty vertex list.
    bad.body = "numverts: 7\n1 0 0 0 0 0 0 0 1 0 1 1 0 0 1 1";
    t3d_definition after;
    after.name = "after";
    TModel3d &model = load(bad.text() + after.text(), true);
    TSubModel *sub = model.FindSubModel("bad");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(log_count("Mesh error, (iNumVertices=7)%3<>0"), 1);
    EXPECT_EQ(sub->vertex_count, 0);
    EXPECT_TRUE(sub->vertices.empty());
    EXPECT_NE(sub->flags & submodel_flag::translucent, 0u) << "pass bits stay as set";
}

TEST_F(TextModel, SmoothingGroupsShareNormalsOnlyBetweenTrianglesWithACommonBit) {
    // Two triangles folded along the edge (0,0,0)-(1,0,0).
    const auto pair = [](int first_mask, int second_mask, const std::string &name) {
        t3d_definition def;
        def.name = name;
        def.body = "numverts: 6\n" + std::to_string(first_mask) + " 0 0 0 0 0  1 0 0 0 0  0 1 0 0 0\n" +
                   std::to_string(second_mask) + " 0 0 0 0 0  0 0 1 0 0  1 0 0 0 0";
        return def.text();
    };
    TModel3d &model = load(pair(1, 1, "shared") + pair(1, 2, "apart"), true);
    const gfx::vertex_array &shared = model.FindSubModel("shared")->vertices;
    const gfx::vertex_array &apart = model.FindSubModel("apart")->vertices;
    ASSERT_EQ(shared.size(), 6u);
    ASSERT_EQ(apart.size(), 6u);
    // The face normals are (0, 0, 1) and (0, 1, 0), so the corners on the fold get a direction
    // between the two. Corners 0 and 3 lie at the origin, corners 1 and 5 at (1, 0, 0).
    EXPECT_EQ(shared[0].normal, shared[3].normal) << "same position, common bit";
    EXPECT_EQ(shared[1].normal, shared[5].normal);
    EXPECT_NEAR(glm::length(shared[0].normal), 1.0f, 1e-6f);
    EXPECT_NE(shared[2].normal, shared[0].normal) << "a corner of one triangle keeps its face normal";
    EXPECT_EQ(apart[0].normal, apart[1].normal) << "no common bit: face normals";
    EXPECT_EQ(apart[3].normal, apart[4].normal);
    EXPECT_NE(apart[0].normal, apart[3].normal);
    EXPECT_NEAR(glm::dot(apart[0].normal, glm::vec3(0, 0, 1)), 1.0f, 1e-6f) << "(v0 - v1) x (v0 - v2)";
}

// The second triangle has the same corners in reverse order, so the face normals are (0, 0, 1) and
// (0, 0, -1). Their sum is zero and has no direction to normalise, so each face keeps its own
// normal.
TEST_F(TextModel, OppositeFacesInOneGroupAreReportedAndNotSummed) {
    t3d_definition def;
    def.name = "twosided";
    def.body = "numverts: 6\n1 0 0 0 0 0  1 0 0 0 0  0 1 0 0 0\n1 0 0 0 0 0  0 1 0 0 0  1 0 0 0 0";
    TModel3d &model = load(def.text(), true);
    const gfx::vertex_array &list = model.FindSubModel("twosided")->vertices;
    // All three corner positions coincide, so the message may appear more than once.
    EXPECT_GE(log_count("Bad model: opposite normals in the same smoothing group, check sub-model \"twosided\""), 1);
    EXPECT_NEAR(glm::dot(list[0].normal, list[3].normal), -1.0f, 1e-6f);
}

TEST_F(TextModel, ExplicitNormalsStayAndZeroOnesAreReported) {
    t3d_definition def;
    def.name = "given";
    // A mask of -1 means that the file gives the normals, and each corner then has eight numbers:
    // position, normal and texture coordinates. The zero normal is reported but stored as it is.
    def.body = "numverts: 3\n-1 0 0 0  0 1 0  0 0\n1 0 0  0 0 0  0 0\n0 0 1  0 1 0  0 0";
    TModel3d &model = load(def.text(), true);
    const gfx::vertex_array &list = model.FindSubModel("given")->vertices;
    EXPECT_EQ(list[0].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(list[1].normal, glm::vec3(0, 0, 0));
    // This message counts vertices from 0, whereas the one for degenerate triangles counts from 1.
    EXPECT_EQ(log_count("Bad model: zero length normal vector specified in: \"given\", vertex 1"), 1);
}

// Nine vertices are declared and two triangles are dropped, so the third moves into places 0 to 2
// and vertex_count falls to 3. Leaving gaps would make the count disagree with the list.
TEST_F(TextModel, DegenerateAndOversizedTrianglesAreDroppedAndTheNextTakesTheirPlace) {
    t3d_definition def;
    def.name = "strip";
    def.body = "numverts: 9\n"
               "1 0 0 0 0 0  1 0 0 0 0  2 0 0 0 0\n"    // collinear
               "1 0 0 0 0 0  1500 0 0 0 0  0 1 0 0 0\n" // an edge of 1500
               "1 0 0 0 0 0  1 0 0 0 0  0 0 1 0 0";
    TModel3d &model = load(def.text(), true);
    TSubModel *sub = model.FindSubModel("strip");
    EXPECT_EQ(sub->vertex_count, 3);
    ASSERT_EQ(sub->vertices.size(), 3u);
    EXPECT_EQ(sub->vertices[2].position, glm::vec3(0, 0, 1));
    EXPECT_EQ(log_count("Bad model: degenerated triangle ignored in: \"strip\", vertices 1-3"), 1);
    EXPECT_EQ(log_count("Bad model: too large triangle ignored in: \"strip\""), 1);
}

TEST_F(TextModel, OpacityAndMaterialDecideThePass) {
    // The material has to exist with its values before the load, because the loader takes opacity
    // and self-illumination from this record when it picks the pass for "clear".
    const material_handle glass = GfxRenderer.material_by_name("glass", true);
    GfxRenderer.material_record(glass).opacity = 0.0f;
    GfxRenderer.material_record(glass).selfillum = 0.4f;
    t3d_definition half;
    half.name = "half";
    half.opacity = "50";
    half.map = "plank";
    t3d_definition full;
    full.name = "full";
    full.opacity = "100";
    full.map = "plank";
    t3d_definition clear;
    clear.name = "clear";
    clear.map = "glass";
    t3d_definition skin;
    skin.name = "skin";
    skin.opacity = "0.5";
    skin.map = "-3";
    t3d_definition replaceable;
    replaceable.name = "rep";
    replaceable.map = "ReplacableSkin";
    TModel3d &model = load(half.text() + full.text() + clear.text() + skin.text() + replaceable.text(), true);
    // The mask 0x3f covers the pass bits 0x10 and 0x20 and the four bits below them, so each
    // equality also proves that no other bit of the six is set.
    EXPECT_EQ(model.FindSubModel("half")->flags & 0x3fu, 0x20u);
    EXPECT_FLOAT_EQ(model.FindSubModel("half")->opacity, 0.5f);
    EXPECT_EQ(model.FindSubModel("full")->flags & 0x3fu, 0x10u);
    EXPECT_EQ(model.FindSubModel("full")->texture_name, "plank");
    EXPECT_EQ(model.FindSubModel("clear")->flags & 0x3fu, 0x20u) << "the material's explicit opacity 0";
    EXPECT_EQ(model.FindSubModel("clear")->selfillum_threshold, 0.4f);
    // A negative number as the map is taken as the material itself. -3 sets bit 0x04 and neither
    // pass bit, while the word ReplacableSkin gives -1 and still receives the opaque bit.
    EXPECT_EQ(model.FindSubModel("skin")->material, -3);
    EXPECT_EQ(model.FindSubModel("skin")->flags & 0x3fu, 0x04u);
    EXPECT_EQ(model.FindSubModel("rep")->material, -1);
    EXPECT_EQ(model.FindSubModel("rep")->flags & 0x3fu, 0x10u);
}

TEST_F(TextModel, RangeMatrixAndScalingAreRead) {
    t3d_definition far_away;
    far_away.name = "far";
    far_away.max_distance = "0";
    far_away.min_distance = "20";
    t3d_definition scaled;
    scaled.name = "scaled";
    scaled.matrix = "2 0 0 0  0 2 0 0  0 0 2 0  5 6 7 1";
    TModel3d &model = load(far_away.text() + scaled.text(), true);
    // A maximum distance of 0 is not a range of zero: it is replaced by 15000, stored squared as
    // 2.25e8. The minimum of 20 becomes 400.
    EXPECT_EQ(model.FindSubModel("far")->max_distance_sq, 2.25e8f);
    EXPECT_EQ(model.FindSubModel("far")->min_distance_sq, 400.0f);
    EXPECT_EQ(model.FindSubModel("far")->flags & submodel_flag::has_matrix, 0u);
    TSubModel *sub = model.FindSubModel("scaled");
    ASSERT_NE(sub->matrix, nullptr);
    EXPECT_EQ(glm::vec3((*sub->matrix)[3]), glm::vec3(5, 6, 7)) << "the fourth group is the translation";
    EXPECT_NE(sub->flags & submodel_flag::has_matrix, 0u);
    // The factors are measured along the three axes of the matrix; equal factors of 2 give kind 1.
    // The matrix is kept as written, and the scaling is only recorded and logged.
    EXPECT_EQ(sub->scaling_kind, 1);
    EXPECT_EQ(log_count("Bad model: transformation matrix for sub-model \"scaled\" imposes geometry scaling "
                        "(factors: 2.00, 2.00, 2.00)"),
              1);
}

// A parent is looked up among the sub-models already read, ignoring case, so it has to come before
// its children in the file. An orphan is kept at the top level, and being added last it becomes
// the root.
TEST_F(TextModel, SubModelsUnderOneParentComeOutInReverseOrderAndMissingParentsGoToTheTop) {
    t3d_definition base;
    base.name = "base";
    t3d_definition a;
    a.parent = "Base";
    a.name = "A";
    t3d_definition b;
    b.parent = "base";
    b.name = "B";
    t3d_definition orphan;
    orphan.parent = "later";
    orphan.name = "orphan";
    TModel3d &model = load(base.text() + a.text() + b.text() + orphan.text(), true);
    TSubModel *parent = model.FindSubModel("base");
    ASSERT_NE(parent->child, nullptr);
    EXPECT_EQ(parent->child->name, "B");
    EXPECT_EQ(parent->child->next->name, "A");
    EXPECT_EQ(model.Root()->name, "orphan");
    EXPECT_EQ(log_count("Bad model: parent for sub-model \"orphan\" doesn't exist or is located later in the "
                        "model data"),
              1);
}

// A name beginning with Light_On starts hidden even in a model that is not dynamic. The ending _on
// hides a sub-model only in a dynamic one, and only at the very end of the name, so "on_off_on_x"
// stays visible.
TEST_F(TextModel, VisibilityFollowsTheLightNames) {
    t3d_definition lit;
    lit.name = "Light_On01";
    t3d_definition suffix;
    suffix.name = "lamp_on";
    t3d_definition middle;
    middle.name = "on_off_on_x";
    // The checks on this model have to come before the second load(), which destroys it.
    TModel3d &still = load(lit.text() + suffix.text(), false, "still");
    EXPECT_EQ(still.FindSubModel("Light_On01")->visible, 0);
    EXPECT_EQ(still.FindSubModel("lamp_on")->visible, 1);
    TModel3d &moving = load(lit.text() + suffix.text() + middle.text(), true, "moving");
    EXPECT_EQ(moving.FindSubModel("lamp_on")->visible, 0);
    EXPECT_EQ(moving.FindSubModel("on_off_on_x")->visible, 1);
}

// A position (x, y, z) becomes (-x, z, y), so (1, 2, 3) turns into (-1, 3, 2).
TEST_F(TextModel, TheAxisChangeMovesVerticesAndMatrices) {
    t3d_definition plain;
    plain.name = "plain";
    plain.body = "numverts: 3\n1 1 2 3 0 0  4 5 6 0 0  0 0 9 0 0";
    t3d_definition placed;
    placed.name = "placed";
    placed.anim = "seconds";
    placed.matrix = "1 0 0 0  0 1 0 0  0 0 1 0  1 2 3 1";
    TModel3d &model = load(plain.text() + placed.text());
    EXPECT_EQ(model.FindSubModel("plain")->vertices[0].position, glm::vec3(-1, 3, 2));
    const glm::mat4 &m = *model.FindSubModel("placed")->matrix;
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(-1, 3, 2));
    // Each column of the matrix is mapped like a position, with no inverse change on the other
    // side. The matrix therefore still takes points in the file's axes and delivers converted
    // ones.
    EXPECT_EQ(glm::vec3(m[0]), glm::vec3(-1, 0, 0));
    EXPECT_EQ(glm::vec3(m[1]), glm::vec3(0, 0, 1));
}

TEST_F(TextModel, StaticTransformsAreBakedOnRequestAndAnimatedOnesKept) {
    Global.convert_models = 2;
    t3d_definition fixed;
    fixed.name = "fixed";
    fixed.matrix = "1 0 0 0  0 1 0 0  0 0 1 0  10 0 0 1";
    t3d_definition turning;
    turning.name = "turning";
    turning.anim = "wind";
    turning.matrix = fixed.matrix;
    TModel3d &model = load(fixed.text() + turning.text(), false, "baked");
    TSubModel *a = model.FindSubModel("fixed");
    // Once the translation is in the vertices, the matrix must become identity and lose its flag,
    // or the move would be applied twice.
    EXPECT_TRUE(is_identity_matrix(*a->matrix));
    EXPECT_EQ(a->flags & submodel_flag::has_matrix, 0u);
    EXPECT_EQ(a->vertices[0].position, glm::vec3(-10, 0, 0)) << "the converted translation moved the vertex";
    TSubModel *b = model.FindSubModel("turning");
    // An animated sub-model still needs its matrix as the frame it moves in, so its vertices are
    // left alone.
    EXPECT_FALSE(is_identity_matrix(*b->matrix));
    EXPECT_EQ(b->vertices[0].position, glm::vec3(0, 0, 0));
    EXPECT_TRUE(std::filesystem::exists("baked.e3d")) << "a positive setting writes the binary copy";
}

TEST_F(TextModel, ADynamicModelGetsASingleRootOnRequest) {
    Global.convert_models = 4;
    t3d_definition a;
    a.name = "a";
    t3d_definition b;
    b.name = "b";
    TModel3d &model = load(a.text() + b.text(), true);
    EXPECT_EQ(model.TopLevelCount(), 1);
    // Two sub-models come from the file and one root is created above them. FindSubModel must
    // still reach both through the new root.
    EXPECT_EQ(model.SubModelCount(), 3);
    EXPECT_EQ(model.Root()->ChildTotal(), 2);
    EXPECT_NE(model.Root()->flags & submodel_flag::animated, 0u);
    EXPECT_EQ(model.FindSubModel("a")->parent, model.Root());
}

TEST_F(TextModel, InputCutOffKeepsTheCompleteDefinitionsWithOneLine) {
    t3d_definition whole;
    whole.name = "whole";
    t3d_definition cut;
    cut.name = "cut";
    std::string text = whole.text() + cut.text();
    // The cut falls inside the last definition, after its name, which the log line can therefore
    // still give. The unfinished sub-model is discarded whole, and the load succeeds because a
    // complete one remains.
    text.resize(text.size() - 12);
    TModel3d &model = load(text, true);
    EXPECT_TRUE(loaded_);
    EXPECT_EQ(model.SubModelCount(), 1);
    EXPECT_NE(model.FindSubModel("whole"), nullptr);
    EXPECT_EQ(model.FindSubModel("cut"), nullptr);
    EXPECT_EQ(log_count("Bad model: sub-model \"cut\" cut off by the end of the file"), 1);
}

TEST_F(TextModel, AHugeCountIsNotTrustedAheadOfTheData) {
    t3d_definition def;
    def.name = "liar";
    // The count is a multiple of three and fits in an int, so neither of those limits stops it. At
    // 24 bytes for position and normal alone it would ask for 36 GB, so storage has to grow with
    // the corners actually read. Here only three follow.
    def.body = "numverts: 1500000000\n1 0 0 0 0 0 1 0 0 0 0 0 1 0 0";
    TModel3d &model = load(def.text(), true);
    EXPECT_EQ(model.SubModelCount(), 0);
    EXPECT_FALSE(loaded_);
    EXPECT_EQ(log_count("cut off by the end of the file"), 1);
    EXPECT_EQ(log_count("Bad model: failed to load 3d model \"m\""), 1);
}

TEST_F(TextModel, NestingBeyondTheLimitGoesToTheTopLevel) {
    std::string text;
    // The loop runs up to and including the limit, so it writes one definition more than a single
    // line of descent may hold, each naming the one before it as parent.
    for (int i = 0; i <= submodel_depth_limit; ++i) {
        t3d_definition def;
        def.type = "node";
        def.name = "n" + std::to_string(i);
        def.parent = i == 0 ? "none" : "n" + std::to_string(i - 1);
        text += def.text();
    }
    TModel3d &model = load(text);
    EXPECT_TRUE(loaded_);
    EXPECT_EQ(model.SubModelCount(), submodel_depth_limit + 1);
    // The last one is moved to the top level, not dropped: n0 heads the nested line, and the
    // deepest stands beside it.
    EXPECT_EQ(model.TopLevelCount(), 2);
    EXPECT_EQ(log_count("Bad model: sub-model \"n" + std::to_string(submodel_depth_limit) + "\" nested too deep"), 1);
}

TEST_F(TextModel, MissingKeywordsAreReportedAndReadingGoesOn) {
    // "kind:" stands where "type:" is expected and "texture:" where "map:" is. Each is logged
    // once, the fields after it are still read, and the sub-model is kept even with no vertices.
    const std::string text = "parent: none\nkind: mesh\nname: x\nanim: false\nambient: 0 0 0\ndiffuse: 0 0 0\n"
                             "specular: 0 0 0\nselfillum: false\nwire: false wirewidth: 1 opacity: 100 texture: none\n"
                             "maxdistance: 10 mindistance: 0 transform: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nnumverts: 0\n";
    TModel3d &model = load(text, true);
    EXPECT_EQ(log_count("Bad model: expected submodel type definition not found while loading model \"m\""), 1);
    EXPECT_EQ(log_count("Model map parse failure!"), 1);
    EXPECT_EQ(model.SubModelCount(), 1);
}

TEST_F(TextModel, AFileWithoutDefinitionsFailsToLoad) {
    // The file exists and can be read, but a comment yields no sub-model, and a model without any
    // counts as a failed load.
    load("// nothing here\n", false, "empty");
    EXPECT_FALSE(loaded_);
    EXPECT_EQ(log_count("Bad model: failed to load 3d model \"empty\""), 1);
}

} // namespace
} // namespace vk38::test
