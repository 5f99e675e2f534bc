/*
 * Checks how rail profiles are read from text files, numbered and looked up by name. The store is
 * static and remembers each name it has resolved, so it is reset around every test, and files are
 * written before or after the first lookup depending on what is being shown. Index 0 belongs to
 * the default profile and is also the answer for a name that cannot be loaded. The log
 * distinguishes a refused name from a file that would not open.
 */
#include "track/rail_profile.h"

#include "foundation/log.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class RailProfiles : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        // The base has to run first: it enters the temporary directory, where the store's relative
        // paths are then looked up.
        TempDirTest::SetUp();
        rail_profile_store::reset();
        reset_log_state();
    }
    void TearDown() override {
        rail_profile_store::reset();
        reset_log_state();
        TempDirTest::TearDown();
    }
    void write_profile(const std::string &name, const std::string &text) {
        write_file("models/tory/railprofile_" + name + ".txt", text);
    }
};

bool logged(const std::string &text) {
    for (const std::string &line : recent_log_lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(RailProfiles, MissingDefaultFileGivesTheBuiltInProfile) {
    rail_profile_store::ensure_default();
    const rail_profile &profile = rail_profile_store::at(0);
    // The first half is the rail and the second the blade, so vertices 11 and 12 lie on either
    // side of the division.
    ASSERT_EQ(profile.size(), 24u);
    EXPECT_EQ(profile[0].position, glm::vec3(0.111f, -0.18f, 0.0f));
    EXPECT_EQ(profile[5].normal, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(profile[5].texture, glm::vec2(0.45f, 0.0f));
    EXPECT_EQ(profile[11].position.x, -0.039f);
    EXPECT_EQ(profile[12].position, glm::vec3(0.01f, -0.18f, 0.0f));
    EXPECT_EQ(profile[23].texture.x, 1.0f);
    for (const gfx::bank_vertex &v : profile) {
        EXPECT_EQ(v.tangent, glm::vec4(0.0f));
    }
    EXPECT_EQ(rail_profile_store::find("default").index, 0);
}

TEST_F(RailProfiles, IndicesOutsideTheStoreGiveNoVertices) {
    // Before the default is loaded even index 0 has no profile, and the answer is an empty one
    // rather than an error.
    EXPECT_TRUE(rail_profile_store::at(0).empty());
    rail_profile_store::ensure_default();
    EXPECT_TRUE(rail_profile_store::at(1).empty());
    EXPECT_TRUE(rail_profile_store::at(-1).empty());
}

TEST_F(RailProfiles, DefaultFileReplacesTheBuiltInProfile) {
    // Each vertex takes five numbers: position x and y, normal x and y, and texture x. The second
    // line gives position (0.05, 0), normal (0, 1) and texture 1; the remaining components are
    // zero.
    write_profile("default", "0.1 -0.2 1 0 0\n0.05 0 0 1 1\n");
    rail_profile_store::ensure_default();
    ASSERT_EQ(rail_profile_store::at(0).size(), 2u);
    EXPECT_EQ(rail_profile_store::at(0)[1].position, glm::vec3(0.05f, 0.0f, 0.0f));
    EXPECT_EQ(rail_profile_store::at(0)[1].texture.x, 1.0f);
}

TEST_F(RailProfiles, EnsureDefaultRunsOnce) {
    rail_profile_store::ensure_default();
    write_profile("default", "1 1 1 1 1\n");
    rail_profile_store::ensure_default();
    // The file written in between would have given one vertex.
    EXPECT_EQ(rail_profile_store::at(0).size(), 24u);
}

TEST_F(RailProfiles, SeparatorsCommentsAndAnIncompleteLastGroup) {
    // 23 numbers: four vertices and three left over.
    write_profile("s49", "// a test rail\n"
                         "{0.1, -0.2; 1, 0, 0}\n"
                         "{0.2, -0.1; 0.707, 0.707, 0.25}\n"
                         "0.3\t0 0 1 0.5\n"
                         "0.4 0.0 -1 0 1 /* last */\n"
                         "9 9 9\n");
    const rail_profile profile = rail_profile_store::load_file("s49");
    // Braces, commas, semicolons and tabs only separate numbers, and comments are skipped.
    // Vertices are formed from the stream in groups of five, so 23 / 5 gives 4 and the last three
    // numbers are dropped.
    ASSERT_EQ(profile.size(), 4u);
    EXPECT_EQ(profile[1].position, glm::vec3(0.2f, -0.1f, 0.0f));
    EXPECT_EQ(profile[1].normal, glm::vec3(0.707f, 0.707f, 0.0f));
    EXPECT_EQ(profile[1].texture, glm::vec2(0.25f, 0.0f));
    EXPECT_EQ(profile[3].normal.x, -1.0f);
}

TEST_F(RailProfiles, OddVertexCountIsKeptWhole) {
    write_profile("odd", "1 0 0 1 0\n2 0 0 1 0\n3 0 0 1 0\n4 0 0 1 0\n5 0 0 1 0\n");
    const rail_profile_ref ref = rail_profile_store::find("odd");
    ASSERT_EQ(rail_profile_store::at(ref.index).size(), 5u);
    // The builder's half: two rail and two blade vertices, the fifth unused.
    EXPECT_EQ(rail_profile_store::at(ref.index).size() / 2, 2u);
}

TEST_F(RailProfiles, NewNamesGetNewIndicesAndAreLoadedOnce) {
    write_profile("s60", "1 0 0 1 0\n");
    write_profile("uic", "2 0 0 1 0\n3 0 0 1 0\n");
    const rail_profile_ref s60 = rail_profile_store::find("s60");
    const rail_profile_ref uic = rail_profile_store::find("uic");
    EXPECT_EQ(s60.name, "s60");
    // Numbering starts at 1 even though the default was not asked for, since index 0 is kept for
    // it.
    EXPECT_EQ(s60.index, 1);
    EXPECT_EQ(uic.index, 2);
    EXPECT_EQ(rail_profile_store::at(2).size(), 2u);
    write_profile("s60", "7 0 0 1 0\n7 0 0 1 0\n7 0 0 1 0\n");
    EXPECT_EQ(rail_profile_store::find("s60").index, 1);
    // Still one vertex, although the file now holds three.
    EXPECT_EQ(rail_profile_store::at(1).size(), 1u);
}

TEST_F(RailProfiles, MissingFileMapsToDefaultAndIsTriedOnce) {
    const rail_profile_ref first = rail_profile_store::find("Narrow");
    // The reference keeps the name it was asked for, even when it points at the default.
    EXPECT_EQ(first.name, "Narrow");
    EXPECT_EQ(first.index, 0);
    // Appearing later changes nothing: the name is already mapped.
    write_profile("Narrow", "1 0 0 1 0\n");
    const rail_profile_ref second = rail_profile_store::find("Narrow");
    EXPECT_EQ(second.name, "Narrow");
    EXPECT_EQ(second.index, 0);
}

TEST_F(RailProfiles, FileNamesResolveCaseInsensitively) {
    write_profile("heavy", "1 0 0 1 0\n");
    // An index of 0 would mean that the file was not found.
    EXPECT_EQ(rail_profile_store::find("Heavy").index, 1);
}

TEST_F(RailProfiles, AFifoIsRefusedLikeAMissingFile) {
    // Making a FIFO does not create its parent folders.
    std::filesystem::create_directories(dir / "models" / "tory");
    const vk38::test::guarded_fifo fifo(dir / "models" / "tory" / "railprofile_pipe.txt");
    const rail_profile_ref ref = rail_profile_store::find("pipe");
    EXPECT_EQ(ref.index, 0);
    EXPECT_TRUE(logged("Failed to open file"));
}

class UnsafeNames : public RailProfiles, public ::testing::WithParamInterface<const char *> {};

TEST_P(UnsafeNames, AreRefusedWithALogLine) {
    // Files the names would reach if they were used as paths.
    write_file("models/tory/railprofile_sub/x.txt", "1 0 0 1 0\n");
    write_file("models/railprofile.txt", "1 0 0 1 0\n");
    write_file("models/tory/railprofile_a..b.txt", "1 0 0 1 0\n");
    const rail_profile_ref ref = rail_profile_store::find(GetParam());
    // Since the files exist, falling back to 0 comes from the name and not from a missing file.
    EXPECT_EQ(ref.index, 0);
    EXPECT_EQ(ref.name, GetParam());
    EXPECT_TRUE(logged(std::string("rail profile name \"") + GetParam() + "\" refused"));
}

// "a..b" holds no separator and names a plain file in the folder; the two dots alone get it
// refused.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeNames, ::testing::Values("sub/x", "sub\\x", "../../railprofile", "a..b"));

} // namespace
