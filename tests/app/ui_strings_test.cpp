/*
 * Checks the interface texts that build_ui_strings() fills from Global.ui_language: ui_strings,
 * read by entry number, and cab_control_labels, looked up by cab keyword. The tests mostly go
 * through the fixture's build(), which empties both globals, sets the language and builds again,
 * so one test can compare two languages. Expected texts are literals tied to entry numbers, so a
 * reordered or reworded table fails here. Further tests compare printf conversions between the
 * languages and read a text while the tables are still empty.
 */
#include "app/ui_strings.h"

#include "foundation/config.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// Both tables are built by one call; each test starts from empty globals.
class UiStrings : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        // The setting outlives the test, so it goes back to "pl" for whatever runs next in the
        // same process.
        Global.ui_language = "pl";
    }
    static void clear() {
        ui_strings.clear();
        cab_control_labels.clear();
    }
    static void build(const std::string &language) {
        clear();
        Global.ui_language = language;
        build_ui_strings();
    }
};

struct language_case {
    const char *setting;
    const char *loading_scenery; // entry 32
    const char *quit_question;   // entry 33
};

class UiStringsLanguage : public UiStrings, public ::testing::WithParamInterface<language_case> {};

TEST_P(UiStringsLanguage, TheSettingChoosesTheTableExactlyAndAnythingElseGivesEnglish) {
    build(GetParam().setting);
    // This has to be an ASSERT: the next lines index the vector and would read past its end if the
    // table were short.
    ASSERT_EQ(ui_strings.size(), ui_string_count);
    EXPECT_EQ(ui_strings[ui_text::loading_scenery], GetParam().loading_scenery);
    EXPECT_EQ(ui_strings[ui_text::quit_question], GetParam().quit_question);
    EXPECT_EQ(cab_control_labels.size(), cab_control_label_count);
}

INSTANTIATE_TEST_SUITE_P(Languages, UiStringsLanguage,
                         ::testing::Values(language_case{"en", "Loading scenery", "Quit simulation?"},
                                           language_case{"pl", "Wczytywanie scenerii", "Zakończyć symulację?"},
                                           language_case{"EN", "Loading scenery", "Quit simulation?"},
                                           language_case{"de", "Loading scenery", "Quit simulation?"},
                                           language_case{"", "Loading scenery", "Quit simulation?"}));

TEST_F(UiStrings, EntriesSpotCheckedInBothLanguages) {
    build("en");
    EXPECT_EQ(ui_strings[0], "Driving Aid");
    // One printf pass turns the four percent signs into two, which is still a valid pair for a
    // second pass.
    EXPECT_EQ(ui_strings[4], " Grade: %.1f%%%%");
    EXPECT_EQ(ui_strings[45], "Mode windows");
    EXPECT_EQ(ui_strings[141], "interactive part");
    build("pl");
    EXPECT_EQ(ui_strings[0], "Pomocnik");
    EXPECT_EQ(ui_strings[7], "!CZUWAK!  ");
    EXPECT_EQ(ui_strings[46], "nastawnik jazdy");
    EXPECT_EQ(ui_strings[131], "bateria");
}

struct label_case {
    const char *keyword;
    const char *english;
};

// The trailing colon belongs to the key, so "dirkey" gives an empty label just as an unknown
// keyword does.
TEST_F(UiStrings, ControlLabelsOfKeywords) {
    build("en");
    const std::vector<label_case> cases{
        {"dirkey:", "reverser"},
        {"universal5:", "interactive part"},
        {"mainctrl:", "master controller"},
        {"battery_sw:", "battery"},
        {"dirkey", ""},
        {"nosuch_sw:", ""},
        {"", ""},
    };
    for (const label_case &c : cases) {
        EXPECT_EQ(cab_control_label(c.keyword), c.english) << "keyword \"" << c.keyword << "\"";
    }
    EXPECT_EQ(ui_strings[81], ui_strings[83]) << "door_left_sw: and doorlefton_sw:";
    EXPECT_EQ(cab_control_label("door_left_sw:"), cab_control_label("doorlefton_sw:"));
    build("pl");
    EXPECT_EQ(cab_control_label("dirkey:"), "nastawnik kierunku");
}

TEST_F(UiStrings, AKeywordAlreadyLabelledKeepsItsLabel) {
    build("en");
    Global.ui_language = "pl";
    // No clear() comes before this second build: ui_strings changes language, but labels already
    // present stay English.
    build_ui_strings();
    EXPECT_EQ(ui_strings[49], "nastawnik kierunku");
    EXPECT_EQ(cab_control_label("dirkey:"), "reverser");
}

// The printf conversions of a format in order, "%%" pairs left out.
std::vector<std::string> conversions(const std::string &format) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            // Skips the second sign of the pair, which would otherwise be read as the start of a
            // conversion.
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // Passes over flags, width and precision: for "%.1f" at i = 0, end stops at 3 and four
        // characters are kept.
        while (end < format.size() && std::string("0123456789.-+ #").find(format[end]) != std::string::npos) {
            ++end;
        }
        found.push_back(format.substr(i, end + 1 - i));
        i = end;
    }
    return found;
}

TEST_F(UiStrings, EveryPolishFormatHasTheConversionsOfItsEnglishEntryInOrder) {
    build("en");
    // A copy is needed because the next build() empties ui_strings.
    const std::vector<std::string> english = ui_strings;
    build("pl");
    for (std::size_t entry = 0; entry < ui_string_count; ++entry) {
        EXPECT_EQ(conversions(ui_strings[entry]), conversions(english[entry])) << "entry " << entry;
    }
    EXPECT_EQ(conversions(ui_strings[ui_text::vehicle_controllers]).size(), 12u) << "with the motor-fan pair";
}

TEST_F(UiStrings, BeforeALanguageIsChosenTheInterfaceShowsEnglish) {
    EXPECT_EQ(ui_string(ui_text::loading), "Loading");
    // An index equal to the count lies one past the last entry and gives an empty text.
    EXPECT_EQ(ui_string(ui_string_count), "");
    build("pl");
    EXPECT_EQ(ui_string(ui_text::loading), "Ładowanie");
}

} // namespace
