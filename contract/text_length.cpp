#include "text_length.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrix::contract {

#if defined(__SSE2__)
namespace {

// The aligned blocks around the text's ends hold bytes before and after it, which belong to no
// object the sanitizer knows of; they are read, never used.
#define TAMRIX_READS_AROUND_THE_TEXT __attribute__((no_sanitize("address", "thread")))

// Bit j set when byte j of the aligned 16 bytes at p is NUL.
TAMRIX_READS_AROUND_THE_TEXT unsigned NulBits(const char* p) noexcept {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

}  // namespace

TAMRIX_READS_AROUND_THE_TEXT std::size_t TextLength(const char* text) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(text);
    const char* p = text - (start & 15);
    if (const unsigned first = NulBits(p) >> (start & 15); first != 0) {
        return static_cast<std::size_t>(std::countr_zero(first));
    }
    for (p += 16; (reinterpret_cast<std::uintptr_t>(p) & 63) != 0; p += 16) {
        if (const unsigned bits = NulBits(p); bits != 0) {
            return static_cast<std::size_t>(p - text) + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
    // 64 bytes a round: the least of four blocks is 0 only where one of them holds a NUL.
    for (;; p += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const __m128i least = _mm_min_epu8(_mm_min_epu8(_mm_load_si128(v), _mm_load_si128(v + 1)),
                                           _mm_min_epu8(_mm_load_si128(v + 2), _mm_load_si128(v + 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0) {
            break;
        }
    }
    for (;; p += 16) {
        if (const unsigned bits = NulBits(p); bits != 0) {
            return static_cast<std::size_t>(p - text) + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
}
#else
std::size_t TextLength(const char* text) noexcept {
    return std::strlen(text);
}
#endif

}  // namespace tamrix::contract
