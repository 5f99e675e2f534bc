/*
 * Checks how cParser turns text or files into tokens: separators, comments, quotes, includes with
 * parameters, queueing and number conversion. A test builds a parser over a string or a temporary
 * file and drains it, either with ScanToken, which returns tokens directly, or with FetchTokens,
 * which fills a queue that the >> operators empty. Many tests run both routes, or a file and a
 * string with equal contents, and use one as the reference for the other. Settings such as the
 * group hooks, the include work limit and the wide scan switch are process-wide, so the fixture
 * puts them back around each test, and failures inside the parser are observed through the recent
 * log lines.
 */
#include "foundation/parser.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The parser is configured partly through process-wide functions, so a test that changes one leaks
// it into the next unless this fixture restores it. A new global switch needs its reset added
// here.
class ParserTest : public vk38::test::TempDirTest {
protected:
    // The base runs first here and last in TearDown, so the resets take place while the temporary
    // directory is in use. Clearing the log matters because some tests count its lines exactly.
    void SetUp() override {
        TempDirTest::SetUp();
        reset_global_config();
        Global.debug_log = 1; // no console echo
        reset_log_state();
        reset_parser_group_hooks();
        reset_parser_include_work_limit();
    }
    // The wide scan switch is restored only here and in the test that flips it. An ASSERT returns
    // from a test body at once, so cleanup at the end of a test cannot be relied on, while
    // TearDown still runs.
    void TearDown() override {
        set_parser_wide_scan(true);
        reset_parser_include_work_limit();
        reset_parser_group_hooks();
        reset_log_state();
        TempDirTest::TearDown();
    }

    // Reads to the end of input, which the parser signals with an empty token. The loop therefore
    // depends on the parser passing over empty quoted strings inside the text; otherwise a "" in
    // the middle would look like the end and cut the list short.
    static std::vector<std::string> all_tokens(cParser &parser, bool to_lower = true,
                                               const char *separators = cParser::default_separators) {
        std::vector<std::string> tokens;
        for (auto token = parser.ScanToken(to_lower, separators); !token.empty();
             token = parser.ScanToken(to_lower, separators))
            tokens.push_back(token);
        return tokens;
    }

    // Wants the whole line, so callers pin the exact wording, file name and line number of a
    // message.
    static bool logged(const std::string &line) {
        for (auto const &recent : recent_log_lines()) {
            if (recent == line)
                return true;
        }
        return false;
    }
    // For messages whose tail varies or is of no interest. rfind with position 0 can only match at
    // the very start, so it tests a prefix without searching the rest of the line.
    static bool logged_starting(const std::string &prefix) {
        for (auto const &recent : recent_log_lines()) {
            if (recent.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
};

// One row of the scanning table. The text is a std::string and not a char pointer so that a row
// can carry an embedded NUL byte.
struct scan_case {
    const char *name;
    std::string text;
    bool to_lower;
    const char *separators;
    std::vector<std::string> tokens;
};

class ScanTokenTable : public ParserTest, public ::testing::WithParamInterface<scan_case> {};

// The whole list is compared in order, so a surplus token fails a row as surely as a missing one.
TEST_P(ScanTokenTable, YieldsTokens) {
    auto const &c = GetParam();
    cParser parser(c.text);
    EXPECT_THAT(all_tokens(parser, c.to_lower, c.separators), ElementsAreArray(c.tokens));
}

const char *const defaults = cParser::default_separators;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTokenTable,
    ::testing::Values(
        scan_case{"separators", "a;b  c", true, defaults, {"a", "b", "c"}},
        scan_case{"separator_runs", "\r\n\t a ;;\r\n\t b \n", true, defaults, {"a", "b"}},
        scan_case{"nul_separates", std::string("a\0b", 3), true, defaults, {"a", "b"}},
        scan_case{"line_comment", "abc//note\ndef", true, defaults, {"abc", "def"}},
        scan_case{"block_comment", "x/*\n*/y", true, defaults, {"x", "y"}},
        scan_case{"comment_between", "a /* one */ // two\n b", true, defaults, {"a", "b"}},
        scan_case{"comment_at_start", "//only\n/* and */z", true, defaults, {"z"}},
        scan_case{"block_end_after_stars", "/* a **/ b", true, defaults, {"b"}},
        scan_case{"unclosed_block", "a /* never closed\nb", true, defaults, {"a"}},
        scan_case{"line_comment_at_end", "a // no newline", true, defaults, {"a"}},
        scan_case{"lone_slash_and_star", "a/b c*d e*/f", true, defaults, {"a/b", "c*d", "e*/f"}},
        scan_case{"quoted_keeps_case", "\"Long Name\" NEXT", true, defaults, {"Long Name", "next"}},
        scan_case{"quoted_with_separators", "\"a;b\nc\" d", true, defaults, {"a;b\nc", "d"}},
        scan_case{"quote_inside_token", "AB\"C d\"E", true, defaults, {"abC d", "e"}},
        scan_case{"unclosed_quote", "x \"Open end", true, defaults, {"x", "Open end"}},
        scan_case{"empty_quote_skipped", "\"\" x", true, defaults, {"x"}},
        scan_case{"comment_in_quote_kept", "\"a//b\" c", true, defaults, {"a//b", "c"}},
        scan_case{"lower_cased", "ABC Def", true, defaults, {"abc", "def"}},
        scan_case{"case_kept", "ABC Def", false, defaults, {"ABC", "Def"}},
        scan_case{"lower_cased_around_slashes", "X/Y*Z aB\nC", true, ";", {"x/y*z ab\nc"}},
        scan_case{"high_bytes_kept", "\xA5\xB9X", true, defaults, {"\xA5\xB9x"}},
        scan_case{"other_separators", "a,b c;d", true, ",", {"a", "b c;d"}},
        scan_case{"empty_text", "", true, defaults, {}},
        scan_case{"only_separators", " ;\n\t", true, defaults, {}}),
    [](const ::testing::TestParamInfo<scan_case> &info) { return std::string(info.param.name); });

// The expected line is the parser's position after tokens_to_read tokens have been taken, which
// can lie past the line the last token began on.
struct line_case {
    const char *name;
    std::string text;
    const char *separators;
    int tokens_to_read;
    int line;
};

class LineNumberTable : public ParserTest, public ::testing::WithParamInterface<line_case> {};

TEST_P(LineNumberTable, CountsLines) {
    auto const &c = GetParam();
    cParser parser(c.text);
    // Requiring a token on every turn keeps a row from passing merely because the input ended
    // early.
    for (int i = 0; i < c.tokens_to_read; ++i)
        EXPECT_FALSE(parser.ScanToken(true, c.separators).empty()) << "token " << i;
    EXPECT_EQ(parser.CurrentLineNumber(), c.line);
}

// Counting starts at 1 before anything is read, and newlines count wherever they are consumed:
// between tokens, in comments, in quotes or inside a token. In quoted_newlines the first token
// holds two newlines, so the position is 1 + 2 = 3. A newline that ends a line comment counts
// once, not once for the comment and again as a separator, and in crlf only the \n counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineNumberTable,
    ::testing::Values(line_case{"start", "a", defaults, 0, 1},
                      line_case{"separator_newline", "a\nb", defaults, 2, 2},
                      line_case{"line_comment_newline_once", "abc//note\ndef", defaults, 2, 2},
                      line_case{"block_comment", "x/*\n*/y", defaults, 2, 2},
                      line_case{"quoted_newlines", "\"a\n\nb\" c", defaults, 2, 3},
                      line_case{"newline_inside_token", "a\nb;c", ";", 2, 2},
                      line_case{"crlf", "a\r\nb\r\nc", defaults, 3, 3}),
    [](const ::testing::TestParamInfo<line_case> &info) { return std::string(info.param.name); });

// The separators are an argument of each call, so the parser must not carry over what it worked
// out from an earlier set.
TEST_F(ParserTest, SeparatorSetMayChangeBetweenTokens) {
    cParser parser("a,b c;d e");
    char custom[] = ",";
    EXPECT_EQ(parser.ScanToken(true, custom), "a");
    EXPECT_EQ(parser.ScanToken(), "b");
    EXPECT_EQ(parser.ScanToken(true, custom), "c;d e");
    cParser second("x;y,z w");
    EXPECT_EQ(second.ScanToken(true, "\n\r\t ;"), "x");
    // The array keeps its address while its content changes from a comma to a semicolon. A parser
    // that recognised a known set by its pointer would still split at the comma and return "y"
    // instead of "y,z w".
    custom[0] = ';';
    EXPECT_EQ(second.ScanToken(true, custom), "y,z w");
}

// The reported name is the directory prefix joined to the file name. Both newlines have been
// consumed by the end, including the one after the last token, so the line goes from 1 to 3.
TEST_F(ParserTest, FileSourceReportsItsNameAndLine) {
    write_file("data/main.scn", "one\ntwo\n");
    cParser parser("main.scn", cParser::buffer_FILE, "data/");
    EXPECT_EQ(parser.CurrentFileName(), "data/main.scn");
    EXPECT_EQ(parser.CurrentLineNumber(), 1);
    EXPECT_THAT(all_tokens(parser), ElementsAre("one", "two"));
    EXPECT_EQ(parser.CurrentLineNumber(), 3);
}

TEST_F(ParserTest, MissingFileLogsAndYieldsNothing) {
    cParser parser("absent.scn", cParser::buffer_FILE, "data/");
    EXPECT_EQ(parser.CurrentLineNumber(), 0);
    EXPECT_TRUE(parser.ScanToken().empty());
    EXPECT_FALSE(parser.FetchTokens(1));
    EXPECT_EQ(parser.StreamProgress(), 0);
    EXPECT_TRUE(logged("Failed to open file \"data/absent.scn\""));
    EXPECT_NE(read_file("errors.txt").find("Failed to open file \"data/absent.scn\""), std::string::npos);
}

// Opening a directory for reading can succeed on some platforms, so it has to be refused
// explicitly. The empty file x is written only to bring the directory data/sub into being.
TEST_F(ParserTest, DirectoryIsNoFile) {
    write_file("data/sub/x", "");
    cParser parser("sub", cParser::buffer_FILE, "data/");
    EXPECT_TRUE(parser.ScanToken().empty());
    EXPECT_TRUE(logged("Failed to open file \"data/sub\""));
}

// A text large enough to span several read chunks, with comments, quotes and
// newlines falling on every kind of boundary.
std::string chunky_text() {
    // The seed is fixed and the C++ standard defines the output of mt19937 exactly, so the text is
    // the same on every run. Taking the remainder directly avoids the standard distributions,
    // whose results differ between libraries.
    std::mt19937 engine(7);
    std::string text;
    // Each quote and block comment here is complete and the word include is absent, so whatever
    // the order, no piece swallows the text after it. Tests rely on this when they append includes
    // of their own.
    static const char *const pieces[] = {"node", " ", "\n", "// note\n", "/* a\nb */", "\"Quoted Text\"", "12.5",
                                         ";", "\t", "Track", "-3", "x/y", "**", "end"};
    // 300 KiB is more than four read chunks of 64 KiB.
    while (text.size() < 300 * 1024)
        text += pieces[engine() % std::size(pieces)];
    return text;
}

// A text source has no chunk boundaries to cross, so it serves as the reference for the file
// source.
TEST_F(ParserTest, FileAndTextSourcesAgreeAcrossChunks) {
    auto const text = chunky_text();
    write_file("big.scn", text);
    cParser from_file("big.scn", cParser::buffer_FILE);
    cParser from_text(text);
    auto const file_tokens = all_tokens(from_file);
    auto const text_tokens = all_tokens(from_text);
    // Guards against two lists that agree only because both broke off early.
    EXPECT_GT(file_tokens.size(), 10000u);
    EXPECT_EQ(file_tokens, text_tokens);
    EXPECT_EQ(from_file.CurrentLineNumber(), from_text.CurrentLineNumber());
    EXPECT_EQ(from_file.StreamProgress(), 100);
}

TEST_F(ParserTest, ConstructsStraddlingAReadChunk) {
    // File sources are read in 64 KiB pieces; each construct is placed across the seam.
    const char *const constructs[] = {"ab//c\nx", "a/*b\nc*/x", "a\"Q\nq\"x", "abcdefgh", "a/\n/b", "a*/b", "a/ /b", "x/", "Ab\nCd"};
    for (auto const *construct : constructs) {
        for (std::size_t shift = 1; shift <= 8; ++shift) {
            // The construct starts shift bytes before the seam, so that many of its characters
            // fall in the first chunk. With ab//c and shift 3, the first chunk ends in "ab/" and
            // the second begins with "/c": the parser can't tell a comment from a plain slash
            // until it has read on. Shift 8 fits the longest construct, abcdefgh, exactly up to
            // the seam.
            std::string const text = std::string(64 * 1024 - shift, ' ') + construct + " end";
            write_file("seam.txt", text);
            cParser from_file("seam.txt", cParser::buffer_FILE);
            cParser from_text(text);
            auto const expected = all_tokens(from_text);
            EXPECT_EQ(all_tokens(from_file), expected) << construct << " shift " << shift;
            EXPECT_EQ(from_file.CurrentLineNumber(), from_text.CurrentLineNumber()) << construct;
            // Fetching finds plain tokens ahead of the stream, which must stop at the seam too.
            cParser fetching("seam.txt", cParser::buffer_FILE);
            std::vector<std::string> fetched;
            // FetchTokens returns false once it can't supply the one token asked for, which ends
            // the loop at the end of input.
            for (std::string token; fetching.FetchTokens(1);) {
                fetching >> token;
                fetched.push_back(token);
            }
            EXPECT_EQ(fetched, expected) << construct << " shift " << shift;
            EXPECT_EQ(fetching.CurrentLineNumber(), from_text.CurrentLineNumber()) << construct;
        }
    }
}

// Fetching takes a shorter way for plain tokens than scanning does; both must
// give the same tokens at the same lines.
TEST_F(ParserTest, FetchAndScanAgree) {
    // Pairs a token with the position right after it was read, so a route that gives the right
    // text but counts a newline early or late is caught too.
    struct read_token {
        std::string text;
        int line;
        bool operator==(const read_token &) const = default;
    };
    // Fetches one token at a time on purpose. A larger fetch would read ahead, and
    // CurrentLineNumber would then belong to the last token queued rather than to the one just
    // taken.
    auto const by_fetch = [](cParser &parser, bool to_lower, const char *separators) {
        std::vector<read_token> tokens;
        std::string token;
        while (parser.FetchTokens(1, to_lower, separators)) {
            parser >> token;
            tokens.push_back({token, parser.CurrentLineNumber()});
        }
        return tokens;
    };
    auto const by_scan = [](cParser &parser, bool to_lower, const char *separators) {
        std::vector<read_token> tokens;
        for (auto token = parser.ScanToken(to_lower, separators); !token.empty();
             token = parser.ScanToken(to_lower, separators))
            tokens.push_back({token, parser.CurrentLineNumber()});
        return tokens;
    };
    write_file("big.scn", chunky_text());
    write_file("part.inc", "In Part\n\"Q q\" // c\n/* b */ x");
    // Packs an include, a tab, a carriage return, a run of separators, a slash inside a token and
    // a control byte into a small file, since big.scn has neither includes nor control bytes.
    write_file("main.scn", "A include part.inc end\nB\tC;D\r\nE/F ;; \x01G\n");
    // With ";" alone, spaces and newlines become part of tokens, so newlines have to be counted
    // inside a token as well as between tokens.
    const char *const separator_sets[] = {defaults, " \n", ";"};
    for (auto const *file : {"big.scn", "main.scn"}) {
        for (bool const to_lower : {true, false}) {
            for (auto const *separators : separator_sets) {
                cParser fetching(file, cParser::buffer_FILE);
                cParser scanning(file, cParser::buffer_FILE);
                auto const fetched = by_fetch(fetching, to_lower, separators);
                // Two empty lists would compare equal, so this shows that something was read.
                EXPECT_FALSE(fetched.empty());
                EXPECT_TRUE(fetched == by_scan(scanning, to_lower, separators))
                    << file << " lower " << to_lower << " separators \"" << separators << "\"";
            }
        }
    }
    // Scanning the file itself takes the general way; through an include it does not.
    for (bool const to_lower : {true, false}) {
        // Here both sides use ScanToken, and the only difference is whether big.scn is the root or
        // is reached through an include. With ";" the wrapper reads "include;big.scn end": the
        // keyword ends at the caller's separator, but the name and the closing end must still
        // split at the space.
        for (auto const *separators : separator_sets) {
            // "include" itself is read with the caller's separators.
            write_file("wrap.scn", std::string("include") + separators[0] + "big.scn end");
            cParser wrapped("wrap.scn", cParser::buffer_FILE);
            cParser direct("big.scn", cParser::buffer_FILE);
            EXPECT_TRUE(by_scan(wrapped, to_lower, separators) == by_scan(direct, to_lower, separators))
                << "lower " << to_lower << " separators \"" << separators << "\"";
        }
    }
}

// Tokens wait in the queue while the source reads its next chunks, an include
// closes and tokens longer than a chunk are read: each comes out as it was read.
TEST_F(ParserTest, QueuedTokensStayIntactWhileLaterFetchesRun) {
    // 150 KiB spans more than two chunks, so no single read can hold this token.
    std::string const longer_than_chunk(150 * 1024, 'q');
    write_file("part.inc", "In1 " + std::string(70000, 'p') + " (p1) \"Quoted In\"");
    // Puts the hard cases in a row between two long plain stretches: an oversized bare token, an
    // include with a parameter and a quoted token of 70 KiB that keeps its space. The second
    // stretch makes the source go through further chunks while these wait in the queue.
    write_file("big.scn", chunky_text() + " " + longer_than_chunk + " include part.inc P1 end \"" +
                              std::string(70 * 1024, 'Q') + " x\" " + chunky_text() + " last");
    cParser reference("big.scn", cParser::buffer_FILE);
    auto const expected = all_tokens(reference);
    // These three checks vet the reference itself. If the long token were lost or the include
    // refused, both sides could still agree and the comparison would prove little. "p1" is the
    // parameter P1, lowered and put in place of the marker.
    ASSERT_GT(expected.size(), 20000u);
    ASSERT_NE(std::find(expected.begin(), expected.end(), longer_than_chunk), expected.end());
    ASSERT_NE(std::find(expected.begin(), expected.end(), "p1"), expected.end());

    {
        // Everything is queued before the first token is taken.
        cParser parser("big.scn", cParser::buffer_FILE);
        parser.SetClearOnFetch(false);
        // Asking for one token more than exists must fail, which shows there is no surplus, yet
        // the tokens that were read stay queued.
        EXPECT_FALSE(parser.FetchTokens(static_cast<unsigned>(expected.size()) + 1));
        std::vector<std::string> taken(expected.size());
        for (auto &token : taken)
            parser >> token;
        EXPECT_TRUE(taken == expected);
    }
    {
        // The queue never runs empty: each round fetches a few and takes fewer.
        std::mt19937 engine(11);
        cParser parser("big.scn", cParser::buffer_FILE);
        parser.SetClearOnFetch(false);
        std::vector<std::string> taken;
        for (bool more = true; more;) {
            // Without clearing, the count is the total to have queued, not the number to add. The
            // target is 2 to 7 and the loop below takes 1 to target - 1, so at least one token
            // stays behind. For a target of 5 it takes between 1 and 4.
            unsigned const queued_after = 2 + engine() % 6;
            more = parser.FetchTokens(queued_after);
            if (!more)
                break;
            for (unsigned n = 1 + engine() % (queued_after - 1); n > 0; --n) {
                std::string token;
                parser >> token;
                taken.push_back(token);
            }
        }
        // The last fetch fell short but left tokens in the queue, and this drains them. Extraction
        // from an empty queue leaves its target alone, so the string is cleared first: if it is
        // still empty afterwards, the queue has run out. Without the clear, the last token would
        // repeat forever.
        for (std::string token = "?"; token != "";) {
            token.clear();
            parser >> token;
            if (!token.empty())
                taken.push_back(token);
        }
        EXPECT_TRUE(taken == expected);
    }
}

// A view taken from the queue holds its token until the next fetch, whether it
// points into the read buffer or into the parser's copy of a token.
TEST_F(ParserTest, ViewsHoldTheirTokensUntilTheNextFetch) {
    // Mixes tokens that need changing, such as a lowered word or a filled-in parameter, with ones
    // longer than a chunk, so that both ways of storing a token are exercised.
    write_file("part.inc", "In1 (p1) \"Quoted In\" " + std::string(70000, 'p') + " tail");
    write_file("big.scn", chunky_text() + " " + std::string(150 * 1024, 'q') + " include part.inc P1 end " +
                              chunky_text() + " last");
    cParser reference("big.scn", cParser::buffer_FILE);
    auto const expected = all_tokens(reference);
    ASSERT_GT(expected.size(), 20000u);
    {
        cParser parser("big.scn", cParser::buffer_FILE);
        std::vector<std::string> viewed;
        std::string_view view;
        while (parser.FetchTokens(1)) {
            parser >> view;
            // Asking for the position reads nothing.
            EXPECT_GT(parser.CurrentLineNumber(), 0);
            EXPECT_GE(parser.StreamProgress(), 0);
            // Copied before the loop condition fetches again, as that fetch ends the view's
            // validity.
            viewed.emplace_back(view);
        }
        EXPECT_TRUE(viewed == expected);
        // The failed fetch left the queue empty, so the view must keep pointing at the literal, as
        // the other target types keep their values.
        view = "kept";
        parser >> view;
        EXPECT_EQ(view, "kept");
    }
    {
        // Several views taken from one fetch all hold until the next.
        std::mt19937 engine(5);
        cParser parser("big.scn", cParser::buffer_FILE);
        parser.SetClearOnFetch(false);
        std::size_t at = 0;
        // A fetch asks for 1 to 9 tokens and the round takes exactly that many, so the queue is
        // empty whenever the next fetch begins. The views are compared only after the whole batch
        // has been taken, so taking a later one must not disturb an earlier one.
        for (unsigned count = 1 + engine() % 9; parser.FetchTokens(count); count = 1 + engine() % 9) {
            std::vector<std::string_view> views(count);
            for (auto &view : views)
                parser >> view;
            for (auto const &view : views) {
                ASSERT_LT(at, expected.size());
                EXPECT_EQ(view, expected[at]) << "token " << at;
                ++at;
            }
        }
        // The fetch that ended the loop may have queued fewer tokens than it was asked for.
        // FrontToken shows whether any are left without reading further.
        for (std::string_view view; parser.FrontToken().size() > 0; ++at) {
            parser >> view;
            ASSERT_LT(at, expected.size());
            EXPECT_EQ(view, expected[at]);
        }
        EXPECT_EQ(at, expected.size());
    }
}

// Plain tokens are found ahead with wide instructions where the processor has
// them and with the base ones everywhere else; both read as the general scan does.
TEST_F(ParserTest, BothScansReadAsTheGeneralScan) {
    write_file("part.inc", "In Part\n\"Q q\" // c\n/* b */ x");
    // Sets include in several letter cases, and quoted, beside near misses such as inc and
    // includes. A fast check for the keyword that looks only at the first letters would go astray
    // here. Adjoining quotes, empty quotes and comment signs inside quotes follow.
    std::string text = chunky_text() + " include part.inc end " + std::string(70000, 'w') +
                       " INCLUDE part.inc end Include part.inc end inc includes \x01I\x7f\xE9 " +
                       "\"a\"\"B\" \"C\"d \"\"e \"\" f g\"H i\"J \"include\" part.inc end \"Inc\nlude\" \"/* x */\" "
                       "\"// y\" \"a;b c\"; ";
    // Constructs across the 64-byte windows of the scans, and one more read chunk.
    for (std::size_t shift = 0; shift < 70; ++shift)
        text += std::string(shift % 7, ' ') + "Ab/c d*/e f/" + (shift % 2 != 0 ? "/x\n" : " ") + "g;h\ti" +
                std::string(shift, 'z') + (shift % 3 == 0 ? " \"Q Q\"" : "") + (shift % 4 == 1 ? "\"r\"S" : "") +
                "\r\n";
    // The padding brings the length to three bytes short of a chunk boundary, so "ab/" fills the
    // chunk exactly and the second slash of the comment opens the next one. The quote opened at
    // the end is left open for the next line to continue.
    text += std::string(64 * 1024 - text.size() % (64 * 1024) - 3, ' ') + "ab/" + "/c\nd e \"quoted past the chunk";
    // Fills the rest of the chunk and five bytes of the following one with k, all inside that open
    // quote, so its closing mark is found only after another read. The final quote has no closing
    // mark at all.
    text += std::string(64 * 1024 - text.size() % (64 * 1024) + 5, 'k') + "\" end \"unclosed at the end";
    write_file("big.scn", text);
    struct read_token {
        std::string text;
        int line;
        bool operator==(const read_token &) const = default;
    };
    // The reference is scanned once for each letter case and then compared with fetching under
    // both settings of the switch.
    for (bool const to_lower : {true, false}) {
        cParser scanning("big.scn", cParser::buffer_FILE);
        std::vector<read_token> scanned;
        for (auto token = scanning.ScanToken(to_lower); !token.empty(); token = scanning.ScanToken(to_lower))
            scanned.push_back({token, scanning.CurrentLineNumber()});
        ASSERT_GT(scanned.size(), 10000u);
        for (bool const wide : {true, false}) {
            set_parser_wide_scan(wide);
            cParser fetching("big.scn", cParser::buffer_FILE);
            std::vector<read_token> fetched;
            for (std::string token; fetching.FetchTokens(1, to_lower);) {
                fetching >> token;
                fetched.push_back({token, fetching.CurrentLineNumber()});
            }
            EXPECT_TRUE(fetched == scanned) << "lower " << to_lower << " wide " << wide;
        }
        set_parser_wide_scan(true);
    }
}

// Parameters are numbered from 1 in the order they follow the file name, so (p1) is 5 and (p2) is
// Red. A marker with no matching parameter, here (p3), becomes the word none. Lowering covers
// inserted text too: x(p2)y gives "xredy" or "xRedy".
TEST_F(ParserTest, IncludeSubstitutesParameters) {
    write_file("scenery/sub.inc", "a (p1) x(p2)y (p3) z");
    write_file("scenery/main.scn", "include sub.inc 5 Red end after");
    {
        cParser parser("main.scn", cParser::buffer_FILE, "scenery/");
        EXPECT_THAT(all_tokens(parser, true), ElementsAre("a", "5", "xredy", "none", "z", "after"));
    }
    {
        cParser parser("main.scn", cParser::buffer_FILE, "scenery/");
        EXPECT_THAT(all_tokens(parser, false), ElementsAre("a", "5", "xRedy", "none", "z", "after"));
    }
}

// Index 0, an index beyond the two parameters and a marker without a number give none. A marker
// that lacks its closing bracket still counts, so "(p2" gives B. Several markers in one token are
// filled in from left to right.
TEST_F(ParserTest, ParameterMarkerForms) {
    write_file("sub.inc", "(p0) (p12) (px) (p2 (p1)(p2) (p1)(p1)");
    cParser parser("include sub.inc A B end");
    EXPECT_THAT(all_tokens(parser, false), ElementsAre("none", "none", "none", "B", "AB", "AA"));
}

// The values look like markers themselves. Replacement continues after the inserted text, so
// v(p1)w keeps the inserted "(p1)"; searching it again would replace the marker with itself
// endlessly.
TEST_F(ParserTest, InsertedParameterIsNotSearchedAgain) {
    write_file("sub.inc", "v(p1)w (p2)");
    cParser parser("include sub.inc (p1) (p2) end");
    EXPECT_THAT(all_tokens(parser, false), ElementsAre("v(p1)w", "(p2)"));
}

TEST_F(ParserTest, RandomTextAlwaysEnds) {
    // Fragments that reach every branch of the scanner, joined at random.
    static const char *const pieces[] = {"a", "B", " ", "\n", "\"", "/", "*", ";", "(p", "1", "2", ")",
                                         "include ", "end ", "x.inc ", "\\", "\t", "(p1)"};
    // A fixed seed keeps a failing round reproducible, and the failure message prints the text of
    // that round.
    std::mt19937 engine(2024);
    write_file("x.inc", "(p1) (p2) in");
    for (int round = 0; round < 300; ++round) {
        std::string text;
        auto const length = engine() % 60;
        for (unsigned i = 0; i < length; ++i)
            text += pieces[engine() % std::size(pieces)];
        // The parameters go to the root text directly and contain markers, so substitution is
        // active outside includes too and is fed its most awkward values.
        cParser parser(text, cParser::buffer_TEXT, "", true, {"(p1)", "(p2)x"});
        std::size_t tokens = 0;
        // Letter case handling alternates by round. The cap turns a scanner that keeps yielding
        // tokens without advancing into a test failure instead of a hang; a text has at most 59
        // pieces, so 10000 is far out of reach otherwise.
        while (!parser.ScanToken(round % 2 == 0).empty())
            ASSERT_LT(++tokens, 10000u) << text;
        EXPECT_GE(parser.CurrentLineNumber(), 1);
        EXPECT_LE(parser.StreamProgress(), 100);
    }
}

// A backslash in an include name is treated as a directory separator on every platform, and the
// name is resolved against the parser's directory prefix.
TEST_F(ParserTest, IncludeNameWithBackslashes) {
    write_file("scenery/parts/sub.inc", "inner");
    cParser parser("include parts\\sub.inc end outer", cParser::buffer_TEXT, "scenery/");
    EXPECT_THAT(all_tokens(parser), ElementsAre("inner", "outer"));
}

// The include directive inside outer.inc is itself subject to substitution: (p1).inc becomes
// inner.inc and (p2) becomes Q. Q is then the first parameter of the inner file, so its (p1) means
// Q and not the outer file's "inner".
TEST_F(ParserTest, NestedIncludeParametersAndName) {
    write_file("outer.inc", "include (p1).inc (p2) end o");
    write_file("inner.inc", "i(p1)");
    cParser parser("include outer.inc inner Q end tail");
    EXPECT_THAT(all_tokens(parser, false), ElementsAre("iQ", "o", "tail"));
}

TEST_F(ParserTest, IncludeInsideIncludeAfterFirstToken) {
    // Past an included file's first token its plain tokens take the short way,
    // which must still see a further include.
    write_file("outer.inc", "a include inner.inc end b");
    write_file("inner.inc", "c d");
    cParser scanning("x include outer.inc end y");
    EXPECT_THAT(all_tokens(scanning), ElementsAre("x", "a", "c", "d", "b", "y"));
    cParser fetching("x include outer.inc end y");
    std::vector<std::string> fetched;
    for (std::string token; fetching.FetchTokens(1);) {
        fetching >> token;
        fetched.push_back(token);
    }
    EXPECT_THAT(fetched, ElementsAre("x", "a", "c", "d", "b", "y"));
}

// The inner file gets no parameters, so its marker must survive that level unchanged. Were it
// turned into none there, the outer level would find nothing left to replace with P.
TEST_F(ParserTest, IncludeWithoutParametersSeesOuterParameters) {
    // Tokens of an inner include pass through the outer include's substitution too.
    write_file("outer.inc", "include inner.inc end");
    write_file("inner.inc", "(p1)");
    cParser parser("include outer.inc P end");
    EXPECT_THAT(all_tokens(parser, false), ElementsAre("P"));
}

// With the fourth constructor argument false, includes whose path starts with tr/ or tra/ are
// passed over together with their parameters and end; otherwise 1 and 2 would surface as tokens.
// The second name shows that the backslash form is recognised as well.
TEST_F(ParserTest, TractionIncludeSkippedWhenOff) {
    write_file("tr/wire.inc", "wire");
    write_file("tra/feed.inc", "feed");
    std::string const text = "include tr/wire.inc 1 2 end include tra\\feed.inc end next";
    {
        cParser parser(text, cParser::buffer_TEXT, "", false);
        EXPECT_THAT(all_tokens(parser), ElementsAre("next"));
    }
    {
        cParser parser(text, cParser::buffer_TEXT, "", true);
        EXPECT_THAT(all_tokens(parser), ElementsAre("wire", "feed", "next"));
    }
}

// The nested file is read with the setting given to the root parser, so the wire include is
// skipped although outer.inc is opened normally.
TEST_F(ParserTest, TractionFlagPassesToNestedIncludes) {
    write_file("outer.inc", "include tr/wire.inc end o");
    write_file("tr/wire.inc", "wire");
    cParser parser("include outer.inc end", cParser::buffer_TEXT, "", false);
    EXPECT_THAT(all_tokens(parser), ElementsAre("o"));
}

// The first line comes from opening the file and shows the full path, the second from the include
// and shows the name as written. The parameter and end are consumed even on failure, so reading
// resumes at after.
TEST_F(ParserTest, MissingIncludeLogsBothLinesAndGoesOn) {
    cParser parser("before include missing.inc 1 end after", cParser::buffer_TEXT, "scenery/");
    EXPECT_THAT(all_tokens(parser), ElementsAre("before", "after"));
    auto const lines = recent_log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Failed to open file \"scenery/missing.inc\"");
    EXPECT_EQ(lines[1], "Bad include: can't open file \"missing.inc\"");
}

// An empty file does open, so only the include's own message is logged. The wording is the same as
// for a file that isn't there.
TEST_F(ParserTest, EmptyIncludeLogsAndGoesOn) {
    write_file("empty.inc", "");
    cParser parser("include empty.inc end after");
    EXPECT_THAT(all_tokens(parser), ElementsAre("after"));
    EXPECT_TRUE(logged("Bad include: can't open file \"empty.inc\""));
    EXPECT_FALSE(logged_starting("Failed to open file"));
}

TEST_F(ParserTest, IncludeWithoutNameOrEnd) {
    cParser parser("a include");
    EXPECT_THAT(all_tokens(parser), ElementsAre("a"));
    EXPECT_TRUE(logged("Bad include: \"\" has no \"end\""));
}

TEST_F(ParserTest, IncludeCutOffByEndOfInputIsNotFollowed) {
    write_file("scenery/sub.inc", "inner");
    write_file("scenery/main.scn", "a\ninclude sub.inc x\ny");
    cParser parser("main.scn", cParser::buffer_FILE, "scenery/");
    EXPECT_THAT(all_tokens(parser), ElementsAre("a"));
    EXPECT_TRUE(logged("Bad include: \"sub.inc\" has no \"end\" (file \"scenery/main.scn\", line 3)"));
}

// Skipping has to look for end as well, so a cut-off directive is reported even when its file
// would not have been read.
TEST_F(ParserTest, SkippedTractionIncludeCutOffByEndOfInput) {
    cParser parser("a include tr/w.inc 1 2", cParser::buffer_TEXT, "", false);
    EXPECT_THAT(all_tokens(parser), ElementsAre("a"));
    EXPECT_TRUE(logged_starting("Bad include: \"tr/w.inc\" has no \"end\""));
}

TEST_F(ParserTest, LineAndFileInsideInclude) {
    write_file("scenery/sub.inc", "s1\ns2\ns3");
    cParser parser("m1\ninclude sub.inc end\nm2", cParser::buffer_TEXT, "scenery/");
    parser.FetchTokens(1);
    EXPECT_EQ(parser.CurrentLineNumber(), 2);
    EXPECT_EQ(parser.NextToken(), "s1");
    EXPECT_EQ(parser.NextToken(), "s2");
    EXPECT_EQ(parser.CurrentFileName(), "scenery/sub.inc");
    EXPECT_EQ(parser.CurrentLineNumber(), 3);
    EXPECT_EQ(parser.NextToken(), "s3");
    EXPECT_EQ(parser.NextToken(), "m2");
    EXPECT_EQ(parser.CurrentFileName(), "scenery/");
    EXPECT_EQ(parser.CurrentLineNumber(), 3);
}

// The limit is 32 open includes: n0 to n31 open and give one x each, n32 is refused, and with the
// final y that makes 33 tokens. The parser lives in an inner scope so that it is gone before the
// hooks' counts are compared, which shows that each group begun was also ended.
TEST_F(ParserTest, NestingLimitStopsADeepChain) {
    for (int i = 0; i < 40; ++i)
        write_file("n" + std::to_string(i) + ".inc", "x include n" + std::to_string(i + 1) + ".inc end");
    int begun = 0;
    int ended = 0;
    set_parser_group_hooks({[&] { ++begun; }, [&] { ++ended; }});
    {
        cParser parser("include n0.inc end y");
        auto const tokens = all_tokens(parser);
        ASSERT_EQ(tokens.size(), static_cast<std::size_t>(cParser::max_include_depth) + 1);
        EXPECT_EQ(tokens.back(), "y");
    }
    EXPECT_TRUE(logged("Bad include: nesting too deep, \"n32.inc\" skipped (file \"n31.inc\", line 1)"));
    EXPECT_EQ(begun, cParser::max_include_depth);
    EXPECT_EQ(ended, begun);
}

// One row of the cycle table. The refusal is matched as a complete log line, so it also fixes
// which file and line the message names.
struct cycle_case {
    const char *name;
    std::vector<std::pair<const char *, const char *>> files;
    std::string root_file; // empty: the root is the text
    std::string root_text;
    std::vector<std::string> tokens;
    std::string refusal;
};

class IncludeCycleTable : public ParserTest, public ::testing::WithParamInterface<cycle_case> {};

TEST_P(IncludeCycleTable, FileAlreadyOpenIsRefused) {
    auto const &c = GetParam();
    for (auto const &[name, text] : c.files)
        write_file(name, text);
    int opened = 0;
    // The begin hook runs when an .inc file opens, which makes it a count of opens. No row needs
    // more than two, so a parser that went round the cycle even once more would exceed the bound.
    set_parser_group_hooks({[&] { ++opened; }, [] {}});
    auto parser = c.root_file.empty() ? std::make_unique<cParser>(c.root_text)
                                      : std::make_unique<cParser>(c.root_file, cParser::buffer_FILE);
    EXPECT_THAT(all_tokens(*parser), ElementsAreArray(c.tokens));
    EXPECT_TRUE(logged(c.refusal)) << c.refusal;
    EXPECT_LE(opened, 2);
}

// A refused include is skipped and reading goes on, so self_twice still yields z and y after two
// refusals. In other_spelling the name ./parts/../parts/self.inc must be recognised as
// parts/self.inc, so a plain comparison of names isn't enough; the message still quotes the name
// as written. The root_file row shows that the root counts as open too.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeCycleTable,
    ::testing::Values(
        cycle_case{"self_twice",
                   {{"self.inc", "x include self.inc end include self.inc end z"}},
                   "",
                   "include self.inc end y",
                   {"x", "z", "y"},
                   "Bad include: \"self.inc\" is already open in this chain of includes (file \"self.inc\", line 1)"},
        cycle_case{"two_files",
                   {{"a.inc", "a include b.inc end"}, {"b.inc", "b include a.inc end c"}},
                   "",
                   "include a.inc end",
                   {"a", "b", "c"},
                   "Bad include: \"a.inc\" is already open in this chain of includes (file \"b.inc\", line 1)"},
        cycle_case{"root_file",
                   {{"main.scn", "m include main.scn end n"}},
                   "main.scn",
                   "",
                   {"m", "n"},
                   "Bad include: \"main.scn\" is already open in this chain of includes (file \"main.scn\", line 1)"},
        cycle_case{"other_spelling",
                   {{"parts/self.inc", "s include ./parts/../parts/self.inc end t"}},
                   "",
                   "include parts/self.inc end",
                   {"s", "t"},
                   "Bad include: \"./parts/../parts/self.inc\" is already open in this chain of includes (file "
                   "\"parts/self.inc\", line 1)"}),
    [](const ::testing::TestParamInfo<cycle_case> &info) { return std::string(info.param.name); });

// Only files open at the moment count as a cycle. t.inc is closed before each new include, so it
// may be read three times, and each reading gets its own parameter.
TEST_F(ParserTest, SameFileMayBeIncludedAgainOnceClosed) {
    write_file("t.inc", "t(p1)");
    write_file("u.inc", "include t.inc 2 end");
    cParser parser("include t.inc 1 end include u.inc end include t.inc 3 end");
    EXPECT_THAT(all_tokens(parser), ElementsAre("t1", "t2", "t3"));
    EXPECT_FALSE(logged_starting("Bad include"));
}

TEST_F(ParserTest, WorkOfOneReadIsBounded) {
    // Each level includes the next twice: without a bound, 2^30 opens.
    for (int i = 0; i < 30; ++i) {
        // The file is not nested in itself and the depth stays within the limit, so neither the
        // cycle check nor the depth check stops this; only the work limit can.
        auto const next = "f" + std::to_string(i + 1) + ".inc";
        write_file("f" + std::to_string(i) + ".inc", "include " + next + " end include " + next + " end");
    }
    write_file("f30.inc", "leaf");
    int opened = 0;
    set_parser_group_hooks({[&] { ++opened; }, [] {}});
    // Opening an include is charged include_open_work units, so this allows for at most 200 opens
    // whatever the files contain.
    set_parser_include_work_limit(200 * cParser::include_open_work);
    {
        cParser parser("first include f0.inc end after");
        auto const tokens = all_tokens(parser);
        EXPECT_EQ(tokens.front(), "first");
        EXPECT_LT(tokens.size(), 200u);
        // Going past the limit ends the entire read, not just the include in progress, which is
        // why the root's own "after" is missing too.
        EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "after"), 0) << "the read ends at the limit";
    }
    reset_parser_include_work_limit();
    EXPECT_LE(opened, 200);
    EXPECT_TRUE(logged_starting("Bad include: the read ends here, its includes went past " +
                                std::to_string(200 * cParser::include_open_work) + " bytes of work (file \"f"));
    // A later read starts with a fresh account.
    cParser next("include f30.inc end after");
    EXPECT_THAT(all_tokens(next), ElementsAre("leaf", "after"));
}

// Only one file is opened here, so it is the 300 KiB it holds that goes past the 100 KiB limit.
// The long token is not delivered in part, and neither tail nor after follows.
TEST_F(ParserTest, BytesReadFromIncludesCountAsWork) {
    write_file("big.inc", std::string(300 * 1024, 'a') + " tail");
    set_parser_include_work_limit(100 * 1024);
    cParser parser("include big.inc end after");
    EXPECT_TRUE(all_tokens(parser).empty());
    reset_parser_include_work_limit();
    EXPECT_TRUE(logged_starting("Bad include: the read ends here"));
}

// The parameter handed to level k is 8 * 2^k bytes: 16 at d1, 32 at d2 and 65536 at d13, where the
// next doubling would pass the limit on one token. From there none stands in for the value that
// doesn't fit, and reading goes on, so the last file still yields its z.
TEST_F(ParserTest, ParametersPassedOnCannotGrowWithoutBound) {
    // Each level passes its parameter on twice over: 8 bytes become 8 MiB at level 20.
    constexpr int levels = 20;
    for (int i = 0; i < levels; ++i)
        write_file("d" + std::to_string(i) + ".inc",
                   "include d" + std::to_string(i + 1) + ".inc (p1)(p1) end");
    write_file("d" + std::to_string(levels) + ".inc", "(p1) z");
    cParser parser("include d0.inc abcdefgh end");
    auto const tokens = all_tokens(parser, false);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_LE(tokens[0].size(), cParser::max_substituted_token);
    EXPECT_EQ(tokens[1], "z");
    EXPECT_TRUE(logged_starting("Bad include: parameter (p1) would make a token longer than 65536 bytes, \"none\" used"));
}

// The group hooks go by the .inc extension in any letter case, so a.INC has a group and b.scn has
// none. The end call comes only when the parser reads past the file: it is still open after "two"
// and closes on the way to "three".
TEST_F(ParserTest, IncludeFileOpensGroupForItsLifetime) {
    write_file("a.INC", "one two");
    write_file("b.scn", "three");
    std::vector<std::string> calls;
    set_parser_group_hooks({[&] { calls.push_back("begin"); }, [&] { calls.push_back("end"); }});
    cParser parser("include a.INC end include b.scn end four");
    EXPECT_EQ(parser.NextToken(), "one");
    EXPECT_THAT(calls, ElementsAre("begin"));
    EXPECT_EQ(parser.NextToken(), "two");
    EXPECT_EQ(parser.NextToken(), "three");
    EXPECT_THAT(calls, ElementsAre("begin", "end"));
    EXPECT_EQ(parser.NextToken(), "four");
    EXPECT_THAT(calls, ElementsAre("begin", "end"));
}

// SetUp has cleared the hooks, so this runs with no callbacks set, and the parser must not try to
// call them.
TEST_F(ParserTest, WithoutHooksIncludeFilesStillRead) {
    write_file("a.inc", "one");
    cParser parser("include a.inc end");
    EXPECT_THAT(all_tokens(parser), ElementsAre("one"));
}

// With clearing on, the default, the second fetch discards the untaken a and queues b and c. With
// clearing off, a stays and counts towards the two asked for, so only b is added, the third
// extraction finds nothing and c is still unread.
TEST_F(ParserTest, ClearOnFetchDropsQueuedTokens) {
    {
        cParser parser("a b c d");
        ASSERT_TRUE(parser.FetchTokens(1));
        ASSERT_TRUE(parser.FetchTokens(2));
        std::string first, second;
        parser >> first >> second;
        EXPECT_EQ(first, "b");
        EXPECT_EQ(second, "c");
    }
    {
        cParser parser("a b c d");
        parser.SetClearOnFetch(false);
        ASSERT_TRUE(parser.FetchTokens(1));
        ASSERT_TRUE(parser.FetchTokens(2));
        std::string first, second, third = "unchanged";
        parser >> first >> second >> third;
        EXPECT_EQ(first, "a");
        EXPECT_EQ(second, "b");
        EXPECT_EQ(third, "unchanged");
        EXPECT_EQ(parser.NextToken(), "c");
    }
}

// The false result says that the count wasn't reached, not that nothing was read: both tokens are
// there to take.
TEST_F(ParserTest, FetchReportsShortInput) {
    cParser parser("a b");
    EXPECT_FALSE(parser.FetchTokens(3));
    std::string a, b;
    parser >> a >> b;
    EXPECT_EQ(a, "a");
    EXPECT_EQ(b, "b");
}

TEST_F(ParserTest, QueueKeepsOrderWhenRefilledWithoutClearing) {
    cParser parser("t0 t1 t2 t3 t4 t5 t6 t7 t8 t9");
    parser.SetClearOnFetch(false);
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) {
        // The target alternates between 2 and 3 while one token is taken per round. After the
        // second round t2 and t3 remain, so the third fetch adds nothing, and the fourth brings in
        // t4 and t5 behind t3. Order must hold whether or not a fetch adds anything.
        parser.FetchTokens(2 + static_cast<unsigned>(i % 2));
        std::string token;
        parser >> token;
        out.push_back(token);
    }
    EXPECT_THAT(out, ElementsAre("t0", "t1", "t2", "t3", "t4"));
}

// Callers can set a default before extracting, because an absent token leaves the target untouched
// for every type tried here. This differs from a token that isn't a number, which writes 0.
TEST_F(ParserTest, ExtractionFromEmptyQueueKeepsTarget) {
    cParser parser("");
    int i = 7;
    unsigned u = 8;
    std::uint16_t s = 9;
    float f = 1.5f;
    double d = 2.5;
    bool b = true;
    std::string t = "keep";
    parser >> i >> u >> s >> f >> d >> b >> t;
    EXPECT_EQ(i, 7);
    EXPECT_EQ(u, 8u);
    EXPECT_EQ(s, 9u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(t, "keep");
}

// The same token read as four types. The fields are separate because range limits and negative
// numbers come out differently for each.
struct number_case {
    const char *token;
    int as_int;
    unsigned as_unsigned;
    std::uint16_t as_u16;
    double as_double;
};

TEST_F(ParserTest, NumbersConvertLikeStreamExtraction) {
    constexpr int int_max = std::numeric_limits<int>::max();
    constexpr int int_min = std::numeric_limits<int>::min();
    constexpr unsigned u_max = std::numeric_limits<unsigned>::max();
    constexpr double d_max = std::numeric_limits<double>::max();
    // Integers take the leading digits and stop: -2.5e2 is -2 as an int but -250 as a double.
    // Negative values wrap for unsigned types, so -2 gives 65534 as a 16-bit number, while values
    // out of range stick at the limit, so 70000 gives 65535. Hexadecimal, inf and nan aren't
    // accepted. A double with an unfinished exponent, such as 1e, is 0 rather than 1, and one too
    // large becomes the largest finite double.
    const number_case cases[] = {
        {"42", 42, 42, 42, 42.0},
        {"+7", 7, 7, 7, 7.0},
        {"-1", -1, u_max, 65535, -1.0},
        {"12abc", 12, 12, 12, 12.0},
        {"3.75", 3, 3, 3, 3.75},
        {".5", 0, 0, 0, 0.5},
        {"-2.5e2", -2, u_max - 1, 65534, -250.0},
        {"abc", 0, 0, 0, 0.0},
        {"0x1A", 0, 0, 0, 0.0},
        {"70000", 70000, 70000, 65535, 70000.0},
        {"99999999999", int_max, u_max, 65535, 99999999999.0},
        {"-99999999999", int_min, u_max, 65535, -99999999999.0},
        {"-2147483648", int_min, 2147483648u, 65535, -2147483648.0},
        {"inf", 0, 0, 0, 0.0},
        {"nan", 0, 0, 0, 0.0},
        {"1e999", 1, 1, 1, d_max},
        {"-1e999", -1, u_max, 65535, -d_max},
        {"1e-999", 1, 1, 1, 0.0},
        {"1e", 1, 1, 1, 0.0},
        {"2.5e-", 2, 2, 2, 0.0},
        {"1.5Ex", 1, 1, 1, 0.0},
        {"1e5e3", 1, 1, 1, 100000.0},
    };
    for (auto const &c : cases) {
        // Each extraction removes a token from the queue, so the text is repeated once for each of
        // the four types.
        cParser parser(std::string(c.token) + " " + c.token + " " + c.token + " " + c.token);
        parser.SetClearOnFetch(false);
        ASSERT_TRUE(parser.FetchTokens(4, false));
        // The starting values match no expected result, so a conversion that fails to write its
        // target is noticed, even for tokens that should give 0.
        int i = -5;
        unsigned u = 5;
        std::uint16_t s = 5;
        double d = -5.0;
        parser >> i >> u >> s >> d;
        EXPECT_EQ(i, c.as_int) << c.token;
        EXPECT_EQ(u, c.as_unsigned) << c.token;
        EXPECT_EQ(s, c.as_u16) << c.token;
        EXPECT_EQ(d, c.as_double) << c.token;
    }
}

// 1e50 fits a double but exceeds the largest float, about 3.4e38. It must be held at that limit
// and not become infinity, and the next extraction must be unaffected.
TEST_F(ParserTest, FloatOverflowStaysFinite) {
    cParser parser("1e50 1.25");
    parser.SetClearOnFetch(false);
    parser.FetchTokens(2);
    float big = 0.0f;
    float small = 0.0f;
    parser >> big >> small;
    EXPECT_EQ(big, std::numeric_limits<float>::max());
    EXPECT_EQ(small, 1.25f);
}

TEST_F(ParserTest, BoolWords) {
    const std::pair<const char *, bool> cases[] = {{"true", true}, {"yes", true}, {"1", true},
                                                   {"Yes", false}, {"TRUE", false}, {"no", false},
                                                   {"0", false},   {"on", false}};
    // Only the exact lower-case words count as true, and anything else is false. Fetching without
    // lowering is what makes Yes and TRUE false here.
    for (auto const &[token, expected] : cases) {
        cParser parser(token);
        parser.FetchTokens(1, false);
        // Starts from the opposite value, so an extraction that wrote nothing would fail the
        // check.
        bool value = !expected;
        parser >> value;
        EXPECT_EQ(value, expected) << token;
    }
    // Lowering on fetch turns Yes into yes before the comparison, so the result depends on the
    // flag given to FetchTokens.
    cParser lowered("Yes");
    lowered.FetchTokens(1, true);
    bool value = false;
    lowered >> value;
    EXPECT_TRUE(value);
}

// At the end of input NextToken has no token to convert and gives an empty string or 0, so a
// caller can't tell a missing number from a real 0 by the result.
TEST_F(ParserTest, NextTokenForms) {
    cParser parser("Word 17 next");
    EXPECT_EQ(parser.NextToken(false), "Word");
    EXPECT_EQ(parser.NextToken<int>(), 17);
    EXPECT_EQ(parser.NextToken(), "next");
    EXPECT_EQ(parser.NextToken(), "");
    EXPECT_EQ(parser.NextToken<int>(), 0);
}

// Peeking twice gives the same token because it isn't consumed. A failed ExpectToken doesn't
// consume either: after gamma is refused, beta is still next. SkipToken(2) reports false with only
// epsilon left, but does use it up, as the empty peek afterwards shows.
TEST_F(ParserTest, PeekExpectAndSkip) {
    cParser parser("alpha beta gamma delta epsilon");
    EXPECT_EQ(parser.PeekToken(), "alpha");
    EXPECT_EQ(parser.PeekToken(), "alpha");
    // A clearing fetch keeps the peeked token: it was never queued.
    EXPECT_EQ(parser.NextToken(), "alpha");
    EXPECT_FALSE(parser.ExpectToken("gamma"));
    EXPECT_TRUE(parser.ExpectToken("beta"));
    EXPECT_TRUE(parser.SkipToken());
    EXPECT_EQ(parser.NextToken(), "delta");
    EXPECT_FALSE(parser.SkipToken(2));
    EXPECT_EQ(parser.PeekToken(), "");
    EXPECT_FALSE(parser.ExpectToken("epsilon"));
}

// Tokens already queued come before anything still in the source, for peeking and for skipping
// alike. Skipping two empties the queue of a and b, so the next peek has to read c.
TEST_F(ParserTest, PeekSeesQueuedTokenFirst) {
    cParser parser("a b c");
    parser.FetchTokens(2);
    EXPECT_EQ(parser.PeekToken(), "a");
    EXPECT_TRUE(parser.SkipToken(2));
    EXPECT_EQ(parser.PeekToken(), "c");
}

// Peeking can open an include. The peeked token must stay available afterwards, and reading must
// carry on in the outer text once the file is used up.
TEST_F(ParserTest, PeekFollowsIncludes) {
    write_file("sub.inc", "inner");
    cParser parser("include sub.inc end outer");
    EXPECT_EQ(parser.PeekToken(), "inner");
    EXPECT_TRUE(parser.ExpectToken("inner"));
    EXPECT_EQ(parser.NextToken(), "outer");
}

// The setting is changed after sub.inc has been opened, and it must still govern fetches that read
// from that file. Otherwise the second fetch would drop a and return b and c.
TEST_F(ParserTest, ClearOnFetchSwitchedWhileIncludeOpen) {
    write_file("sub.inc", "a b c");
    cParser parser("include sub.inc end");
    parser.FetchTokens(1);
    parser.SetClearOnFetch(false);
    ASSERT_TRUE(parser.FetchTokens(2));
    std::string first, second;
    parser >> first >> second;
    EXPECT_EQ(first, "a");
    EXPECT_EQ(second, "b");
}

// Progress is the share of bytes consumed as a whole percentage. The first token takes its
// separator along, so 5 of 9 bytes give 55. An empty source reports 0, since its length can't be
// divided by.
TEST_F(ParserTest, Progress) {
    cParser parser("aaaa bbbb");
    EXPECT_EQ(parser.StreamProgress(), 0);
    parser.ScanToken();
    EXPECT_EQ(parser.StreamProgress(), 5 * 100 / 9);
    parser.ScanToken();
    EXPECT_EQ(parser.StreamProgress(), 100);

    cParser empty("");
    EXPECT_EQ(empty.StreamProgress(), 0);
    EXPECT_EQ(empty.OverallProgress(), 0);
}

// The include's progress is scaled into what the outer text has left. The directive takes 20 of 24
// bytes, which gives 83; the file stands at 55, and 55 * 17 / 100 adds 9, so the total is 92.
TEST_F(ParserTest, OverallProgressAddsIncludeShare) {
    write_file("sub.inc", "xxxx yyyy");
    std::string const text = "include sub.inc end tail";
    cParser parser(text);
    EXPECT_EQ(parser.NextToken(), "xxxx");
    int const own = static_cast<int>(std::string("include sub.inc end ").size() * 100 / text.size());
    EXPECT_EQ(parser.StreamProgress(), own);
    int const inner = 5 * 100 / 9;
    EXPECT_EQ(parser.OverallProgress(), own + inner * (100 - own) / 100);
}

// An optional value is present only when the fetch queued it; the look never reads on.
TEST_F(ParserTest, FrontTokenLooksAtTheQueueOnly) {
    // Two tokens are fetched, so key and 1 are visible in turn and then the view is empty,
    // although next is still unread. The last check shows that looking didn't consume it.
    cParser parser("Key 1 next");
    EXPECT_EQ(parser.FrontToken(), "");
    parser.FetchTokens(2);
    EXPECT_EQ(parser.FrontToken(), "key");
    std::string key;
    parser >> key;
    EXPECT_EQ(parser.FrontToken(), "1");
    int value = 0;
    parser >> value;
    EXPECT_EQ(value, 1);
    EXPECT_EQ(parser.FrontToken(), "");
    EXPECT_EQ(parser.NextToken(), "next");
}

} // namespace
