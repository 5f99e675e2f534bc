#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Called when a parser for an ".inc" file is created and destroyed; the scene
// installs them to open and close node groups. Null by default.
struct parser_group_hooks {
    std::function<void()> group_begins;
    std::function<void()> group_ends;
};
void set_parser_group_hooks(parser_group_hooks hooks);
// Tests only: removes the hooks.
void reset_parser_group_hooks();

// Tokeniser for every text format.
//
// Tokens are split by a separator set (NUL always separates). "//" comments run
// to the end of the line, "/* */" comments to their end; text in double quotes
// is one token, its case kept. The directive
//   include <file> [parameters...] end
// splices the tokens of <file> (path prefix + file, backslashes read as "/")
// into the stream; in the included text each marker (pN) becomes parameter N,
// or "none" when there is no such parameter. Includes nest at most 32 deep.
// Without the traction-include flag, includes whose name holds "tr/" or "tra/"
// are skipped with their parameters. A missing or empty include, one nested too
// deep and one cut off before its "end" are logged and reading goes on after them.
// Files are found through resolve_file_name (case-insensitive fallback).
class cParser {
public:
    enum buffertype { buffer_FILE = 0, buffer_TEXT = 1 };

    static constexpr const char *default_separators = "\n\r\t ;";
    static constexpr int max_include_depth = 32;

    // Source is a file name (opened at path + name) or the text itself.
    explicit cParser(const std::string &source, buffertype type = buffer_TEXT, std::string path = "",
                     bool load_traction = true, std::vector<std::string> parameters = {});
    virtual ~cParser();

    cParser(const cParser &) = delete;
    cParser &operator=(const cParser &) = delete;

    // Empties the queue first when clear-on-fetch is set, then scans until the
    // queue holds count tokens or the input ends. True when it holds count.
    bool FetchTokens(unsigned count = 1, bool to_lower = true, const char *separators = default_separators);
    // The next token, bypassing the queue; empty at the end of all input.
    std::string ScanToken(bool to_lower = true, const char *separators = default_separators);

    // Each takes the front token of the queue, converted in the "C" locale the
    // way a formatted stream extraction converts it; an empty queue leaves the
    // target unchanged. A bool is true exactly for "true", "yes" or "1".
    cParser &operator>>(int &value);
    cParser &operator>>(unsigned int &value);
    cParser &operator>>(std::uint16_t &value);
    cParser &operator>>(float &value);
    cParser &operator>>(double &value);
    cParser &operator>>(std::string &value) {
        if (has_queued()) {
            value = std::move(queue_front());
            pop_front();
        }
        return *this;
    }
    cParser &operator>>(bool &value);

    // Fetches one token and returns it converted; a default value when none is left.
    template <typename T = std::string>
    T NextToken(bool to_lower = true, const char *separators = default_separators) {
        FetchTokens(1, to_lower, separators);
        T value{};
        *this >> value;
        return value;
    }

    // The next token without taking it: the queue's front when the queue holds
    // tokens, otherwise the next token of the input, kept aside (with the case
    // rule it was read with) so that the next fetch or scan starts with it, even
    // a clearing fetch. Empty at the end. Valid until the next call on the parser.
    const std::string &PeekToken(bool to_lower = true, const char *separators = default_separators);
    // The queue's front token without taking it; empty when the queue is empty (the
    // input is not read). Valid until the next call on the parser.
    std::string_view FrontToken() const {
        return has_queued() ? std::string_view(queue_[queue_head_]) : std::string_view();
    }
    // Takes the next token (as PeekToken sees it) only when it equals expected.
    bool ExpectToken(std::string_view expected, bool to_lower = true,
                     const char *separators = default_separators);
    // Drops count tokens, from the queue first, then from the input. False when
    // the input ended before count were dropped.
    bool SkipToken(unsigned count = 1, bool to_lower = true, const char *separators = default_separators);

    cParser &SetClearOnFetch(bool clear);
    bool ClearOnFetch() const { return clear_on_fetch_; }

    // Position of the innermost open include, or this parser's own.
    int CurrentLineNumber() const;
    std::string CurrentFileName() const;

    // Percent of this parser's stream read; 0 for an empty stream.
    int StreamProgress() const;
    // Own percent, plus the open include's share of what remains.
    int OverallProgress() const;

private:
    struct source_buffer;

    cParser(const std::string &source, buffertype type, std::string path, bool load_traction,
            std::vector<std::string> parameters, int depth);

    bool has_queued() const { return queue_head_ < queue_tail_; }
    std::string &queue_front() { return queue_[queue_head_]; }
    void pop_front() {
        if (++queue_head_ == queue_tail_)
            queue_head_ = queue_tail_ = 0;
    }
    // The string past the queue's back, which a scan fills in place; it keeps its
    // storage from earlier tokens, so a warmed-up loop does not allocate.
    std::string &back_slot();
    void clear_queue();

    void set_separators(const char *separators);
    void build_char_classes(const char *separators);
    // Skips the stream up to and including end_text, or to its end.
    void skip_past(std::string_view end_text);
    // Scans the next token of this parser's own stream into out: comments,
    // quotes and parameter markers, but no includes.
    bool scan_raw(std::string &out, bool to_lower, const char *separators);
    void substitute_parameters(std::string &token, bool to_lower) const;
    // Handles an "include" directive just read from the own stream.
    void open_include(bool to_lower);
    // The common token of the own stream, a plain run that a separator ends within
    // the current chunk, into out; false (having skipped at most separators) when
    // the token is anything else, or a peek, an include or parameters are in play.
    bool scan_plain_token(std::string &out, bool to_lower, const char *separators);
    // As scan_into, trying scan_plain_token first; included files are read through it.
    bool scan_plain_first(std::string &out, bool to_lower, const char *separators);
    // The next token (includes followed) into out; false at the end of input.
    bool scan_into(std::string &out, bool to_lower, const char *separators);
    // As scan_into, but a peeked token comes first.
    bool scan_next(std::string &out, bool to_lower, const char *separators);

    bool clear_on_fetch_ = true;
    bool load_traction_ = true;
    std::unique_ptr<source_buffer> source_;
    std::string filename_;
    std::string path_;
    std::int64_t size_ = 0;
    int line_ = 0;
    bool is_include_file_ = false;
    bool opened_group_ = false;
    int depth_ = 0;
    std::shared_ptr<cParser> include_parser_;
    std::vector<std::string> parameters_;

    // The queue keeps its strings when emptied, so a warmed-up loop does not allocate.
    std::vector<std::string> queue_;
    std::size_t queue_head_ = 0;
    std::size_t queue_tail_ = 0;

    std::string token_;
    std::string peeked_;
    bool has_peeked_ = false;

    std::string separators_text_;
    bool classes_ready_ = false;
    bool classes_are_default_ = false;
    unsigned char char_class_[256] = {};
};
