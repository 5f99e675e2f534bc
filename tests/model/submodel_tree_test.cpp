/*
 * Builds small sub-model trees in memory and checks how they are linked, searched, flagged,
 * measured and given light levels. AddSubModel takes ownership of a detached sub-model and returns
 * a raw pointer, which the tests keep for as long as the model lives. A new element goes to the
 * front of its sibling list, so the last one added at the top level is Root() and expected orders
 * read backwards. The final test starts from a text file instead, to follow a loaded tree through
 * FinalizeLoad.
 */
#include "tests/model/model_test_support.h"

#include <glm/ext/matrix_transform.hpp>

#include <memory>
#include <vector>

namespace vk38::test {
namespace {

// The result has no parent or siblings yet; AddSubModel makes those links when the pointer is
// moved into it.
std::unique_ptr<TSubModel> named(const std::string &name, int type = submodel_type::transform) {
    auto sub = std::make_unique<TSubModel>();
    sub->name = name;
    sub->type = type;
    return sub;
}

gfx::bank_vertex at(float x, float y, float z) {
    gfx::bank_vertex v;
    v.position = glm::vec3(x, y, z);
    v.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    return v;
}

using SubModelTree = ModelTest;

// Each addition becomes the new head of its list: a, then b, a, then c, b, a. In the same way
// "second" ends up ahead of "body" at the top level. The total of 5 is two top-level sub-models
// plus three children.
TEST_F(SubModelTree, ChildrenAndTopLevelComeOutInReverseOrderOfAddition) {
    TModel3d model;
    TSubModel *body = model.AddSubModel(nullptr, named("body"));
    model.AddSubModel(body, named("a"));
    model.AddSubModel(body, named("b"));
    model.AddSubModel(body, named("c"));
    model.AddSubModel(nullptr, named("second"));

    std::vector<std::string> children;
    for (TSubModel *sub = body->child; sub != nullptr; sub = sub->next) {
        children.push_back(sub->name);
        EXPECT_EQ(sub->parent, body);
    }
    EXPECT_EQ(children, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(body->ChildTotal(), 3);
    EXPECT_EQ(model.Root()->name, "second");
    EXPECT_EQ(model.TopLevelCount(), 2);
    EXPECT_EQ(model.SubModelCount(), 5);
    EXPECT_NE(model.Flags() & model_flag::text_built, 0u);
}

TEST_F(SubModelTree, FindIgnoresCaseAndTheEmptyNameGivesTheRoot) {
    TModel3d model;
    EXPECT_EQ(model.FindSubModel("body"), nullptr) << "no root, nothing found";
    TSubModel *body = model.AddSubModel(nullptr, named("Body"));
    TSubModel *wheel = model.AddSubModel(body, named("Wheel1"));
    TSubModel *hub = model.AddSubModel(wheel, named("hub"));
    EXPECT_EQ(model.FindSubModel(""), body);
    EXPECT_EQ(model.FindSubModel("wheel1"), wheel);
    EXPECT_EQ(model.FindSubModel("HUB"), hub);
    // A prefix is no match: "wheel" must not find "Wheel1".
    EXPECT_EQ(model.FindSubModel("wheel"), nullptr);
    EXPECT_EQ(body->FindInTree("wheel1", false), nullptr) << "case kept when asked";
}

// The empty name is answered by FindSubModel itself, which hands back the root. FindInTree
// compares names and refuses an empty one, even where an unnamed sub-model exists.
TEST_F(SubModelTree, AnUnnamedOnlySubModelIsFoundByTheEmptyNameAlone) {
    TModel3d model;
    TSubModel *only = model.AddSubModel(nullptr, named(""));
    EXPECT_EQ(model.FindSubModel(""), only);
    EXPECT_EQ(model.FindSubModel("none"), nullptr);
    EXPECT_EQ(only->FindInTree("", true), nullptr) << "an empty name matches nothing";
}

// With duplicate names the result depends on this order. Neither chain element is called "twin",
// so the search goes into subtrees, and the one below "second" wins although "first" is the root.
TEST_F(SubModelTree, FindSearchesTheWholeChainBeforeAnySubtree) {
    TModel3d model;
    TSubModel *second = model.AddSubModel(nullptr, named("second"));
    TSubModel *deep = model.AddSubModel(second, named("twin"));
    TSubModel *first = model.AddSubModel(nullptr, named("first"));
    TSubModel *near_twin = model.AddSubModel(first, named("twin"));
    (void)near_twin;
    // Chain first -> second; the last element's subtree is searched first.
    EXPECT_EQ(model.FindSubModel("twin"), deep);
}

TEST_F(SubModelTree, CollectFlagsMarksMaterialChangesAndGathersTheBytesBelowAndAfter) {
    TModel3d plain;
    TSubModel *a = plain.AddSubModel(nullptr, named("a", submodel_type::mesh));
    TSubModel *b = plain.AddSubModel(nullptr, named("b", submodel_type::mesh));
    // Chain b -> a; b has a child with a different material.
    b->material = 1;
    b->flags |= submodel_flag::opaque;
    TSubModel *bc = plain.AddSubModel(b, named("bc", submodel_type::mesh));
    bc->material = 2;
    bc->flags |= submodel_flag::translucent;
    a->material = 3;
    a->flags |= 0x04;
    // The result packs two summaries: bits 16-23 carry flags from below b, bits 24-31 flags from
    // the siblings after it.
    const std::uint32_t collected = b->CollectFlags();
    EXPECT_NE(bc->flags & submodel_flag::material_change, 0u) << "child with another material";
    EXPECT_NE(b->flags & submodel_flag::material_change, 0u) << "next sibling with another material";
    // The child's low byte is 0xa0: 0x20 set above and 0x80 added by this same call as its
    // material mark. The mark therefore has to be set before the byte is passed up.
    EXPECT_EQ(collected & 0xff0000u, (0x20u | 0x80u) << 16) << "the child's low byte";
    EXPECT_EQ(collected & 0xff000000u, 0x04u << 24) << "the sibling's low byte";
    // With no child and no next sibling both summary bytes stay zero. Its low byte also went up as
    // plain 0x04, without a material mark, because nothing follows it to differ from.
    EXPECT_EQ(a->flags & 0xffff0000u, 0u) << "the chain's end collects nothing";
}

TEST_F(SubModelTree, ALongSiblingChainIsWalkedWithoutRecursion) {
    // Deep enough that walking the chain by recursion would exhaust the stack.
    constexpr int count = 300000;
    TModel3d model;
    for (int i = 0; i < count; ++i) {
        auto sub = named("s" + std::to_string(i), submodel_type::mesh);
        // Materials alternate between 1 and 2, so neighbours differ all along the chain and the
        // root must receive its material_change mark.
        sub->material = 1 + i % 2;
        // The first one added ends up last in the chain, so the only geometry sits behind 299999
        // siblings and finalising has to walk to the very end to reach it.
        if (i == 0) {
            sub->vertices = {at(0, 0, 0), at(1, 0, 0), at(0, 0, 1)};
        }
        model.AddSubModel(nullptr, std::move(sub));
    }
    EXPECT_EQ(model.TopLevelCount(), count);
    // A missing name forces a visit to the whole chain, and "S0" below is its last element.
    EXPECT_EQ(model.FindSubModel("missing"), nullptr);
    EXPECT_NE(model.FindSubModel("S0"), nullptr);
    model.Root()->SetEmissionLevel(0.5f, true, true);
    model.FinalizeLoad();
    EXPECT_NE(model.Flags() & model_flag::finalized, 0u);
    EXPECT_NE(model.Root()->flags & submodel_flag::material_change, 0u);
}

// Reading a top-level sub-model changes it: bits 24-31, where CollectFlags stores what comes from
// later siblings, are cleared on the one returned. Index 0 is the latest addition, and an index
// outside 0 to 1 gives null here.
TEST_F(SubModelTree, TopLevelSubModelClearsItsSiblingBitsAndChecksTheIndex) {
    TModel3d model;
    model.AddSubModel(nullptr, named("b"));
    TSubModel *a = model.AddSubModel(nullptr, named("a"));
    a->flags |= 0xab000000u;
    EXPECT_EQ(model.TopLevelSubModel(0), a);
    EXPECT_EQ(a->flags & 0xff000000u, 0u);
    EXPECT_EQ(model.TopLevelSubModel(1)->name, "b");
    EXPECT_EQ(model.TopLevelSubModel(2), nullptr);
    EXPECT_EQ(model.TopLevelSubModel(-1), nullptr);
}

TEST_F(SubModelTree, ModelTransformAndOffsetFollowTheAncestors) {
    TModel3d model;
    TSubModel *top = model.AddSubModel(nullptr, named("top"));
    top->own_matrix = std::make_unique<glm::mat4>(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    // matrix only points into own_matrix, so replacing own_matrix later would leave it dangling
    // until it is set again.
    top->matrix = top->own_matrix.get();
    TSubModel *middle = model.AddSubModel(top, named("middle"));
    TSubModel *leaf = model.AddSubModel(middle, named("leaf"));
    leaf->own_matrix = std::make_unique<glm::mat4>(glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)));
    leaf->matrix = leaf->own_matrix.get();
    glm::mat4 transform;
    // middle has no matrix and counts as identity, so the result is (10, 0, 0) + (1, 2, 3) = (11,
    // 2, 3).
    leaf->GetModelTransform(transform);
    EXPECT_EQ(glm::vec3(transform[3]), glm::vec3(11, 2, 3));

    glm::vec3 offset;
    Global.driver_frame_done = true;
    leaf->GetModelOffset(offset, 0.0f);
    EXPECT_EQ(offset, glm::vec3(11, 2, 3));
    // Until this flag is set the offset is converted on return: x is negated and y and z change
    // places, which turns (11, 2, 3) into (-11, 3, 2).
    Global.driver_frame_done = false;
    leaf->GetModelOffset(offset, 0.0f);
    EXPECT_EQ(offset, glm::vec3(-11, 3, 2)) << "text axes before the first driver frame";

    // Below the threshold the centroid of the vertices stands in.
    Global.driver_frame_done = true;
    // The plain offset (1, 2, 3) is far short of 100, so the centroid (1, 1, 0) is used. Moved by
    // top's translation it is (2, 3, 3), and the axis change makes it (-2, 3, 3) even though
    // driver_frame_done is set.
    middle->vertices = {at(0, 0, 0), at(2, 0, 0), at(1, 3, 0)};
    middle->GetModelOffset(offset, 100.0f);
    EXPECT_EQ(offset, glm::vec3(-2, 3, 3)) << "own vertices left: still in text axes";
    // Without vertices there is no centroid to use, so the plain offset comes back despite the
    // threshold.
    middle->vertices.clear();
    middle->GetModelOffset(offset, 100.0f);
    EXPECT_EQ(offset, glm::vec3(1, 2, 3));

    glm::vec3 current;
    // CurrentOffset leaves the ancestors out. It adds the sub-model's own matrix translation, if
    // there is one, to its current translation: (10, 0, 0) + (0, 0, 5).
    leaf->translation = glm::vec3(0, 0, 5);
    leaf->CurrentOffset(current);
    EXPECT_EQ(current, glm::vec3(10, 0, 5));
    middle->translation = glm::vec3(1, 1, 1);
    middle->CurrentOffset(current);
    EXPECT_EQ(current, glm::vec3(1, 1, 1));
}

// The height is the largest transformed y, but not less than zero. The highest vertex is at -1,
// which gives 0 as it stands and 3 when raised by 4. A points sub-model gives 0 even when raised.
TEST_F(SubModelTree, HighestVertexHeightOfAMeshBelowGroundIsZero) {
    TSubModel mesh;
    mesh.type = submodel_type::mesh;
    mesh.vertices = {at(0, -3, 0), at(1, -1, 0), at(0, -2, 1)};
    EXPECT_EQ(mesh.HighestVertexHeight(glm::mat4(1.0f)), 0.0f);
    EXPECT_EQ(mesh.HighestVertexHeight(glm::translate(glm::mat4(1.0f), glm::vec3(0, 4, 0))), 3.0f);
    mesh.type = submodel_type::points;
    EXPECT_EQ(mesh.HighestVertexHeight(glm::translate(glm::mat4(1.0f), glm::vec3(0, 4, 0))), 0.0f);
}

TEST_F(SubModelTree, LevelSettersWalkSiblingsAndChildrenAsAsked) {
    TModel3d model;
    TSubModel *c = model.AddSubModel(nullptr, named("c", submodel_type::free_spotlight));
    TSubModel *b = model.AddSubModel(nullptr, named("b", submodel_type::free_spotlight));
    TSubModel *a = model.AddSubModel(nullptr, named("a", submodel_type::mesh));
    TSubModel *a_child = model.AddSubModel(a, named("a1", submodel_type::free_spotlight));
    TSubModel *b_child = model.AddSubModel(b, named("b1", submodel_type::free_spotlight));

    // The first switch is for children and the second for siblings. Starting from a, this call
    // runs along the chain a, b, c without going down.
    a->SetLightOutputLevel(0.25f, false, true);
    EXPECT_EQ(b->light_output, 0.25f);
    EXPECT_EQ(c->light_output, 0.25f);
    EXPECT_EQ(a_child->light_output, 1.0f);
    EXPECT_EQ(b_child->light_output, 1.0f);

    a->SetEmissionLevel(0.5f, true, false);
    EXPECT_EQ(a->fourth_colour.a, 0.5f);
    EXPECT_EQ(a_child->fourth_colour.a, 0.5f);
    EXPECT_EQ(b->fourth_colour.a, 1.0f);

    // With both switches on, the children of siblings are reached as well, as b1 shows. A colour
    // that was never set reads as (-1, -1, -1).
    a->SetLightColour(glm::vec3(1, 0, 0), true, true);
    EXPECT_EQ(a->light_colour_override, glm::vec3(-1.0f)) << "only free spotlights take a light colour";
    EXPECT_EQ(a_child->light_colour_override, glm::vec3(1, 0, 0));
    EXPECT_EQ(b_child->light_colour_override, glm::vec3(1, 0, 0));
    EXPECT_EQ(c->light_colour_override, glm::vec3(1, 0, 0));
}

TEST_F(SubModelTree, NamesAreSetOnlyOnIndividuallyAllocatedSubModels) {
    TSubModel own;
    own.SetName("door");
    own.SetTextureName("wood");
    EXPECT_EQ(own.name, "door");
    EXPECT_EQ(own.texture_name, "wood");
    TSubModel element;
    // A new TSubModel has this bit set, which is why the names above were accepted. Once it is
    // cleared, SetName leaves the name as it was.
    element.flags &= ~submodel_flag::own_allocation;
    element.SetName("door");
    EXPECT_EQ(element.name, "");
}

TEST_F(SubModelTree, FinalizeUploadsGeometryAndMeasuresTheRadiusOfEachTopLevelTree) {
    t3d_definition top;
    top.name = "top";
    t3d_definition far_part;
    far_part.parent = "top";
    far_part.name = "far";
    // The leading 1 is the smoothing mask, followed by x, y, z and two texture coordinates for
    // each corner. One corner lies 8 units out, so the radius must come out above 5.
    far_part.body = "numverts: 3\n1 0 0 0 0 0  0 6 0 0 0  8 0 0 0 0";
    write_file("r.t3d", top.text() + far_part.text());
    TModel3d model;
    ASSERT_TRUE(model.LoadFromFile("r", true));
    TSubModel *t = model.FindSubModel("top");
    TSubModel *f = model.FindSubModel("far");
    EXPECT_FALSE(f->geometry) << "a dynamic text model waits for its user";
    model.FinalizeLoad();
    ASSERT_TRUE(t->geometry);
    ASSERT_TRUE(f->geometry);
    EXPECT_EQ(GfxRenderer.geometry_vertices(f->geometry).size(), 3u);
    EXPECT_FALSE(f->vertices.empty()) << "text sub-models keep their own lists";
    // Vertices are numbered from the leaves up: far takes 0 to 2, so top starts at 3.
    EXPECT_EQ(f->first_vertex, 0) << "children first";
    EXPECT_EQ(t->first_vertex, 3);
    EXPECT_GT(f->radius, 5.0f);
    EXPECT_GE(t->radius, f->radius) << "the top-level sub-model holds its subtree's radius";
    const float once = t->radius;
    // A second call must change nothing, neither the radius nor the uploaded vertices.
    model.FinalizeLoad();
    EXPECT_EQ(t->radius, once) << "finalised once";
    EXPECT_EQ(GfxRenderer.geometry_vertices(f->geometry).size(), 3u);
}

} // namespace
} // namespace vk38::test
