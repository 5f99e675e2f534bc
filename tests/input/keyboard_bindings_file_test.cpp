/*
 * Tests how keyboard_input turns the text of a bindings file into command and key pairs, and how
 * those pairs become the map that lookups use. One group reads files through a keyboard without
 * defaults and compares the raw list, where order and repeats count. The other group runs set_up
 * on the driving or editor keyboard and asks the finished map in both directions, from key to
 * command and from command to key. Files go into the fixture's folder before the keyboard reads,
 * and a later pair on the same key replaces an earlier one, so the order of writing, filling,
 * reading and rebuilding matters.
 */
#include "input/driverkeyboard_input.h"

#include "input/editorkeyboard_input.h"
#include "input/keyboard_input.h"
#include "tests/input/input_test_support.h"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using vk38::test::lines_logged_starting;
using vk38::test::logged;

// Modifier bits are or-ed onto a GLFW key code, so 'A' and shift | 'A' are two separate entries
// that can carry different commands.
constexpr int shift = keyboard_input::shift_bit;
constexpr int ctrl = keyboard_input::ctrl_bit;
using binding = std::pair<input_command, int>;

// Bindings from the file alone, kept for inspection before the map is built.
class file_keyboard : public keyboard_input {
public:
    // Empties the list where other keyboards fill it, so the pairs that read_bindings_file adds
    // afterwards come from the file alone, also when the same object reads a second time.
    void fill_default_bindings() override { bindings_.clear(); }
    const std::vector<binding> &bindings() const { return bindings_; }
};

// Adds no behaviour, only a view of the protected list. The list must be looked at between
// fill_default_bindings and set_up, because set_up leaves it empty.
class defaults_keyboard : public driverkeyboard_input {
public:
    const std::vector<binding> &bindings() const { return bindings_; }
};

class BindingsFileTest : public vk38::test::InputTest {
protected:
    // Writes the text under the name the reader looks for, reads it with a fresh keyboard and
    // returns a copy, since the keyboard dies with the call. The check is EXPECT and not ASSERT
    // because a fatal assertion cannot be used in a function that returns a value.
    std::vector<binding> read(const std::string &text) {
        write_file(keyboard_input::bindings_file_name, text);
        file_keyboard keyboard;
        EXPECT_TRUE(keyboard.read_bindings_file());
        return keyboard.bindings();
    }
};

struct file_case {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other rows.
    const char *name;
    std::string text;
    // In the order the reader should add them, with duplicates listed as often as they are added.
    std::vector<binding> bindings;
};

// GoogleTest finds this overload by argument type. Without it a failing row would be printed as
// the raw bytes of the struct.
void PrintTo(const file_case &c, std::ostream *out) {
    *out << c.name;
}

class BindingsFileTable : public BindingsFileTest, public ::testing::WithParamInterface<file_case> {};

TEST_P(BindingsFileTable, ReadsTheBindings) {
    // An empty expected list matches only an empty result, so the rows without bindings also prove
    // that nothing was added.
    EXPECT_THAT(read(GetParam().text), ElementsAreArray(GetParam().bindings));
}

constexpr auto horn = input_command::hornlowactivate;
constexpr auto whistle = input_command::whistleactivate;

// The rows describe a state that runs along one line: a current key and the modifiers gathered so
// far. After "a shift" the pairs are 'A' and then shift | 'A', because the modifier is applied to
// the key already known. "none" drops both, so "ctrl a none b" ends with a plain 'B'. A word that
// is no key leaves the current key in place, so "a zz" adds 'A' twice, while "zz a" adds it once,
// there being no key yet at zz. Modifiers without a key add nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, BindingsFileTable,
    ::testing::Values(
        file_case{"shift_then_key", "hornlowactivate shift a\n", {{horn, shift | 'A'}}},
        file_case{"key_then_shift", "hornlowactivate a shift\n", {{horn, 'A'}, {horn, shift | 'A'}}},
        file_case{"none_starts_again", "hornlowactivate a none b\n", {{horn, 'A'}, {horn, 'B'}}},
        file_case{"none_drops_modifiers", "hornlowactivate ctrl a none b\n", {{horn, ctrl | 'A'}, {horn, 'B'}}},
        file_case{"modifiers_only", "hornlowactivate shift ctrl\nwhistleactivate none\n", {}},
        file_case{"command_alone", "hornlowactivate\n", {}},
        file_case{"both_modifiers", "hornlowactivate ctrl shift num_3\n", {{horn, shift | ctrl | GLFW_KEY_KP_3}}},
        file_case{
            "second_key_keeps_modifiers", "hornlowactivate shift a b\n", {{horn, shift | 'A'}, {horn, shift | 'B'}}},
        file_case{"mixed_case",
                  "HornLowActivate SHIFT A\nWHISTLEactivate Num_Enter\n",
                  {{horn, shift | 'A'}, {whistle, GLFW_KEY_KP_ENTER}}},
        file_case{"unknown_key_repeats_the_last", "hornlowactivate a zz\n", {{horn, 'A'}, {horn, 'A'}}},
        file_case{"unknown_key_first", "hornlowactivate zz a\n", {{horn, 'A'}}},
        file_case{"comments_and_blank_lines",
                  "// bindings\n\nhornlowactivate a // low horn\n/* two\nlines */\nwhistleactivate z\n",
                  {{horn, 'A'}, {whistle, 'Z'}}},
        file_case{"tabs_crlf_and_no_last_newline",
                  "hornlowactivate\ta\r\n\r\n  whistleactivate \t z",
                  {{horn, 'A'}, {whistle, 'Z'}}},
        file_case{"semicolon_is_a_key", "hornlowactivate ;\n", {{horn, GLFW_KEY_SEMICOLON}}},
        file_case{"backslash_is_a_key", "hornlowactivate \\\n", {{horn, GLFW_KEY_BACKSLASH}}}),
    [](const ::testing::TestParamInfo<file_case> &info) { return std::string(info.param.name); });

// Every key name against its code, written out here apart from the reader's table.
TEST_F(BindingsFileTest, EveryKeyNameHasItsCode) {
    std::vector<std::pair<std::string, int>> names;
    for (int digit = 0; digit <= 9; ++digit) {
        // The top row digits have their ASCII codes, 48 to 57, and the keypad digits are GLFW
        // codes from 320 to 329, so "3" is 51 and "num_3" is 323.
        names.emplace_back(std::to_string(digit), 48 + digit);
        names.emplace_back("num_" + std::to_string(digit), 320 + digit);
    }
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // Names are lower case but codes are those of the capitals: "c" gives 65 + 2 = 67, which
        // is 'C'.
        names.emplace_back(std::string(1, letter), 65 + (letter - 'a'));
    }
    const std::pair<const char *, int> others[] = {
        {"-", 45},      {"=", 61},      {"backspace", 259}, {"[", 91},       {"]", 93},      {"\\", 92},
        {";", 59},      {"'", 39},      {"enter", 257},     {",", 44},       {".", 46},      {"/", 47},
        {"space", 32},  {"pause", 284}, {"insert", 260},    {"delete", 261}, {"home", 268},  {"end", 269},
        {"num_/", 331}, {"num_*", 332}, {"num_-", 333},     {"num_+", 334},  {"num_.", 330}, {"num_enter", 335},
    };
    for (const auto &[name, code] : others) {
        names.emplace_back(name, code);
    }
    // 10 digits, 10 keypad digits, 26 letters and the 24 names listed singly make 70, so an entry
    // lost from the lists above is noticed before the comparison.
    ASSERT_EQ(names.size(), 70u);
    std::string text;
    std::vector<binding> expected;
    for (const auto &[name, code] : names) {
        // One line for each name keeps the names apart: key and modifiers start afresh on a new
        // line, so an unrecognized name would add no pair and the lists would differ in length.
        text += "generictoggle3 " + name + "\n";
        expected.emplace_back(input_command::generictoggle3, code);
    }
    EXPECT_THAT(read(text), ElementsAreArray(expected));
    EXPECT_EQ(lines_logged_starting("Keyboard binding"), 0);
}

TEST_F(BindingsFileTest, KeysWithoutANameCannotBeBound) {
    // The commands are valid and only the six key words are unknown. With no earlier key on either
    // line, none of them adds a pair.
    EXPECT_THAT(read("moveforward up\nmoveup page_up\nhornlowactivate f1 tab escape esc\n"), IsEmpty());
    EXPECT_EQ(lines_logged_starting("Keyboard binding included unrecognized key, "), 6);
}

TEST_F(BindingsFileTest, UnknownCommandAndKeyAreLoggedWithFileAndLine) {
    // The second round ends the file directly after "q6", so the last word and its line number
    // must also come out right at the end of the file.
    for (const char *ending : {"\n", ""}) {
        SCOPED_TRACE(*ending == '\n' ? "last line ended" : "last line not ended");
        // Starts the fixture afresh for each ending, so the count of 3 below belongs to one round.
        // With the messages of both rounds together the second count would be 6.
        vk38::test::InputTest::TearDown();
        vk38::test::InputTest::SetUp();
        const std::vector<binding> bindings =
            read(std::string("hornlowactivate a\n// a comment\n\nNoSuchCommand a\nwhistleactivate z Zz\n"
                             "radiotoggle ctrl q6") +
                 ending);
        EXPECT_THAT(bindings, ElementsAre(binding{horn, 'A'}, binding{whistle, 'Z'}, binding{whistle, 'Z'}))
            << "the unknown command's line is skipped, the unknown key's line goes on";
        // The message shows the word in lower case, as the reader compares it, and not as the file
        // spells it.
        EXPECT_TRUE(logged("Keyboard binding defined for unknown command, \"nosuchcommand\" "
                           "(file \"vk38_input-keyboard.ini\", line 4)"));
        EXPECT_TRUE(logged("Keyboard binding included unrecognized key, \"zz\" "
                           "(file \"vk38_input-keyboard.ini\", line 5)"));
        EXPECT_TRUE(logged("Keyboard binding included unrecognized key, \"q6\" "
                           "(file \"vk38_input-keyboard.ini\", line 6)"));
        // One message for the command and two for the keys. The "a" behind the unknown command
        // brings no message of its own.
        EXPECT_EQ(lines_logged_starting("Keyboard binding"), 3);
    }
}

TEST_F(BindingsFileTest, MissingFileOrFolderIsFalseAndLogsNothing) {
    file_keyboard keyboard;
    EXPECT_FALSE(keyboard.read_bindings_file());
    // A folder that bears the file's name must count as no file, even though the path now exists.
    std::filesystem::create_directory(dir / keyboard_input::bindings_file_name);
    EXPECT_FALSE(keyboard.read_bindings_file());
    EXPECT_THAT(keyboard.bindings(), IsEmpty());
    EXPECT_THAT(recent_log_lines(), IsEmpty());
}

TEST_F(BindingsFileTest, LaterBindingsOfAKeyWinAndTheMapIsNotCleared) {
    // Both lines claim a. The whistle comes second and takes it, which leaves the horn without a
    // key, and bound_key answers -1 for that.
    write_file(keyboard_input::bindings_file_name, "hornlowactivate a\nwhistleactivate a b\n");
    file_keyboard keyboard;
    ASSERT_TRUE(keyboard.read_bindings_file());
    keyboard.rebuild_key_map();
    EXPECT_EQ(keyboard.command_bound_to('A'), whistle);
    EXPECT_EQ(keyboard.command_bound_to('B'), whistle);
    EXPECT_EQ(keyboard.bound_key(horn), -1);

    write_file(keyboard_input::bindings_file_name, "hornlowactivate c\n");
    // Empties the list before the second read, so that the whistle found on 'A' below can only
    // come from the map built in the first round.
    keyboard.fill_default_bindings();
    ASSERT_TRUE(keyboard.read_bindings_file());
    keyboard.rebuild_key_map();
    EXPECT_EQ(keyboard.command_bound_to('A'), whistle) << "entries of earlier builds stay";
    EXPECT_EQ(keyboard.command_bound_to('C'), horn);
}

TEST_F(BindingsFileTest, DrivingDefaultsAreTheBuiltInTable) {
    defaults_keyboard keyboard;
    keyboard.fill_default_bindings();
    // The shipped file has 118 of these pairs, and the six walk keys make up the rest. First and
    // last pair are checked as well because order decides which command keeps a key.
    EXPECT_EQ(keyboard.bindings().size(), 124u);
    EXPECT_EQ(keyboard.bindings().front(), (binding{input_command::aidriverenable, shift | 'Q'}));
    EXPECT_EQ(keyboard.bindings().back(), (binding{input_command::motorblowersdisableall, ctrl | 'M'}));

    ASSERT_TRUE(keyboard.set_up()) << "no file: the defaults alone";
    EXPECT_THAT(keyboard.bindings(), IsEmpty()) << "dropped once the map is built";
    // The four r entries cover each combination of shift and ctrl on one key. The last two rows
    // have no binding, so a modified key must not fall back to its plain command.
    const std::pair<int, input_command> samples[] = {
        {'R', input_command::radiochanneldecrease},
        {shift | 'R', input_command::radiochannelincrease},
        {ctrl | 'R', input_command::radiotoggle},
        {shift | ctrl | 'R', input_command::radiostoptest},
        {GLFW_KEY_KP_3, input_command::trainbrakeincrease},
        {ctrl | GLFW_KEY_KP_3, input_command::trainbrakebasepressureincrease},
        {shift | ctrl | GLFW_KEY_PAUSE, input_command::radiostopsend},
        {GLFW_KEY_KP_ENTER, input_command::wheelspinbrakeactivate},
        {ctrl | GLFW_KEY_APOSTROPHE, input_command::interiorlightdimtoggle},
        {GLFW_KEY_SPACE, input_command::alerteracknowledge},
        {GLFW_KEY_PAGE_DOWN, input_command::movedown},
        {shift | 'A', input_command::none},
        {'K', input_command::none},
    };
    for (const auto &[bound, command] : samples) {
        EXPECT_EQ(keyboard.command_bound_to(bound), command) << std::hex << bound;
    }
    EXPECT_EQ(keyboard.bound_key(input_command::reverserdecrease), -1) << "r went to the radio channel";
    EXPECT_EQ(keyboard.bound_key(input_command::reverserincrease), 'D');
    EXPECT_EQ(keyboard.bound_key(input_command::alarmchaintoggle), shift | ctrl | 'B');
    for (const int walk :
         {GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_PAGE_UP, GLFW_KEY_PAGE_DOWN}) {
        EXPECT_TRUE(keyboard.is_movement_key(walk)) << walk;
    }
    EXPECT_FALSE(keyboard.is_movement_key('A'));
    // -1 is also what bound_key gives for a command without a key, so it must not pass as a walk
    // key.
    EXPECT_FALSE(keyboard.is_movement_key(-1));
}

TEST_F(BindingsFileTest, FileOverridesTheDefaultROnItsKeyOnly) {
    write_file(keyboard_input::bindings_file_name, "reverserdecrease r\nwhistleactivate a\nhornlowactivate k\n");
    driverkeyboard_input keyboard;
    ASSERT_TRUE(keyboard.set_up());
    EXPECT_EQ(keyboard.command_bound_to('R'), input_command::reverserdecrease);
    EXPECT_EQ(keyboard.bound_key(input_command::radiochanneldecrease), -1);
    EXPECT_EQ(keyboard.command_bound_to(shift | 'R'), input_command::radiochannelincrease) << "other keys stay";

    EXPECT_EQ(keyboard.command_bound_to('A'), whistle) << "the file's pair replaces the default on a";
    EXPECT_EQ(keyboard.command_bound_to('Z'), whistle) << "the default's own key stays";
    // Both 'A' and 'Z' now lead to the whistle. A search up the key codes that kept its last hit
    // would answer 'Z', so this shows that the order of the pairs decides.
    EXPECT_EQ(keyboard.bound_key(whistle), 'A') << "the file's key is met last";
    EXPECT_EQ(keyboard.command_bound_to('K'), horn);
    EXPECT_EQ(keyboard.bound_key(horn), 'K');
}

TEST_F(BindingsFileTest, FileWalkKeyIsCachedWithoutItsModifiers) {
    write_file(keyboard_input::bindings_file_name, "moveforward shift w\nmoveup u\n");
    driverkeyboard_input keyboard;
    ASSERT_TRUE(keyboard.set_up());
    // The map keeps the shift bit, while the walk key cache is asked with the bare key code.
    // Commands the file does not mention, such as moveback, keep their default walk key.
    EXPECT_EQ(keyboard.bound_key(input_command::moveforward), shift | 'W');
    EXPECT_TRUE(keyboard.is_movement_key('W'));
    EXPECT_TRUE(keyboard.is_movement_key('U'));
    EXPECT_FALSE(keyboard.is_movement_key(GLFW_KEY_UP)) << "one walk key per command: the file's";
    EXPECT_FALSE(keyboard.is_movement_key(GLFW_KEY_PAGE_UP));
    EXPECT_TRUE(keyboard.is_movement_key(GLFW_KEY_DOWN));
}

TEST_F(BindingsFileTest, ShippedFileKeepsTheDefaults) {
    driverkeyboard_input defaults;
    // Must run before the file is copied, or the reference keyboard would read it too and the
    // comparison would prove nothing.
    ASSERT_TRUE(defaults.set_up());
    std::filesystem::copy_file(vk38::test::source_dir() / "data" / keyboard_input::bindings_file_name,
                               dir / keyboard_input::bindings_file_name);
    driverkeyboard_input shipped;
    ASSERT_TRUE(shipped.set_up());
    // set_up also succeeds without a file, so a separate read proves that the copied file is there
    // and readable.
    ASSERT_TRUE(file_keyboard().read_bindings_file());
    EXPECT_THAT(recent_log_lines(), IsEmpty());
    for (int key = 0; key < keyboard_input::key_count; ++key) {
        for (const int modifiers : {0, shift, ctrl, shift | ctrl}) {
            EXPECT_EQ(shipped.command_bound_to(key | modifiers), defaults.command_bound_to(key | modifiers))
                << std::hex << (key | modifiers);
        }
    }
    // Equal maps are not enough here: a command can have several keys, and bound_key depends on
    // the order in which the pairs were met.
    for (std::size_t id = 0; id < command_count; ++id) {
        const auto command = static_cast<input_command>(id);
        EXPECT_EQ(shipped.bound_key(command), defaults.bound_key(command)) << description_of(command).name;
    }
    file_keyboard file_only;
    ASSERT_TRUE(file_only.read_bindings_file());
    EXPECT_EQ(file_only.bindings().size(), 118u) << "every default but the six walk keys";
}

TEST_F(BindingsFileTest, EditorHasTheSixWalkKeysAndReadsNoFile) {
    // Both lines would show if the file were read: w would become a walk key and a would sound the
    // horn.
    write_file(keyboard_input::bindings_file_name, "moveforward w\nhornlowactivate a\n");
    editorkeyboard_input keyboard;
    ASSERT_TRUE(keyboard.set_up());
    const std::pair<input_command, int> walks[] = {
        {input_command::moveleft, GLFW_KEY_LEFT},  {input_command::moveright, GLFW_KEY_RIGHT},
        {input_command::moveforward, GLFW_KEY_UP}, {input_command::moveback, GLFW_KEY_DOWN},
        {input_command::moveup, GLFW_KEY_PAGE_UP}, {input_command::movedown, GLFW_KEY_PAGE_DOWN},
    };
    for (const auto &[command, key] : walks) {
        EXPECT_EQ(keyboard.bound_key(command), key) << description_of(command).name;
        EXPECT_TRUE(keyboard.is_movement_key(key));
    }
    EXPECT_EQ(keyboard.command_bound_to('A'), input_command::none);
    EXPECT_FALSE(keyboard.is_movement_key('W'));
}

} // namespace
