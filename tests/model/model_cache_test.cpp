/*
 * Checks how TModelCache finds models by name, loads each once and hands the same pointer to later
 * callers. The tests write small text models into a temporary working folder, ask for them by name
 * and compare the returned pointers, the located names and the recent log lines. Counting log
 * lines is what tells a cached answer from a second read, so the counts rely on the fixture
 * clearing the log and the cache before each test.
 */
#include "tests/model/model_test_support.h"

namespace vk38::test {
namespace {

using ModelCache = ModelTest;

std::string one_mesh(const std::string &name) {
    t3d_definition def;
    def.name = name;
    return def.text();
}

TEST_F(ModelCache, CapitalsAndExtensionsNameTheSameModelAndTheFileIsReadOnce) {
    write_file("shed.t3d", one_mesh("roof"));
    TModel3d *first = TModelCache::ModelByName("SHED.t3d", false);
    // The later lookups are compared with this pointer. If it were null, two failed lookups would
    // also count as equal.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TModelCache::ModelByName("shed", false), first);
    // Only the text file exists here, so the extension in the request does not choose the format.
    EXPECT_EQ(TModelCache::ModelByName("Shed.e3d", false), first);
    EXPECT_EQ(log_count("Loading text format 3d model data from \"shed.t3d\""), 1);
    EXPECT_NE(first->FindSubModel("roof"), nullptr);
}

TEST_F(ModelCache, ModelsAreLookedUpBelowTheModelsFolderToo) {
    write_file("models/tower.t3d", one_mesh("mast"));
    TModel3d *below = TModelCache::ModelByName("models/tower", false);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(TModelCache::ModelByName("tower", false), below) << "found through the \"models/\" candidate";
    EXPECT_EQ(log_count("Loading text format"), 1);

    // Now the bare name comes first and the name with its folder second. The count goes from 1 to
    // 2 and not to 3, so both spellings share one entry.
    write_file("models/kiosk.t3d", one_mesh("wall"));
    TModel3d *bare = TModelCache::ModelByName("kiosk", false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(TModelCache::ModelByName("models/kiosk", false), bare);
    EXPECT_EQ(log_count("Loading text format"), 2);
}

TEST_F(ModelCache, ProbingPrefersTheBinaryFileAndTheNameBeforeTheModelsFolder) {
    write_file("a.t3d", one_mesh("x"));
    // An empty file will do, because only the located name is checked and nothing is loaded.
    write_file("models/a.e3d", "");
    EXPECT_EQ(TModelCache::LocateFile("a"), "models/a") << "binary first, wherever it lies";
    write_file("a.e3d", "");
    EXPECT_EQ(TModelCache::LocateFile("a"), "a");
    write_file("models/b.t3d", one_mesh("x"));
    EXPECT_EQ(TModelCache::LocateFile("b"), "models/b");
    EXPECT_EQ(TModelCache::LocateFile("c"), "");
    std::filesystem::create_directories("d.t3d");
    EXPECT_EQ(TModelCache::LocateFile("d"), "") << "a folder is no model file";
}

TEST_F(ModelCache, WithBothFilesTheBinaryOneIsLoaded) {
    write_file("pair.t3d", one_mesh("from_text"));
    // Loaded directly and not through the cache, so the cache still has no entry for "pair" when
    // it is asked below.
    TModel3d text;
    ASSERT_TRUE(text.LoadFromFile("pair", false));
    ASSERT_TRUE(text.SaveToBinFile("pair.e3d"));
    reset_log_state();
    TModel3d *model = TModelCache::ModelByName("pair", false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(log_count("Loading binary format 3d model data from \"pair.e3d\""), 1);
    EXPECT_EQ(log_count("Loading text format"), 0);
    EXPECT_EQ(model->Flags() & model_flag::text_built, 0u);
}

TEST_F(ModelCache, AMissingModelIsLoggedOnceAndRemembered) {
    EXPECT_EQ(TModelCache::ModelByName("Nowhere", false), nullptr);
    EXPECT_EQ(TModelCache::ModelByName("nowhere", false), nullptr);
    EXPECT_EQ(log_count("Bad file: failed do locate 3d model file \"nowhere\""), 1);
    write_file("nowhere.t3d", one_mesh("late"));
    EXPECT_EQ(TModelCache::ModelByName("nowhere", false), nullptr) << "not tried again";
}

TEST_F(ModelCache, AFileThatDoesNotLoadIsRememberedUnderItsLocatedName) {
    // The file can be located but holds only a comment, so the failure comes from loading and not
    // from the search.
    write_file("models/broken.t3d", "// no definitions\n");
    EXPECT_EQ(TModelCache::ModelByName("broken", false), nullptr);
    EXPECT_EQ(TModelCache::ModelByName("models/broken", false), nullptr);
    EXPECT_EQ(log_count("Loading text format"), 1);
    EXPECT_EQ(log_count("Bad model: failed to load 3d model \"models/broken\""), 1);
}

TEST_F(ModelCache, TheAssetFolderIsRestoredAfterEveryLoad) {
    // The shared path is checked after a load that succeeds, one that fails, and one that fails
    // with the dynamic flag set.
    write_file("scenery/sheds/hut.t3d", one_mesh("x"));
    ASSERT_NE(TModelCache::ModelByName("scenery/sheds/hut", false), nullptr);
    EXPECT_EQ(Global.texture_path, "textures/");
    EXPECT_EQ(TModelCache::ModelByName("scenery/sheds/gone", false), nullptr);
    EXPECT_EQ(Global.texture_path, "textures/");
    EXPECT_EQ(TModelCache::ModelByName("scenery/sheds/gone", true), nullptr);
    EXPECT_EQ(Global.texture_path, "textures/");
}

TEST_F(ModelCache, DynamicTextModelsAreLeftForTheirUserToFinalise) {
    write_file("cab.t3d", one_mesh("desk"));
    TModel3d *model = TModelCache::ModelByName("cab", true);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Flags() & model_flag::finalized, 0u);
    EXPECT_EQ(model->BinaryFileName(), "cab.e3d");
    model->FinalizeLoad();
    EXPECT_NE(model->Flags() & model_flag::finalized, 0u);
    EXPECT_FALSE(std::filesystem::exists("cab.e3d")) << "no binary copy without \"convertmodels\"";
}

} // namespace
} // namespace vk38::test
