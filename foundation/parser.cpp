#include "foundation/parser.h"

#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/plain_token_scan.h"
#include "foundation/utilities.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <type_traits>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

parser_group_hooks &group_hooks() {
    static parser_group_hooks hooks;
    return hooks;
}

constexpr std::size_t general_token_room = 256;

std::int64_t &include_work_limit() {
    static std::int64_t limit = cParser::max_include_work;
    return limit;
}

// Classes of a character for the scanner; built per separator set.
enum char_kind : unsigned char {
    plain = 0,     // appended, nothing else to test
    plain_upper = 0x80, // a plain capital letter: the run needs lower-casing
    separator = 1, // ends the token
    newline = 2,   // appended when it is no separator, still counts a line
    quote = 3,     // starts a quoted section
    comment = 4,   // '/' or '*': may complete a comment start at the token's end
};

constexpr unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

constexpr auto lower_table = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = ascii_lower(static_cast<unsigned char>(c));
    return table;
}();

// Out of line: capitals are rare in plain tokens, and the loop kept inline
// swells the token loops' frames.
[[gnu::noinline]] void lower_range(char *from, char *to) {
    for (char *c = from; c != to; ++c)
        *c = static_cast<char>(lower_table[static_cast<unsigned char>(*c)]);
}

void lower_in_place(std::string &text, std::size_t from) {
    for (auto i = text.begin() + static_cast<std::ptrdiff_t>(from); i != text.end(); ++i)
        *i = static_cast<char>(lower_table[static_cast<unsigned char>(*i)]);
}

bool is_stream_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits off leading white space and one sign, as a formatted extraction reads them.
std::string_view take_sign(std::string_view text, bool &negative) {
    while (!text.empty() && is_stream_space(text.front()))
        text.remove_prefix(1);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return text;
}

// Integer extraction: a missing number gives 0, an out-of-range one the nearest
// limit; a minus sign on an unsigned type wraps, as stream extraction does.
template <typename T>
T to_integer(std::string_view text) {
    bool negative = false;
    text = take_sign(text, negative);
    unsigned long long magnitude = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::invalid_argument)
        return 0;
    bool const too_big = error == std::errc::result_out_of_range;
    if constexpr (std::is_signed_v<T>) {
        using limits = std::numeric_limits<T>;
        auto const max_magnitude = static_cast<unsigned long long>(limits::max()) + (negative ? 1u : 0u);
        if (too_big || magnitude > max_magnitude)
            return negative ? limits::min() : limits::max();
        return negative ? static_cast<T>(-static_cast<long long>(magnitude - 1) - 1) : static_cast<T>(magnitude);
    } else {
        if (too_big || magnitude > std::numeric_limits<T>::max())
            return std::numeric_limits<T>::max();
        return negative ? static_cast<T>(-magnitude) : static_cast<T>(magnitude);
    }
}

// Floating extraction: no number gives 0, overflow the largest finite value and
// underflow 0, so no infinity or NaN comes out of data.
template <typename T>
T to_floating(std::string_view text) {
    bool negative = false;
    text = take_sign(text, negative);
    // from_chars would also take "inf" and "nan", which a stream does not.
    if (text.empty() || !(text.front() == '.' || (text.front() >= '0' && text.front() <= '9')))
        return 0;
    T value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        return 0;
    std::string_view const number(text.data(), static_cast<std::size_t>(end - text.data()));
    // A stream takes an exponent mark even without digits after it ("1e", "2e-"),
    // and then fails the whole number; from_chars stops before the mark instead.
    if (end != text.data() + text.size() && (*end == 'e' || *end == 'E') &&
        number.find_first_of("eE") == std::string_view::npos)
        return 0;
    if (error == std::errc::result_out_of_range) {
        auto const exponent = number.find_first_of("eE");
        bool const underflow = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                               number[exponent + 1] == '-';
        value = underflow ? T(0) : std::numeric_limits<T>::max();
    }
    return negative ? -value : value;
}

// The end of the run of plain characters from p: the first character whose class
// is not plain, or end. seen collects the classes passed, so it tells whether a
// capital came before.
template <typename Char>
inline Char *plain_run_end(Char *p, const char *end, const unsigned char *kinds, unsigned char &seen) {
    for (; p != end; ++p) {
        auto const kind = kinds[static_cast<unsigned char>(*p)];
        if ((kind & ~plain_upper) != 0)
            break;
        seen |= kind;
    }
    return p;
}

#if defined(__SSE2__)
// What a window of 64 bytes at p holds, in blocks of 16 bytes.
inline vk38::plain_scan::window_bits classify_window(const char *p) {
    vk38::plain_scan::window_bits window{};
    for (unsigned at = 0; at < 64; at += 16) {
        auto const block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        auto const is = [block](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
        auto const bits = [at](__m128i mask) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(mask))} << at;
        };
        window.separators |= bits(_mm_or_si128(_mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r'))),
                                               _mm_or_si128(is(';'), is('\0'))));
        window.quotes |= bits(is('"'));
        window.comment_marks |= bits(_mm_or_si128(is('/'), is('*')));
        window.include_marks |= bits(is('i'));
        // A capital is (byte - 'A') < 26 unsigned: moved to the bottom of the signed range, one comparison.
        __m128i const moved = _mm_add_epi8(block, _mm_set1_epi8(static_cast<char>(128 - 'A')));
        window.capitals |= bits(_mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + 26))));
    }
    return window;
}

#endif

bool &wide_scan_allowed() {
    static bool allowed = true;
    return allowed;
}

#if defined(VK38_AVX2_SCAN)
bool wide_scan_available() {
    static bool const available =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
    return available && wide_scan_allowed();
}
#endif

int count_newlines(const char *from, const char *to) {
#if defined(VK38_AVX2_SCAN)
    if (wide_scan_available())
        return static_cast<int>(vk38::plain_scan::count_newlines_avx2(from, to));
#endif
    std::int64_t count = 0;
#if defined(__SSE2__)
    __m128i const newline = _mm_set1_epi8('\n');
    while (to - from >= 16) {
        // A byte lane counts at most 255 blocks before its sum is taken.
        auto blocks = std::min<std::ptrdiff_t>((to - from) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (; blocks > 0; --blocks, from += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), newline));
        __m128i const sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; from != to; ++from)
        count += *from == '\n' ? 1 : 0;
    return static_cast<int>(count);
}

} // namespace

void set_parser_group_hooks(parser_group_hooks hooks) {
    group_hooks() = std::move(hooks);
}

void reset_parser_group_hooks() {
    group_hooks() = {};
}

void set_parser_include_work_limit(std::int64_t bytes) {
    include_work_limit() = bytes;
}

void reset_parser_include_work_limit() {
    include_work_limit() = cParser::max_include_work;
}

void set_parser_wide_scan(bool allowed) {
    wide_scan_allowed() = allowed;
}

struct cParser::read_budget {
    std::int64_t limit = max_include_work;
    std::int64_t used = 0;
    bool exhausted = false;
    bool reported = false;

    // False once the read has used more than its limit.
    bool charge(std::int64_t work) {
        used += work;
        if (used > limit)
            exhausted = true;
        return !exhausted;
    }
};

// The bytes of one source, read in chunks for a file or held whole for a text.
// The storage has padding bytes past its end, so a scan may look at a block of
// bytes from any position before end.
struct cParser::source_buffer {
    static constexpr std::size_t chunk_size = 64 * 1024;
    static constexpr std::size_t padding = 64;

    std::ifstream file;
    std::vector<char> storage;
    char *pos = nullptr;
    char *end = nullptr;
    std::int64_t consumed_before = 0; // bytes of the chunks before the current one
    bool is_file = false;
    read_budget *budget = nullptr; // set for included files, whose bytes count as work
    cParser *owner = nullptr;      // whose queue may hold views into storage

    bool refill() {
        if (!is_file || !file)
            return false;
        if (owner->has_queued())
            owner->keep_queued_tokens(storage.data(), storage.data() + storage.size());
        owner->count_lines();
        consumed_before += end - storage.data();
        file.read(storage.data(), static_cast<std::streamsize>(chunk_size));
        auto const got = static_cast<std::size_t>(file.gcount());
        pos = storage.data();
        end = storage.data() + got;
        owner->line_mark_ = pos;
        if (budget != nullptr && !budget->charge(static_cast<std::int64_t>(got))) {
            end = pos;
            file.setstate(std::ios::failbit);
            return false;
        }
        return got > 0;
    }
    std::int64_t position() const {
        return consumed_before + (storage.empty() ? 0 : pos - storage.data());
    }
};

cParser::cParser(const std::string &source, buffertype type, std::string path, bool load_traction,
                 std::vector<std::string> parameters)
    : load_traction_(load_traction), path_(std::move(path)), parameters_(std::move(parameters)),
      own_budget_(std::make_unique<read_budget>()), budget_(own_budget_.get()) {
    budget_->limit = include_work_limit();
    switch (type) {
    case buffer_FILE:
        filename_ = source;
        open_file(resolve_file_name(path_ + filename_));
        break;
    case buffer_TEXT: {
        auto buffer = std::make_unique<source_buffer>();
        buffer->storage.resize(source.size() + source_buffer::padding);
        std::memcpy(buffer->storage.data(), source.data(), source.size());
        buffer->pos = buffer->storage.data();
        buffer->end = buffer->pos + source.size();
        size_ = static_cast<std::int64_t>(source.size());
        line_mark_ = buffer->pos;
        source_ = std::move(buffer);
        line_ = 1;
        break;
    }
    default:
        break;
    }
    // Room for the longest common tokens, so that one cut by a chunk's end does
    // not grow the scan's storage in the middle of a read.
    token_.reserve(general_token_room);
    update_plain_ready();
}

cParser::cParser(const std::string &source, const std::string &resolved, std::string path, bool load_traction,
                 std::vector<std::string> parameters, cParser &parent)
    : clear_on_fetch_(parent.clear_on_fetch_), load_traction_(load_traction),
      includes_confined_(parent.includes_confined_), filename_(source),
      path_(std::move(path)), depth_(parent.depth_ + 1), parameters_(std::move(parameters)), parent_(&parent),
      budget_(parent.budget_) {
    open_file(resolved);
    if (source_)
        source_->budget = budget_;
    token_.reserve(general_token_room);
    update_plain_ready();
}

bool cParser::IsOpen() const { return source_ != nullptr; }

void cParser::open_file(const std::string &resolved) {
    is_include_file_ = to_lower_copy(filename_).ends_with(".inc");
    if (is_include_file_ && group_hooks().group_begins) {
        group_hooks().group_begins();
        opened_group_ = true;
    }
    auto buffer = std::make_unique<source_buffer>();
    buffer->is_file = true;
    // Only a regular file: a folder fails to read and a FIFO or device could block for ever.
    struct stat status {};
    if (::stat(resolved.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        buffer->file.open(resolved, std::ios::binary);
    if (!buffer->file.is_open()) {
        write_error_log("Failed to open file \"" + path_ + filename_ + "\"", log_category::general);
        return;
    }
    file_id_ = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    has_file_id_ = true;
    size_ = static_cast<std::int64_t>(status.st_size);
    buffer->storage.resize(source_buffer::chunk_size + source_buffer::padding);
    buffer->pos = buffer->end = buffer->storage.data();
    buffer->owner = this;
    line_mark_ = buffer->pos;
    source_ = std::move(buffer);
    line_ = 1;
}

cParser::~cParser() {
    // The inner include opened its group after ours, so it closes first.
    include_parser_.reset();
    if (opened_group_ && group_hooks().group_ends)
        group_hooks().group_ends();
}

[[gnu::noinline]] void cParser::make_queue_room() {
    if (queue_head_ > 0) {
        std::copy(queue_.begin() + static_cast<std::ptrdiff_t>(queue_head_),
                  queue_.begin() + static_cast<std::ptrdiff_t>(queue_tail_), queue_.begin());
        queue_tail_ -= queue_head_;
        queue_head_ = 0;
    } else {
        queue_.resize(std::max<std::size_t>(16, queue_.size() * 2));
    }
}

void cParser::make_arena_room(std::size_t size) {
    // Tokens taken from the front leave dead bytes; only the queued ones are kept.
    arena_scratch_.clear();
    for (auto i = queue_head_; i < queue_tail_; ++i) {
        if (queue_[i].in_arena)
            arena_scratch_.append(queue_[i].data, queue_[i].size);
    }
    auto const needed = arena_scratch_.size() + size;
    if (arena_.size() < needed)
        arena_.resize(std::max({needed, arena_.size() * 2, std::size_t{4096}}));
    std::memcpy(arena_.data(), arena_scratch_.data(), arena_scratch_.size());
    std::size_t at = 0;
    for (auto i = queue_head_; i < queue_tail_; ++i) {
        if (queue_[i].in_arena) {
            queue_[i].data = arena_.data() + at;
            at += queue_[i].size;
        }
    }
    arena_used_ = at;
}

const char *cParser::store_in_arena(std::string_view token) {
    if (arena_.size() - arena_used_ < token.size())
        make_arena_room(token.size());
    char *const to = arena_.data() + arena_used_;
    if (!token.empty())
        std::memcpy(to, token.data(), token.size());
    arena_used_ += token.size();
    return to;
}

[[gnu::noinline]] void cParser::push_copy(std::string_view token) {
    const char *const stored = store_in_arena(token);
    if (queue_tail_ == queue_.size())
        make_queue_room();
    queue_[queue_tail_++] = {stored, token.size(), true};
}

void cParser::keep_queued_tokens(const char *from, const char *to) {
    for (auto i = queue_head_; i < queue_tail_; ++i) {
        auto &token = queue_[i];
        if (!token.in_arena && token.data >= from && token.data < to) {
            token.data = store_in_arena({token.data, token.size});
            token.in_arena = true;
        }
    }
}

inline void cParser::set_separators(const char *separators) {
    // The default set's text never changes, so its address alone identifies it
    // (classes_are_default_ is only set once the classes are built).
    if (separators == default_separators && classes_are_default_)
        return;
    if (separators == nullptr)
        separators = "";
    if (classes_ready_) {
        // Runs once per token: a plain loop beats strlen and memcmp on these few bytes.
        const char *a = separators;
        const char *b = separators_text_.c_str();
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b)
            return;
    }
    build_char_classes(separators);
}

void cParser::build_char_classes(const char *separators) {
    separators_text_ = separators;
    std::fill(std::begin(char_class_), std::end(char_class_), plain);
    char_class_[static_cast<unsigned char>('\n')] = newline;
    char_class_[static_cast<unsigned char>('"')] = quote;
    char_class_[static_cast<unsigned char>('/')] = comment;
    char_class_[static_cast<unsigned char>('*')] = comment;
    for (unsigned char c = 'A'; c <= 'Z'; ++c)
        char_class_[c] = plain_upper;
    for (const char *c = separators; *c != '\0'; ++c)
        char_class_[static_cast<unsigned char>(*c)] = separator;
    char_class_[0] = separator;
    classes_ready_ = true;
    classes_are_default_ = std::string_view(separators) == default_separators;
}

void cParser::skip_past(std::string_view end_text) {
    // end_text is "\n" or "*/": its first character is searched for, and the
    // second, if any, checked after it, across chunk ends.
    auto &source = *source_;
    for (;;) {
        if (source.pos == source.end && !source.refill())
            return;
        auto *const found =
            static_cast<char *>(std::memchr(source.pos, end_text[0], static_cast<std::size_t>(source.end - source.pos)));
        if (found == nullptr) {
            source.pos = source.end;
            continue;
        }
        source.pos = found + 1;
        if (end_text.size() == 1)
            return;
        if (source.pos == source.end && !source.refill())
            return;
        if (*source.pos == end_text[1]) {
            ++source.pos;
            return;
        }
    }
}

bool cParser::scan_raw(bool to_lower, const char *separators) {
    std::string &out = token_;
    out.clear();
    // The stream moves on here (and may refill): tokens found ahead are stale.
    drop_ahead();
    if (!source_)
        return false;
    set_separators(separators);
    auto &source = *source_;
    const unsigned char *const kinds = char_class_;
    // Each pass reads up to a character that ends the token; a token that ends
    // empty (separator runs, comments) just goes on with the next character.
    for (;;) {
        if (source.pos == source.end && !source.refill())
            break;
        // Runs of plain characters are the bulk of every file: append them at once.
        const char *const run = source.pos;
        const char *const end = source.end;
        const char *p = run;
        unsigned char seen = 0;
        p = plain_run_end(p, end, kinds, seen);
        if (p != run) {
            auto const from = out.size();
            out.append(run, p);
            if (to_lower && seen != 0)
                lower_in_place(out, from);
            source.pos = source.pos + (p - run);
            if (p == end)
                continue;
        }
        auto const c = static_cast<unsigned char>(*p);
        ++source.pos;
        switch (kinds[c]) {
        case separator:
            break;
        case newline:
            out.push_back('\n');
            continue;
        case quote:
            // The quoted text is taken as it is, up to the closing quote or the end.
            while (source.pos != source.end || source.refill()) {
                auto *const close =
                    static_cast<char *>(std::memchr(source.pos, '"', static_cast<std::size_t>(source.end - source.pos)));
                out.append(source.pos, close != nullptr ? close : source.end);
                source.pos = close != nullptr ? close + 1 : source.end;
                if (close != nullptr)
                    break;
            }
            break;
        case comment:
            out.push_back(static_cast<char>(c));
            // A comment start can only just have been completed, so only the end is tested.
            if (out.size() < 2 || out[out.size() - 2] != '/')
                continue;
            out.resize(out.size() - 2);
            skip_past(c == '*' ? std::string_view("*/") : std::string_view("\n"));
            break;
        }
        if (!out.empty())
            break;
    }
    if (!parameters_.empty() && !out.empty())
        substitute_parameters(out, to_lower);
    // A token that the work limit cut off is not handed out.
    if (budget_->exhausted)
        out.clear();
    return !out.empty();
}

void cParser::substitute_parameters(std::string &token, bool to_lower) {
    static const std::string missing{"none"};
    // The search goes on after each inserted text, so a parameter that itself
    // holds a marker cannot make it endless.
    std::size_t from = 0;
    for (auto at = token.find("(p", from); at != std::string::npos; at = token.find("(p", from)) {
        auto const close = token.find(')', at + 2);
        auto const marker_end = (close == std::string::npos) ? token.size() : close + 1;
        auto const digits_end = (close == std::string::npos) ? token.size() : close;
        std::size_t number = 0;
        auto const [end, error] = std::from_chars(token.data() + at + 2, token.data() + digits_end, number);
        if (error != std::errc{})
            number = 0;
        auto const *value = (number >= 1 && number <= parameters_.size()) ? &parameters_[number - 1] : &missing;
        if (token.size() - (marker_end - at) + value->size() > max_substituted_token) {
            if (!reported_long_parameter_) {
                reported_long_parameter_ = true;
                write_error_log("Bad include: parameter " + token.substr(at, marker_end - at) +
                                    " would make a token longer than " + std::to_string(max_substituted_token) +
                                    " bytes, \"none\" used" + position_text(),
                                log_category::general);
            }
            value = &missing;
        }
        if (!budget_->charge(static_cast<std::int64_t>(value->size())))
            return;
        token.replace(at, marker_end - at, *value);
        if (to_lower) {
            for (std::size_t i = at; i < at + value->size(); ++i)
                token[i] = static_cast<char>(ascii_lower(static_cast<unsigned char>(token[i])));
        }
        from = at + value->size();
    }
}

void cParser::count_lines() const {
    settle_ahead();
    if (!source_ || line_mark_ == source_->pos)
        return;
    line_ += count_newlines(line_mark_, source_->pos);
    line_mark_ = source_->pos;
}

std::string cParser::position_text() const {
    count_lines();
    return file_line_suffix(path_ + filename_, line_);
}

bool cParser::out_of_work() {
    if (!budget_->exhausted)
        return false;
    if (!budget_->reported) {
        budget_->reported = true;
        write_error_log("Bad include: the read ends here, its includes went past " + std::to_string(budget_->limit) +
                            " bytes of work" + position_text(),
                        log_category::general);
    }
    return true;
}

[[gnu::noinline]] void cParser::open_include(bool to_lower) {
    scan_raw(to_lower, default_separators);
    std::string name = token_;
    to_forward_slashes(name);

    bool const skipped =
        !load_traction_ && (name.find("tr/") != std::string::npos || name.find("tra/") != std::string::npos);
    std::vector<std::string> parameters;
    bool ended = false;
    while (scan_raw(skipped, default_separators)) {
        if (token_ == "end") {
            ended = true;
            break;
        }
        if (!skipped)
            parameters.push_back(token_);
    }
    if (!ended) {
        // A directive cut off by the end of the input is incomplete: it is not followed.
        if (!out_of_work())
            write_error_log("Bad include: \"" + name + "\" has no \"end\"" + position_text(), log_category::general);
        return;
    }
    if (skipped)
        return;
    if (name.empty()) {
        write_error_log("Bad include: can't open file \"\"", log_category::general);
        return;
    }
    if (includes_confined_ && !is_confined_path(name)) {
        write_error_log("Bad scenario: include \"" + name + "\" is outside the scenery folder" + position_text(),
                        log_category::general);
        return;
    }
    if (depth_ >= max_include_depth) {
        write_error_log("Bad include: nesting too deep, \"" + name + "\" skipped" + position_text(),
                        log_category::general);
        return;
    }
    auto const resolved = resolve_file_name(path_ + name);
    struct stat status {};
    if (::stat(resolved.c_str(), &status) == 0) {
        file_identity const id{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        for (const cParser *open = this; open != nullptr; open = open->parent_) {
            if (open->has_file_id_ && open->file_id_ == id) {
                write_error_log("Bad include: \"" + name + "\" is already open in this chain of includes" +
                                    position_text(),
                                log_category::general);
                return;
            }
        }
    }
    if (!budget_->charge(include_open_work)) {
        out_of_work();
        return;
    }
    include_parser_ = std::shared_ptr<cParser>(
        new cParser(name, resolved, path_, load_traction_, std::move(parameters), *this));
    if (include_parser_->size_ <= 0)
        write_error_log("Bad include: can't open file \"" + name + "\"", log_category::general);
}

void cParser::update_plain_ready() {
    plain_ready_ = source_ && !has_peeked_ && !include_parser_ && parameters_.empty() && !budget_->exhausted;
    // Tokens found ahead are only handed out while plain tokens may be.
    if (!plain_ready_)
        drop_ahead();
}

#if defined(__SSE2__)
[[gnu::noinline]] bool cParser::find_plain_tokens_ahead() {
    settle_ahead();
    auto &source = *source_;
    char *const base = source.pos;
    ahead_base_ = base;
    ahead_next_ = 0;
    ahead_count_ = 0;
    if (base == source.end)
        return false;
    constexpr unsigned max_bounds = 2 * ahead_capacity;
    static_assert(std::extent_v<decltype(ahead_bounds_)> >= max_bounds + vk38::plain_scan::bounds_slack);
#if defined(VK38_AVX2_SCAN)
    auto const found = wide_scan_available()
                           ? vk38::plain_scan::find_bounds_avx2(base, source.end, ahead_bounds_, max_bounds)
                           : vk38::plain_scan::find_bounds<classify_window>(base, source.end, ahead_bounds_, max_bounds);
#else
    auto const found = vk38::plain_scan::find_bounds<classify_window>(base, source.end, ahead_bounds_, max_bounds);
#endif
    // A last start without its end is left to the general scan.
    unsigned count = found.count / 2;
    // The tokens end before an include directive, which the general way opens,
    // so the tokens found ahead are handed out without that test.
    if (found.include_mark) {
        for (unsigned i = 0; i < count; ++i) {
            if (std::string_view(base + ahead_bounds_[2 * i], ahead_bounds_[2 * i + 1] - ahead_bounds_[2 * i]) ==
                "include") {
                count = i;
                break;
            }
        }
    }
    ahead_count_ = count;
    ahead_capitals_ = found.capitals;
    return count > 0;
}
#endif

// Inlined into the token loops: a call per token would cost more than the scan.
[[gnu::always_inline]] inline bool cParser::scan_plain_token(std::string_view &out, bool to_lower,
                                                             const char *separators) {
    if (!plain_ready_)
        return false;
    set_separators(separators);
#if defined(__SSE2__)
    // Plain tokens found ahead of the stream, while it has not moved otherwise.
    if (classes_are_default_) {
        if (ahead_next_ == ahead_count_ && !find_plain_tokens_ahead())
            return false;
        auto const next = ahead_next_++;
        char *const start = ahead_base_ + ahead_bounds_[2 * next];
        char *const stop = ahead_base_ + ahead_bounds_[2 * next + 1];
        // Quoted text keeps its case; a token right after a quote is quoted.
        if (to_lower && ahead_capitals_ && !(start != ahead_base_ && start[-1] == '"')) {
            lower_range(start, stop);
        }
        out = std::string_view(start, static_cast<std::size_t>(stop - start));
        return true;
    }
    drop_ahead();
#endif
    auto &source = *source_;
    char *p = source.pos;
    char *const end = source.end;
    const unsigned char *const kinds = char_class_;
    while (p != end && kinds[static_cast<unsigned char>(*p)] == separator)
        ++p;
    source.pos = p;
    char *const run = p;
    unsigned char seen = 0;
    p = plain_run_end(p, end, kinds, seen);
    // Only a run that a separator ends inside this chunk is a whole token here.
    if (p == run || p == end || kinds[static_cast<unsigned char>(*p)] != separator)
        return false;
    if (to_lower && seen != 0) {
        lower_range(run, p);
    }
    out = std::string_view(run, static_cast<std::size_t>(p - run));
    source.pos = p + 1;
    return true;
}

bool cParser::scan_plain_first(std::string_view &out, bool to_lower, const char *separators) {
    if (scan_plain_token(out, to_lower, separators)) {
        if (out != "include")
            return true;
        open_include(to_lower);
        update_plain_ready();
    }
    return scan_into(out, to_lower, separators);
}

[[gnu::noinline]] bool cParser::scan_into(std::string_view &out, bool to_lower, const char *separators) {
    for (;;) {
        if (include_parser_) {
            if (include_parser_->scan_plain_first(out, to_lower, separators)) {
                if (!parameters_.empty()) {
                    // The inner token passes through this file's parameters too.
                    token_.assign(out);
                    substitute_parameters(token_, to_lower);
                    out = token_;
                }
                return true;
            }
            include_parser_.reset();
            update_plain_ready();
        }
        if (out_of_work())
            return false;
        if (!scan_raw(to_lower, separators)) {
            out_of_work();
            return false;
        }
        if (token_ != "include") {
            out = token_;
            return true;
        }
        open_include(to_lower);
        update_plain_ready();
    }
}

[[gnu::noinline]] bool cParser::scan_next(std::string_view &out, bool to_lower, const char *separators) {
    if (has_peeked_) {
        has_peeked_ = false;
        update_plain_ready();
        out = peeked_;
        return !out.empty();
    }
    return scan_into(out, to_lower, separators);
}

void cParser::settle_ahead() const {
    if (ahead_next_ != 0)
        source_->pos = ahead_base_ + ahead_bounds_[2 * ahead_next_ - 1] + 1;
}

void cParser::drop_ahead() {
    settle_ahead();
    ahead_next_ = ahead_count_ = 0;
}

[[gnu::noinline]] bool cParser::fetch_general(unsigned count, bool to_lower, const char *separators) {
    if (clear_on_fetch_)
        clear_queue();
    while (queue_tail_ - queue_head_ < count) {
        std::string_view token;
        // Most tokens are a plain run ended by a separator: they skip the general scan.
        bool const plain = scan_plain_token(token, to_lower, separators);
        if (plain && token != "include") {
            push_view(token);
            continue;
        }
        if (plain) {
            open_include(to_lower);
            update_plain_ready();
            if (!scan_into(token, to_lower, separators))
                break;
        } else if (!scan_next(token, to_lower, separators)) {
            break;
        }
        push_copy(token);
    }
    return queue_tail_ - queue_head_ >= count;
}

std::string cParser::ScanToken(bool to_lower, const char *separators) {
    std::string_view token;
    scan_next(token, to_lower, separators);
    return std::string(token);
}

cParser &cParser::operator>>(int &value) {
    if (has_queued()) {
        value = to_integer<int>(queue_front());
        pop_front();
    }
    return *this;
}

cParser &cParser::operator>>(unsigned int &value) {
    if (has_queued()) {
        value = to_integer<unsigned int>(queue_front());
        pop_front();
    }
    return *this;
}

cParser &cParser::operator>>(std::uint16_t &value) {
    if (has_queued()) {
        value = to_integer<std::uint16_t>(queue_front());
        pop_front();
    }
    return *this;
}

cParser &cParser::operator>>(float &value) {
    if (has_queued()) {
        value = to_floating<float>(queue_front());
        pop_front();
    }
    return *this;
}

cParser &cParser::operator>>(double &value) {
    if (has_queued()) {
        value = to_floating<double>(queue_front());
        pop_front();
    }
    return *this;
}

cParser &cParser::operator>>(bool &value) {
    if (has_queued()) {
        auto const token = queue_front();
        value = token == "true" || token == "yes" || token == "1";
        pop_front();
    }
    return *this;
}

const std::string &cParser::PeekToken(bool to_lower, const char *separators) {
    if (has_queued()) {
        front_copy_.assign(queue_front());
        return front_copy_;
    }
    if (!has_peeked_) {
        std::string_view token;
        if (scan_into(token, to_lower, separators))
            peeked_.assign(token);
        else
            peeked_.clear();
        has_peeked_ = true;
        update_plain_ready();
    }
    return peeked_;
}

bool cParser::ExpectToken(std::string_view expected, bool to_lower, const char *separators) {
    if (PeekToken(to_lower, separators) != expected)
        return false;
    SkipToken(1, to_lower, separators);
    return true;
}

bool cParser::SkipToken(unsigned count, bool to_lower, const char *separators) {
    for (; count > 0 && has_queued(); --count)
        pop_front();
    for (; count > 0; --count) {
        std::string_view token;
        if (!scan_next(token, to_lower, separators))
            return false;
    }
    return true;
}

cParser &cParser::SetClearOnFetch(bool clear) {
    clear_on_fetch_ = clear;
    if (include_parser_)
        include_parser_->SetClearOnFetch(clear);
    return *this;
}

int cParser::CurrentLineNumber() const {
    if (include_parser_)
        return include_parser_->CurrentLineNumber();
    count_lines();
    return line_;
}

std::string cParser::CurrentFileName() const {
    return include_parser_ ? include_parser_->CurrentFileName() : path_ + filename_;
}

int cParser::StreamProgress() const {
    if (!source_ || size_ <= 0)
        return 0;
    settle_ahead();
    return static_cast<int>(source_->position() * 100 / size_);
}

int cParser::OverallProgress() const {
    int const own = StreamProgress();
    if (!include_parser_)
        return own;
    return own + include_parser_->StreamProgress() * (100 - own) / 100;
}
