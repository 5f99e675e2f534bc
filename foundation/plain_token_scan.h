#pragma once

// Finds plain tokens ahead of the tokeniser's read position, 64 bytes at a
// time, under the default separators. Only the tokeniser's own files include
// this. The functions here have internal linkage on purpose: each including
// file compiles its own copy for the instruction set it is built for, so the
// linker can never hand one file's wide-instruction copy to the other.

#include <cstdint>

namespace vk38::plain_scan {

// What a window of 64 bytes holds, one bit per byte.
struct window_bits {
    std::uint64_t separators;    // the default separators and NUL
    std::uint64_t quotes;
    std::uint64_t comment_marks; // '/' and '*'
    std::uint64_t include_marks; // 'i', which may begin "include"
    std::uint64_t capitals;
};

struct found_bounds {
    // Positions written: each token's first byte and the separator that ends
    // it, in turn; an odd count ends with a start whose end was not found.
    unsigned count;
    bool capitals;     // some token holds a capital letter
    bool include_mark; // some token begins with 'i'
};

// Room the bounds need past max_bounds: the writes of one full window.
constexpr unsigned bounds_slack = 64;

// find_bounds built for processors with AVX2, BMI1 and POPCNT; only to be
// called where avx2_available() is true.
found_bounds find_bounds_avx2(const char *base, const char *end, std::uint32_t *bounds, unsigned max_bounds);
// The newlines in [from, to), under the same condition.
std::int64_t count_newlines_avx2(const char *from, const char *to);

namespace {

inline unsigned bit_count(std::uint64_t bits) {
#if defined(__POPCNT__)
    return static_cast<unsigned>(__builtin_popcountll(bits));
#else
    // Without the instruction the builtin is a library call; this stays inline.
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((bits * 0x0101010101010101u) >> 56);
#endif
}

// Bits 0 to n - 1 (n up to 64).
inline std::uint64_t bits_below(unsigned n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The position of the lowest set bit; any value when there is none.
inline unsigned lowest_bit(std::uint64_t bits) {
#if defined(__BMI__)
    return static_cast<unsigned>(__builtin_ia32_tzcnt_u64(bits));
#else
    // The top bit keeps the count defined once bits runs out.
    return static_cast<unsigned>(__builtin_ctzll(bits | (std::uint64_t{1} << 63)));
#endif
}

// Writes offset + the position of each set bit, in order, and returns how many.
// The first 16 writes go out whatever the count, without a branch per bit, so
// the target needs room for 16 more than the count; the writes past the count
// are not counted.
inline unsigned write_bit_positions(std::uint32_t *out, std::uint32_t offset, std::uint64_t bits) {
    unsigned const count = bit_count(bits);
    for (unsigned i = 0; i < 16; ++i) {
        out[i] = offset + lowest_bit(bits);
        bits &= bits - 1;
    }
    for (unsigned i = 16; i < count; ++i) {
        out[i] = offset + lowest_bit(bits);
        bits &= bits - 1;
    }
    return count;
}

// For each bit, the parity of the bits up to and including it.
inline std::uint64_t prefix_parity(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// Writes the bounds of the tokens from base on that need no general scan: runs
// of bytes that are no separator, each ended by a separator, and quoted text
// that begins a token and ends with its closing quote (kept as it is; a token
// that begins right after a quote is a quoted one). The search stops at the
// first pair of comment marks outside quotes (a comment starts at "//" or "/*";
// "**" and "*/" stop it too, which only leaves them to the general scan), a
// quote inside a token, an empty quote, a quote followed by a plain byte, a
// quote in a window's last byte, end, or once max_bounds are written. base and
// every window read from it lie before the end of readable storage by at least
// 64 bytes past end.
template <window_bits (*classify)(const char *)>
inline found_bounds find_bounds(const char *base, const char *end, std::uint32_t *bounds, unsigned max_bounds) {
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    unsigned count = 0;
    std::uint64_t capitals = 0;
    std::uint64_t include_marks = 0;
    // Whether the byte before the window belongs to a token, and whether it is
    // inside quotes.
    std::uint64_t carry = 0;
    std::uint64_t carry_inside = 0;
    for (std::uint32_t offset = 0; count < max_bounds; offset += 64) {
        const char *const p = base + offset;
        if (p >= end)
            break;
        auto const left = static_cast<unsigned long>(end - p);
        window_bits const window = classify(p);
        std::uint64_t const valid = bits_below(left < 64 ? static_cast<unsigned>(left) : 64u);
        std::uint64_t const quotes = window.quotes & valid;
        // Opening quotes and the text after them up to the closing quote.
        std::uint64_t const inside = prefix_parity(quotes) ^ (std::uint64_t{0} - carry_inside);
        std::uint64_t const opening = quotes & inside;
        std::uint64_t const closing = quotes & ~inside;
        std::uint64_t const separators = window.separators & ~inside;
        std::uint64_t const plain = ~separators & ~quotes;
        std::uint64_t const run_before = (plain << 1) | carry;
        // A mark in the window's last byte pairs with the next byte, read
        // directly; in the last byte before end it may pair with what follows.
        std::uint64_t const marks = window.comment_marks & ~inside;
        std::uint64_t const next_mark = left > 64 ? (p[64] == '/' || p[64] == '*') : 1;
        std::uint64_t const paired = marks & ((marks >> 1) | (next_mark << 63) | (valid & ~(valid >> 1)));
        std::uint64_t const odd_quotes =
            (opening & (run_before | (quotes >> 1))) | (closing & (plain >> 1)) | (quotes & top);
        std::uint64_t const stops = paired | odd_quotes | ~valid;
        // The bits below the first stop, all of them when there is none.
        std::uint64_t const before_limit = (stops - 1) & ~stops;
        std::uint64_t const kept = plain & before_limit;
        std::uint64_t const starts = kept & ~run_before;
        std::uint64_t const ends = (separators | closing) & before_limit & run_before;
        count += write_bit_positions(bounds + count, offset, starts | ends);
        capitals |= window.capitals & kept & ~inside;
        include_marks |= window.include_marks & starts;
        if (stops != 0)
            break;
        carry = plain >> 63;
        carry_inside = inside >> 63;
    }
    return {count, capitals != 0, include_marks != 0};
}

} // namespace
} // namespace vk38::plain_scan
