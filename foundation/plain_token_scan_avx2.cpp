// Built with AVX2, BMI1 and POPCNT where the compiler targets x86-64; called only
// after the processor is known to have them. It includes nothing that could
// leave an out-of-line copy of a shared function built for these instructions.

#include "foundation/plain_token_scan.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace vk38::plain_scan {
namespace {

window_bits classify_avx2(const char *p) {
    window_bits window{};
    // Each separator but NUL is the only byte of its low nibble here; a byte with
    // the top bit set looks up 0.
    __m256i const separator_table =
        _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', ';', 0, '\r', 0, 0, ' ', 0, 0, 0, 0, 0, 0, 0, 0,
                         '\t', '\n', ';', 0, '\r', 0, 0);
    for (unsigned at = 0; at < 64; at += 32) {
        __m256i const block = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + at));
        auto const is = [block](char c) { return _mm256_cmpeq_epi8(block, _mm256_set1_epi8(c)); };
        auto const bits = [at](__m256i mask) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(mask))} << at;
        };
        __m256i const separators =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(separator_table, block), block), is('\0'));
        window.separators |= bits(separators);
        window.quotes |= bits(is('"'));
        window.comment_marks |= bits(_mm256_or_si256(is('/'), is('*')));
        window.include_marks |= bits(is('i'));
        // A capital is (byte - 'A') < 26 unsigned: moved to the bottom of the signed range, one comparison.
        __m256i const moved = _mm256_add_epi8(block, _mm256_set1_epi8(static_cast<char>(128 - 'A')));
        window.capitals |= bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)), moved));
    }
    return window;
}

} // namespace

found_bounds find_bounds_avx2(const char *base, const char *end, std::uint32_t *bounds, unsigned max_bounds) {
    return find_bounds<classify_avx2>(base, end, bounds, max_bounds);
}

std::int64_t count_newlines_avx2(const char *from, const char *to) {
    std::int64_t count = 0;
    __m256i const newline = _mm256_set1_epi8('\n');
    while (to - from >= 32) {
        // A byte lane counts at most 255 blocks before its sum is taken.
        auto blocks = (to - from) / 32;
        if (blocks > 255)
            blocks = 255;
        __m256i lanes = _mm256_setzero_si256();
        for (; blocks > 0; --blocks, from += 32)
            lanes = _mm256_sub_epi8(lanes,
                                    _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(from)), newline));
        __m256i const sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
        count += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
                 _mm256_extract_epi64(sums, 3);
    }
    for (; from != to; ++from)
        count += *from == '\n' ? 1 : 0;
    return count;
}

} // namespace vk38::plain_scan
#endif
