#include "foundation/parser.h"

#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/utilities.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace {

parser_group_hooks &group_hooks() {
    static parser_group_hooks hooks;
    return hooks;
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
inline const char *plain_run_end(const char *p, const char *end, const unsigned char *kinds, unsigned char &seen) {
    for (; p != end; ++p) {
        auto const kind = kinds[static_cast<unsigned char>(*p)];
        if ((kind & ~plain_upper) != 0)
            break;
        seen |= kind;
    }
    return p;
}

} // namespace

void set_parser_group_hooks(parser_group_hooks hooks) {
    group_hooks() = std::move(hooks);
}

void reset_parser_group_hooks() {
    group_hooks() = {};
}

// The bytes of one source, read in chunks for a file or held whole for a text.
struct cParser::source_buffer {
    static constexpr std::size_t chunk_size = 64 * 1024;

    std::ifstream file;
    std::string storage;
    const char *pos = nullptr;
    const char *end = nullptr;
    std::int64_t consumed_before = 0; // bytes of the chunks before the current one
    bool is_file = false;

    bool refill() {
        if (!is_file || !file)
            return false;
        consumed_before += end - storage.data();
        file.read(storage.data(), static_cast<std::streamsize>(storage.size()));
        auto const got = static_cast<std::size_t>(file.gcount());
        pos = storage.data();
        end = storage.data() + got;
        return got > 0;
    }
    bool exhausted() { return pos == end && !refill(); }
    int get() {
        if (pos == end && !refill())
            return -1;
        return static_cast<unsigned char>(*pos++);
    }
    std::int64_t position() const {
        return consumed_before + (storage.empty() ? 0 : pos - storage.data());
    }
};

cParser::cParser(const std::string &source, buffertype type, std::string path, bool load_traction,
                 std::vector<std::string> parameters)
    : cParser(source, type, std::move(path), load_traction, std::move(parameters), 0) {}

cParser::cParser(const std::string &source, buffertype type, std::string path, bool load_traction,
                 std::vector<std::string> parameters, int depth)
    : load_traction_(load_traction), path_(std::move(path)), depth_(depth), parameters_(std::move(parameters)) {
    switch (type) {
    case buffer_FILE: {
        filename_ = source;
        is_include_file_ = to_lower_copy(filename_).ends_with(".inc");
        if (is_include_file_ && group_hooks().group_begins) {
            group_hooks().group_begins();
            opened_group_ = true;
        }
        auto const full_name = path_ + filename_;
        auto const resolved = resolve_file_name(full_name);
        auto buffer = std::make_unique<source_buffer>();
        buffer->is_file = true;
        std::error_code error;
        if (std::filesystem::is_regular_file(resolved, error))
            buffer->file.open(resolved, std::ios::binary);
        if (!buffer->file.is_open()) {
            write_error_log("Failed to open file \"" + full_name + "\"", log_category::general);
            break;
        }
        size_ = static_cast<std::int64_t>(std::filesystem::file_size(resolved, error));
        if (error)
            size_ = 0;
        buffer->storage.resize(source_buffer::chunk_size);
        buffer->pos = buffer->end = buffer->storage.data();
        source_ = std::move(buffer);
        line_ = 1;
        break;
    }
    case buffer_TEXT: {
        auto buffer = std::make_unique<source_buffer>();
        buffer->storage = source;
        buffer->pos = buffer->storage.data();
        buffer->end = buffer->pos + buffer->storage.size();
        size_ = static_cast<std::int64_t>(buffer->storage.size());
        source_ = std::move(buffer);
        line_ = 1;
        break;
    }
    default:
        break;
    }
}

cParser::~cParser() {
    // The inner include opened its group after ours, so it closes first.
    include_parser_.reset();
    if (opened_group_ && group_hooks().group_ends)
        group_hooks().group_ends();
}


std::string &cParser::back_slot() {
    if (queue_tail_ == queue_.size() && queue_head_ > 0) {
        // Move the live tokens to the front; the swapped strings keep their storage.
        std::rotate(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queue_head_),
                    queue_.begin() + static_cast<std::ptrdiff_t>(queue_tail_));
        queue_tail_ -= queue_head_;
        queue_head_ = 0;
    }
    if (queue_tail_ == queue_.size())
        queue_.emplace_back();
    return queue_[queue_tail_];
}

void cParser::clear_queue() {
    queue_head_ = queue_tail_ = 0;
}

void cParser::set_separators(const char *separators) {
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
    auto &source = *source_;
    std::size_t matched = 0;
    for (int c = source.get(); c >= 0; c = source.get()) {
        if (c == '\n')
            ++line_;
        if (c == static_cast<unsigned char>(end_text[matched])) {
            if (++matched == end_text.size())
                return;
        } else {
            matched = (c == static_cast<unsigned char>(end_text[0])) ? 1 : 0;
            if (matched == end_text.size())
                return;
        }
    }
}

bool cParser::scan_raw(std::string &out, bool to_lower, const char *separators) {
    out.clear();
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
            source.pos = p;
            if (p == end)
                continue;
        }
        auto const c = static_cast<unsigned char>(*p);
        source.pos = p + 1;
        switch (kinds[c]) {
        case separator:
            if (c == '\n')
                ++line_;
            break;
        case newline:
            ++line_;
            out.push_back('\n');
            continue;
        case quote:
            // The quoted text is taken as it is, up to the closing quote or the end.
            for (int q = source.get(); q >= 0 && q != '"'; q = source.get()) {
                if (q == '\n')
                    ++line_;
                out.push_back(static_cast<char>(q));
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
    return !out.empty();
}

void cParser::substitute_parameters(std::string &token, bool to_lower) const {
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
        auto const &value = (number >= 1 && number <= parameters_.size()) ? parameters_[number - 1] : missing;
        token.replace(at, marker_end - at, value);
        if (to_lower) {
            for (std::size_t i = at; i < at + value.size(); ++i)
                token[i] = static_cast<char>(ascii_lower(static_cast<unsigned char>(token[i])));
        }
        from = at + value.size();
    }
}

void cParser::open_include(bool to_lower) {
    scan_raw(token_, to_lower, default_separators);
    std::string name = token_;
    to_forward_slashes(name);
    auto const where = [&] { return file_line_suffix(path_ + filename_, line_); };

    bool const skipped =
        !load_traction_ && (name.find("tr/") != std::string::npos || name.find("tra/") != std::string::npos);
    std::vector<std::string> parameters;
    bool ended = false;
    while (scan_raw(token_, skipped, default_separators)) {
        if (token_ == "end") {
            ended = true;
            break;
        }
        if (!skipped)
            parameters.push_back(token_);
    }
    if (!ended) {
        // A directive cut off by the end of the input is incomplete: it is not followed.
        write_error_log("Bad include: \"" + name + "\" has no \"end\"" + where(), log_category::general);
        return;
    }
    if (skipped)
        return;
    if (name.empty()) {
        write_error_log("Bad include: can't open file \"\"", log_category::general);
        return;
    }
    if (depth_ >= max_include_depth) {
        write_error_log("Bad include: nesting too deep, \"" + name + "\" skipped" + where(), log_category::general);
        return;
    }
    include_parser_ = std::shared_ptr<cParser>(
        new cParser(name, buffer_FILE, path_, load_traction_, std::move(parameters), depth_ + 1));
    include_parser_->SetClearOnFetch(clear_on_fetch_);
    if (include_parser_->size_ <= 0)
        write_error_log("Bad include: can't open file \"" + name + "\"", log_category::general);
}

inline bool cParser::scan_plain_token(std::string &out, bool to_lower, const char *separators) {
    if (!source_ || has_peeked_ || include_parser_ || !parameters_.empty())
        return false;
    set_separators(separators);
    auto &source = *source_;
    const unsigned char *const kinds = char_class_;
    const char *p = source.pos;
    const char *const end = source.end;
    int lines = 0;
    while (p != end && kinds[static_cast<unsigned char>(*p)] == separator) {
        lines += (*p == '\n') ? 1 : 0;
        ++p;
    }
    line_ += lines;
    source.pos = p;
    const char *const run = p;
    unsigned char seen = 0;
    p = plain_run_end(p, end, kinds, seen);
    // Only a run that a separator ends inside this chunk is a whole token here.
    if (p == run || p == end || kinds[static_cast<unsigned char>(*p)] != separator)
        return false;
    out.assign(run, static_cast<std::size_t>(p - run));
    if (to_lower && seen != 0)
        lower_in_place(out, 0);
    line_ += (*p == '\n') ? 1 : 0;
    source.pos = p + 1;
    return true;
}

bool cParser::scan_plain_first(std::string &out, bool to_lower, const char *separators) {
    if (scan_plain_token(out, to_lower, separators)) {
        if (std::string_view(out) != "include")
            return true;
        open_include(to_lower);
    }
    return scan_into(out, to_lower, separators);
}

bool cParser::scan_into(std::string &out, bool to_lower, const char *separators) {
    for (;;) {
        if (include_parser_) {
            if (include_parser_->scan_plain_first(out, to_lower, separators)) {
                if (!parameters_.empty())
                    substitute_parameters(out, to_lower);
                return true;
            }
            include_parser_.reset();
        }
        if (!scan_raw(out, to_lower, separators))
            return false;
        if (std::string_view(out) != "include")
            return true;
        open_include(to_lower);
    }
}

bool cParser::scan_next(std::string &out, bool to_lower, const char *separators) {
    if (has_peeked_) {
        has_peeked_ = false;
        out.swap(peeked_);
        return !out.empty();
    }
    return scan_into(out, to_lower, separators);
}

bool cParser::FetchTokens(unsigned count, bool to_lower, const char *separators) {
    if (clear_on_fetch_)
        clear_queue();
    while (queue_tail_ - queue_head_ < count) {
        auto &slot = (queue_tail_ < queue_.size()) ? queue_[queue_tail_] : back_slot();
        // Most tokens are a plain run ended by a separator: they skip the general scan.
        if (scan_plain_token(slot, to_lower, separators)) {
            if (std::string_view(slot) == "include") {
                open_include(to_lower);
                if (!scan_into(slot, to_lower, separators))
                    break;
            }
        } else if (!scan_next(slot, to_lower, separators)) {
            break;
        }
        ++queue_tail_;
    }
    return queue_tail_ - queue_head_ >= count;
}

std::string cParser::ScanToken(bool to_lower, const char *separators) {
    scan_next(token_, to_lower, separators);
    return token_;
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
        auto const &token = queue_front();
        value = token == "true" || token == "yes" || token == "1";
        pop_front();
    }
    return *this;
}

const std::string &cParser::PeekToken(bool to_lower, const char *separators) {
    if (has_queued())
        return queue_front();
    if (!has_peeked_) {
        scan_into(peeked_, to_lower, separators);
        has_peeked_ = true;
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
        if (!scan_next(token_, to_lower, separators))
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
    return include_parser_ ? include_parser_->CurrentLineNumber() : line_;
}

std::string cParser::CurrentFileName() const {
    return include_parser_ ? include_parser_->CurrentFileName() : path_ + filename_;
}

int cParser::StreamProgress() const {
    if (!source_ || size_ <= 0)
        return 0;
    return static_cast<int>(source_->position() * 100 / size_);
}

int cParser::OverallProgress() const {
    int const own = StreamProgress();
    if (!include_parser_)
        return own;
    return own + include_parser_->StreamProgress() * (100 - own) / 100;
}
