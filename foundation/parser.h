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

// Tests only: the work limit of reads that start after the call (see
// cParser::max_include_work); the reset restores the default.
void set_parser_include_work_limit(std::int64_t bytes);
void reset_parser_include_work_limit();
// Tests only: whether the tokeniser may scan with AVX2 where the processor has
// it (the default), or only with the instructions every x86-64 processor has.
void set_parser_wide_scan(bool allowed);

// Tokeniser for every text format.
//
// Tokens are split by a separator set (NUL always separates). "//" comments run
// to the end of the line, "/* */" comments to their end; text in double quotes
// is one token, its case kept. The directive
//   include <file> [parameters...] end
// splices the tokens of <file> (path prefix + file, backslashes read as "/")
// into the stream; in the included text each marker (pN) becomes parameter N,
// or "none" when there is no such parameter. Includes nest at most 32 deep, and
// a file already open in the chain of includes (the file itself included) is
// refused. Without the traction-include flag, includes whose name holds "tr/" or
// "tra/" are skipped with their parameters. A missing or empty include, a refused
// one and one cut off before its "end" are logged and reading goes on after them.
// One read (a parser and its includes) does at most max_include_work of work in
// its includes; past it the read is logged and ends.
// Files are found through resolve_file_name (case-insensitive fallback).
class cParser {
public:
    enum buffertype { buffer_FILE = 0, buffer_TEXT = 1 };

    static constexpr const char *default_separators = "\n\r\t ;";
    static constexpr int max_include_depth = 32;
    // Bytes read from included files plus bytes inserted for parameters, with
    // include_open_work for each include opened: enough for any real scenery,
    // small enough that no data makes a load run for hours.
    static constexpr std::int64_t max_include_work = std::int64_t{8} << 30;
    static constexpr std::int64_t include_open_work = 4096;
    // A parameter that would make its token longer than this is replaced by
    // "none" (logged), so parameters passed on from include to include cannot
    // double at each level.
    static constexpr std::size_t max_substituted_token = 64 * 1024;

    // Source is a file name (opened at path + name) or the text itself.
    explicit cParser(const std::string &source, buffertype type = buffer_TEXT, std::string path = "",
                     bool load_traction = true, std::vector<std::string> parameters = {});
    virtual ~cParser();

    cParser(const cParser &) = delete;
    cParser &operator=(const cParser &) = delete;

    // Empties the queue first when clear-on-fetch is set, then scans until the
    // queue holds count tokens or the input ends. True when it holds count.
    bool FetchTokens(unsigned count = 1, bool to_lower = true, const char *separators = default_separators) {
        // Inline for the common fetch: one token found ahead becomes the whole queue.
        if (count == 1 && separators == default_separators && ahead_next_ != ahead_count_ && clear_on_fetch_ &&
            !(to_lower && ahead_capitals_)) {
            auto const next = ahead_next_++;
            auto const start = ahead_bounds_[2 * next];
            queue_[0] = {ahead_base_ + start, ahead_bounds_[2 * next + 1] - start, false};
            queue_head_ = 0;
            queue_tail_ = 1;
            arena_used_ = 0;
            return true;
        }
        return fetch_general(count, to_lower, separators);
    }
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
            auto const token = queue_front();
            value.assign(token.data(), token.size());
            pop_front();
        }
        return *this;
    }
    cParser &operator>>(bool &value);
    // The front token as a view into the parser's own storage, valid until the
    // next fetch, scan, peek or skip on the parser.
    cParser &operator>>(std::string_view &value) {
        if (has_queued()) {
            value = queue_front();
            pop_front();
        }
        return *this;
    }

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
        return has_queued() ? queue_front() : std::string_view();
    }
    // Takes the next token (as PeekToken sees it) only when it equals expected.
    bool ExpectToken(std::string_view expected, bool to_lower = true,
                     const char *separators = default_separators);
    // Drops count tokens, from the queue first, then from the input. False when
    // the input ended before count were dropped.
    bool SkipToken(unsigned count = 1, bool to_lower = true, const char *separators = default_separators);

    cParser &SetClearOnFetch(bool clear);
    // False when a file source could not be opened.
    bool IsOpen() const;
    // Includes (also of includes) whose name is absolute or climbs out with ".."
    // are refused with a "Bad scenario:" line; for scenario text, whose includes
    // must stay inside the scenery folder.
    cParser &SetIncludesConfined(bool confined) {
        includes_confined_ = confined;
        return *this;
    }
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
    struct read_budget;

    // A queued token: its bytes in this parser's own source buffer, or in the
    // arena once they are copied there.
    struct queued_token {
        const char *data;
        std::size_t size;
        bool in_arena;
    };
    // Identifies an open file whatever name reached it.
    struct file_identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const file_identity &) const = default;
    };

    // An include: the file at resolved, opened by the parser that includes it.
    cParser(const std::string &source, const std::string &resolved, std::string path, bool load_traction,
            std::vector<std::string> parameters, cParser &parent);

    void open_file(const std::string &resolved);
    // FetchTokens for everything but one token found ahead.
    bool fetch_general(unsigned count, bool to_lower, const char *separators);

    bool has_queued() const { return queue_head_ < queue_tail_; }
    std::string_view queue_front() const {
        auto const &token = queue_[queue_head_];
        return {token.data, token.size};
    }
    void pop_front() {
        if (++queue_head_ == queue_tail_)
            clear_queue();
    }
    void clear_queue() {
        queue_head_ = queue_tail_ = 0;
        arena_used_ = 0;
    }
    // Queues a view into the own source buffer, which stays valid until the
    // buffer refills (keep_queued_tokens runs first).
    void push_view(std::string_view token) {
        if (queue_tail_ == queue_.size())
            make_queue_room();
        queue_[queue_tail_++] = {token.data(), token.size(), false};
    }
    // Queues a copy of the token, for one whose bytes do not outlive the next scan.
    void push_copy(std::string_view token);
    void make_queue_room();
    // Copies into the arena the queued tokens whose bytes lie in [from, to).
    void keep_queued_tokens(const char *from, const char *to);
    const char *store_in_arena(std::string_view token);
    // Lays the arena's live tokens out again from its start, with room for size more.
    void make_arena_room(std::size_t size);

    void set_separators(const char *separators);
    void build_char_classes(const char *separators);
    // Skips the stream up to and including end_text, or to its end.
    void skip_past(std::string_view end_text);
    // Scans the next token of this parser's own stream into token_: comments,
    // quotes and parameter markers, but no includes.
    bool scan_raw(bool to_lower, const char *separators);
    void substitute_parameters(std::string &token, bool to_lower);
    // Handles an "include" directive just read from the own stream.
    void open_include(bool to_lower);
    // True (logged once per read) when the read's includes used up its work.
    bool out_of_work();
    std::string position_text() const;
    // Brings line_ up to the read position.
    void count_lines() const;

    // Plain and quoted tokens of the own stream found ahead in one pass over its
    // buffer, up to the first comment, include directive, quote that needs the
    // general scan or the end of the chunk, and handed out one by one. The
    // source's read position is brought up to the tokens taken only when
    // something else needs it (settle_ahead); any other read of the stream
    // drops the rest (drop_ahead).
    static constexpr unsigned ahead_capacity = 256;
    bool find_plain_tokens_ahead();
    void settle_ahead() const;
    void drop_ahead();

    // Whether scan_plain_token may run: a source, and no peeked token, include,
    // parameters or exhausted work account. Updated wherever one of them changes.
    void update_plain_ready();

    // Every scan below gives a view that stays valid until the next scan on
    // this parser or its includes; a view into a source buffer has its case
    // rule applied in place.
    //
    // The common token of the own stream: under the default separators one found
    // ahead, under others a plain run that a separator ends within the current
    // chunk; false (having skipped at most separators) when the token is
    // anything else, or a peek, an include or parameters are in play.
    bool scan_plain_token(std::string_view &out, bool to_lower, const char *separators);
    // As scan_into, trying scan_plain_token first; included files are read through it.
    bool scan_plain_first(std::string_view &out, bool to_lower, const char *separators);
    // The next token (includes followed); false at the end of input.
    bool scan_into(std::string_view &out, bool to_lower, const char *separators);
    // As scan_into, but a peeked token comes first.
    bool scan_next(std::string_view &out, bool to_lower, const char *separators);

    bool clear_on_fetch_ = true;
    bool load_traction_ = true;
    bool includes_confined_ = false;
    std::unique_ptr<source_buffer> source_;
    std::string filename_;
    std::string path_;
    std::int64_t size_ = 0;
    // The line at line_mark_ in the source buffer: lines are counted only when
    // asked for, or before the buffer refills.
    mutable int line_ = 0;
    mutable const char *line_mark_ = nullptr;
    bool is_include_file_ = false;
    bool opened_group_ = false;
    int depth_ = 0;
    std::shared_ptr<cParser> include_parser_;
    std::vector<std::string> parameters_;
    bool reported_long_parameter_ = false;
    bool plain_ready_ = false;
    // Offsets from ahead_base_ of each token's first byte and of the separator or
    // closing quote that ends it, in turn; the room past the capacity takes the
    // writes of a full window.
    std::uint32_t ahead_bounds_[2 * ahead_capacity + 64] = {};
    char *ahead_base_ = nullptr;
    unsigned ahead_next_ = 0;
    unsigned ahead_count_ = 0;
    bool ahead_capitals_ = false; // a token found ahead, not quoted, holds a capital

    // The includer, for the chain check; null for the parser a reader made.
    const cParser *parent_ = nullptr;
    file_identity file_id_;
    bool has_file_id_ = false;
    // The read's shared work account, kept by the parser a reader made.
    std::unique_ptr<read_budget> own_budget_;
    read_budget *budget_ = nullptr;

    // Plain tokens of the own stream are queued as views into its buffer, with no
    // copy; the others, and views whose buffer is about to refill, are copied into
    // one arena that is emptied whenever the queue is. Both keep their storage,
    // so a warmed-up loop does not allocate.
    // Never without a slot: the inline fetch writes the first.
    std::vector<queued_token> queue_ = std::vector<queued_token>(16);
    std::size_t queue_head_ = 0;
    std::size_t queue_tail_ = 0;
    std::vector<char> arena_;
    std::size_t arena_used_ = 0;
    std::string arena_scratch_;

    std::string token_; // the general scan's token
    std::string peeked_;
    bool has_peeked_ = false;
    std::string front_copy_; // PeekToken's copy of the queue's front

    std::string separators_text_;
    bool classes_ready_ = false;
    bool classes_are_default_ = false;
    unsigned char char_class_[256] = {};
};
