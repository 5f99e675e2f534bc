/*
 * Loads the models from the source tree's data/models folder and checks known facts about them,
 * such as named submodels, heights, visibility and animation kinds. load() replaces the model that
 * the fixture owns, so a reference from an earlier call is no longer valid after the next one. The
 * last test also compares each model with its copy in binary form.
 */
#include "tests/model/model_test_support.h"

#include "simulation/simulation_time.h"

namespace vk38::test {
namespace {

class ShippedModels : public ModelTest {
protected:
    TModel3d &load(const std::string &name) {
        model_ = std::make_unique<TModel3d>();
        // The working folder is a temporary one, so the path has to start at source_dir().
        // ASSERT_TRUE cannot be used here because it needs a function that returns void.
        EXPECT_TRUE(model_->LoadFromFile((source_dir() / "data" / "models" / name).string(), false)) << name;
        return *model_;
    }
    std::unique_ptr<TModel3d> model_;
};

TEST_F(ShippedModels, TheSignalMastCarriesLampsAndHiddenLitLenses) {
    TModel3d &mast = load("signal_mast");
    EXPECT_EQ(log_count("Bad model"), 0);
    for (const char *name : {"lamp_green", "lamp_red"}) {
        TSubModel *lamp = mast.FindSubModel(name);
        ASSERT_NE(lamp, nullptr) << name;
        EXPECT_EQ(lamp->type, submodel_type::free_spotlight);
    }
    EXPECT_EQ(mast.FindSubModel("Light_On00")->visible, 0);
    EXPECT_EQ(mast.FindSubModel("lens_red")->visible, 1);
    EXPECT_GT(mast.Root()->radius, 5.0f);
    EXPECT_LT(mast.Root()->radius, 8.0f);
}

TEST_F(ShippedModels, TheBuildingStandsOnTheGround) {
    TModel3d &building = load("building");
    EXPECT_EQ(log_count("Bad model"), 0);
    TSubModel *roof = building.FindSubModel("roof");
    ASSERT_NE(roof, nullptr);
    glm::mat4 transform;
    roof->GetModelTransform(transform);
    EXPECT_NEAR(roof->HighestVertexHeight(transform), 4.6f, 1e-5f) << "z up in the file is y up here";
    EXPECT_EQ(building.FindSubModel("walls")->ChildTotal(), 5);
}

TEST_F(ShippedModels, TheClockHandsFollowTheScenarioClock) {
    TModel3d &clock = load("clock");
    EXPECT_EQ(log_count("Bad model"), 0);
    for (const auto &[name, kind] : {std::pair{"hours", animation_kind::hours}, std::pair{"minutes", animation_kind::minutes},
                                     std::pair{"seconds", animation_kind::seconds}}) {
        TSubModel *hand = clock.FindSubModel(name);
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->current_animation, kind);
        EXPECT_NE(hand->flags & submodel_flag::animated, 0u);
    }
    // The dial stands 3 m up, facing the viewer.
    TSubModel *face = clock.FindSubModel("face");
    glm::mat4 transform;
    face->GetModelTransform(transform);
    // Column 3 of the matrix holds the translation, and its element 1 is the height.
    EXPECT_NEAR(transform[3][1], 3.0f, 1e-6f);
}

TEST_F(ShippedModels, EachShippedModelSurvivesTheBinaryForm) {
    for (const char *name : {"signal_mast", "building", "clock"}) {
        TModel3d &text = load(name);
        // The copy goes into the temporary folder, where no text file has this name, so the load
        // below can only be reading the binary form.
        ASSERT_TRUE(text.SaveToBinFile(std::string(name) + ".e3d"));
        TModel3d binary;
        ASSERT_TRUE(binary.LoadFromFile(name, false));
        EXPECT_EQ(binary.SubModelCount(), text.SubModelCount()) << name;
        EXPECT_EQ(binary.VertexTotal(), text.VertexTotal()) << name;
        EXPECT_GT(binary.Root()->radius, 0.0f) << name;
    }
}

} // namespace
} // namespace vk38::test
