/*
 * Checks the helpers that turn names found in data files into files on disk. The first tests build
 * trees with mixed case and go through resolve_file_name, then through the calls that open or test
 * files by way of it. A table and a few direct calls cover the pure text helpers. The rest feed
 * bracketed name lists to read_name_variant through a cParser, checking the name picked, the token
 * left for the next read and the log lines for malformed lists.
 */
#include "foundation/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "tests/support/test_support.h"

namespace {

using FileNames = vk38::test::TempDirTest;

// Declared early because the include test uses it ahead of its definition.
bool log_holds(const std::string &text);

// A tree made on a case-insensitive file system: mixed case on disk, other cases in data.
class MixedCaseTree : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        write_file("Scenery/Models/Car.T3D", "car");
        write_file("Scenery/Models/Bus.e3d", "bus");
        write_file("Textures/Rail.DDS", "rail");
    }
};

struct resolve_case {
    const char *requested;
    const char *resolved;
};

// Dot steps stay in the result instead of being folded away, a doubled slash shrinks to one, and a
// trailing slash is kept.
const resolve_case resolve_cases[] = {
    {"Scenery/Models/Car.T3D", "Scenery/Models/Car.T3D"},
    {"scenery/models/car.t3d", "Scenery/Models/Car.T3D"},
    {"SCENERY\\MODELS\\car.t3d", "Scenery/Models/Car.T3D"},
    {"Scenery/models/BUS.E3D", "Scenery/Models/Bus.e3d"},
    {"scenery//models/car.t3d", "Scenery/Models/Car.T3D"},
    {"./textures/../Textures/rail.dds", "./Textures/../Textures/Rail.DDS"},
    {"scenery/", "Scenery/"},
    // Nothing matches: the name comes back with forward slashes only.
    {"scenery\\models\\tram.t3d", "scenery/models/tram.t3d"},
    {"nowhere/car.t3d", "nowhere/car.t3d"},
    {"", ""},
};

TEST_F(MixedCaseTree, ResolvesEachComponentIgnoringCase) {
    for (const auto &c : resolve_cases) {
        EXPECT_EQ(resolve_file_name(c.requested), c.resolved) << c.requested;
    }
}

TEST_F(MixedCaseTree, ResolvesAbsolutePaths) {
    const std::string root = dir.string();
    // Only the part below the temporary folder is misspelled; the root is given in its real case.
    EXPECT_EQ(resolve_file_name(root + "/scenery/models/CAR.t3d"), root + "/Scenery/Models/Car.T3D");
}

TEST_F(MixedCaseTree, OpensAndTestsFilesThroughTheResolver) {
    std::ifstream file = open_input_file("SCENERY/models/car.T3D");
    ASSERT_TRUE(file.is_open());
    std::string content;
    file >> content;
    EXPECT_EQ(content, "car");

    EXPECT_TRUE(file_is_readable("textures\\rail.dds"));
    EXPECT_FALSE(file_is_readable("textures/rail.png"));
    // A folder resolves to an existing path but still does not count as a readable file.
    EXPECT_FALSE(file_is_readable("scenery/models"));
    EXPECT_FALSE(file_is_readable(""));
}

TEST_F(MixedCaseTree, FindReadableFileTriesNamesThenExtensionsInOrder) {
    using result = std::pair<std::string, std::string>;
    // "tram" fails with both extensions before "car" is tried. The pair holds the name as
    // requested, not the spelling on disk, with the extension kept apart.
    EXPECT_EQ(find_readable_file({"scenery/models/tram", "scenery/models/car"}, {".e3d", ".t3d"}),
              result("scenery/models/car", ".t3d"));
    // "bus" with the second extension beats "car" with the first, so all extensions of one name
    // are tried before the next name.
    EXPECT_EQ(find_readable_file({"scenery/models/bus", "scenery/models/car"}, {".t3d", ".e3d"}),
              result("scenery/models/bus", ".e3d"));
    EXPECT_EQ(find_readable_file({"scenery/models/tram"}, {".e3d", ".t3d"}), result("", ""));
    EXPECT_EQ(find_readable_file({}, {".e3d"}), result("", ""));
}

TEST_F(FileNames, PrefersTheExactNameThenTheSmallestMatch) {
    write_file("data/Name.txt", "upper");
    write_file("data/NAME.txt", "all upper");
    write_file("data/name.txt", "lower");
    EXPECT_EQ(resolve_file_name("data/name.txt"), "data/name.txt");
    // No file is spelled "nAme.txt", so byte order decides: "NAME.txt" sorts before "Name.txt" and
    // "name.txt" because capitals come first.
    EXPECT_EQ(resolve_file_name("data/nAme.txt"), "data/NAME.txt");
}

// A FIFO would block its reader until a writer comes; a device is no file of data.
TEST_F(FileNames, OnlyRegularFilesAreReadable) {
    write_file("data/Ve30.fiz", "Param.");
    const vk38::test::guarded_fifo fifo(dir / "data/Pipe.fiz");
    // The two links show that the target's type counts: the one to a device is refused, the one to
    // a regular file is accepted.
    std::filesystem::create_symlink("/dev/null", dir / "data/Null.fiz");
    std::filesystem::create_symlink("Ve30.fiz", dir / "data/Link.fiz");

    // "data/pipe.fiz" has to be resolved to "Pipe.fiz" first, so the refusal is checked on the
    // resolved name as well as the exact one.
    for (const char *name : {"data/pipe.fiz", "data/Pipe.fiz", "data/null.fiz", "data", "/dev/null"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(file_is_readable(name));
        EXPECT_FALSE(open_input_file(name).is_open());
    }
    EXPECT_TRUE(file_is_readable("data/link.fiz"));
    EXPECT_TRUE(open_input_file("DATA/VE30.FIZ").is_open());

    using result = std::pair<std::string, std::string>;
    // Candidates that exist but are not regular files are passed over, and the search goes on to
    // the next name.
    EXPECT_EQ(find_readable_file({"data/pipe", "data/null", "data/ve30"}, {".fiz"}), result("data/ve30", ".fiz"));
    EXPECT_FALSE(is_regular_file_path("data/Pipe.fiz"));
    EXPECT_TRUE(is_regular_file_path("data/Ve30.fiz"));
}

TEST_F(FileNames, FifoNamedAsAnIncludeIsRefusedLikeAMissingFile) {
    reset_log_state();
    write_file("main.txt", "before include Pipe.inc end after");
    const vk38::test::guarded_fifo fifo(dir / "Pipe.inc");
    cParser parser("main.txt", cParser::buffer_FILE);
    EXPECT_EQ(parser.NextToken<std::string>(), "before");
    // The refused include adds no tokens and its "end" is consumed, so parsing goes straight on to
    // "after".
    EXPECT_EQ(parser.NextToken<std::string>(), "after");
    // The message shows the name in lower case, although the data file spells it "Pipe.inc".
    EXPECT_TRUE(log_holds("Failed to open file \"pipe.inc\""));
}

struct strip_case {
    const char *before;
    bool stripped;
    const char *after;
};

// Only the last dot after the last slash can start an extension, so "../car" is left alone and
// "a.tar.gz" loses just ".gz". A single final dot is removed, but two in a row are not.
const strip_case strip_cases[] = {
    {"models/car.t3d", true, "models/car"},
    {"../car", false, "../car"},
    {"a/../b.e3d", true, "a/../b"},
    {"name", false, "name"},
    {"car.", true, "car"},
    {"x..", false, "x.."},
    {"a.tar.gz", true, "a.tar"},
};

TEST(FileNameText, StripsTheExtensionButNotAParentStep) {
    for (const auto &c : strip_cases) {
        std::string name = c.before;
        // The result tells whether anything was cut, while the name itself is changed in place.
        EXPECT_EQ(strip_file_extension(name), c.stripped) << c.before;
        EXPECT_EQ(name, c.after) << c.before;
    }
}

TEST(FileNameText, SlashesAndDirectoryPart) {
    std::string name = "//a/b";
    strip_leading_slashes(name);
    EXPECT_EQ(name, "a/b");
    name = "///";
    strip_leading_slashes(name);
    EXPECT_EQ(name, "");

    name = "a\\b\\c.txt";
    to_forward_slashes(name);
    EXPECT_EQ(name, "a/b/c.txt");

    // The part returned keeps its final slash, so a file name can be appended directly; a name
    // without a slash gives an empty string.
    EXPECT_EQ(directory_part("/x"), "/");
    EXPECT_EQ(directory_part("x"), "");
    EXPECT_EQ(directory_part("a/b/c.txt"), "a/b/");
    EXPECT_EQ(directory_part("a/b/"), "a/b/");
}

class NameVariants : public vk38::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Seeding before each test makes the draws from this engine independent of which tests ran
        // earlier.
        Global.random_engine.seed(77u);
    }

    std::string read(cParser &parser) { return read_name_variant(parser, cParser::default_separators); }
};

TEST_F(NameVariants, PlainNameIsLowerCasedWithForwardSlashes) {
    cParser parser("Textures\\Wagons\\Red.DDS");
    EXPECT_EQ(read(parser), "textures/wagons/red.dds");
}

TEST_F(NameVariants, ListsOfOneOrNoAlternative) {
    cParser one("[ Only ] after");
    EXPECT_EQ(read(one), "only");
    // The closing bracket must be consumed with the list, or it would be read here in place of
    // "after".
    EXPECT_EQ(one.NextToken<std::string>(), "after");

    cParser none("[ ] after");
    EXPECT_EQ(read(none), "");
    EXPECT_EQ(none.NextToken<std::string>(), "after");
}

TEST_F(NameVariants, NestedListsAndTheTokenAfterThem) {
    cParser nested("[ [ inner\\a ] ] after");
    EXPECT_EQ(read(nested), "inner/a");
    EXPECT_EQ(nested.NextToken<std::string>(), "after");

    // An empty inner list is no alternative; the outer list goes on.
    cParser empty_inner("[ [ ] b ] after");
    EXPECT_EQ(read(empty_inner), "b");
    EXPECT_EQ(empty_inner.NextToken<std::string>(), "after");
}

bool log_holds(const std::string &text) {
    for (const std::string &line : recent_log_lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int log_lines_holding(const std::string &text) {
    int count = 0;
    for (const std::string &line : recent_log_lines()) {
        count += (line.find(text) != std::string::npos) ? 1 : 0;
    }
    return count;
}

TEST_F(NameVariants, UnclosedListEndsAtTheEndOfInputWithOneLogLine) {
    reset_log_state();
    cParser parser("[ a [ b\nc");
    const std::string name = read(parser);
    // Which alternative is drawn does not matter here, only that those read before the input ran
    // out still yield a name.
    EXPECT_TRUE(name == "a" || name == "b" || name == "c") << name;
    // Two lists are open when the input ends, yet the problem is to be logged once, not once per
    // level.
    EXPECT_EQ(log_lines_holding("Bad file: name list without \"]\" at the end of the input"), 1);
}

TEST_F(NameVariants, EachAlternativeIsPickedWithEqualChance) {
    std::map<std::string, int> picks;
    constexpr int draws = 3000;
    for (int i = 0; i < draws; ++i) {
        // Each draw needs a new parser because reading consumes the list. The engine is seeded
        // once in SetUp, so it moves on from draw to draw.
        cParser parser("[ a b c ]");
        ++picks[read(parser)];
    }
    ASSERT_EQ(picks.size(), 3u);
    for (const auto &[name, count] : picks) {
        // About 1000 picks are expected per name, with a standard deviation near 26, so 120 leaves
        // more than four deviations of room.
        EXPECT_NEAR(count, draws / 3, 120) << name;
    }
}

// A depth of 2 with "deep" gives "[ [ deep ] ] after"; the last word shows whether the whole list
// was consumed.
std::string nested_list(int depth, const std::string &name) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "[ ";
    }
    text += name;
    for (int i = 0; i < depth; ++i) {
        text += " ]";
    }
    return text + " after";
}

TEST_F(NameVariants, NestingIsLimited) {
    cParser deepest(nested_list(name_variant_depth_limit, "deep"));
    EXPECT_EQ(read(deepest), "deep");
    EXPECT_EQ(deepest.NextToken<std::string>(), "after");

    reset_log_state();
    cParser too_deep(nested_list(name_variant_depth_limit + 1, "deep"));
    EXPECT_EQ(read(too_deep), "");
    // Although the name is dropped, the brackets are still read to their matching end, so the
    // parser stays in step with the data.
    EXPECT_EQ(too_deep.NextToken<std::string>(), "after");
    // The expected text spells out 16, while the depths tested come from name_variant_depth_limit.
    EXPECT_TRUE(log_holds("Bad file: name list nested deeper than 16 levels"));

    // Far beyond the limit, the outcome is the same as one level beyond it.
    cParser far_too_deep(nested_list(1000, "deep"));
    EXPECT_EQ(read(far_too_deep), "");
    EXPECT_EQ(far_too_deep.NextToken<std::string>(), "after");
}

} // namespace
