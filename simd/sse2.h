// The vector primitives on 16 bytes with SSE2, and SSSE3's byte shuffle, for the files of the
// kernels that are compiled for them; each has its portable twin, by the same name, in twin.h.
// Always inlined: a primitive is an instruction or two, and an out-of-line copy would be a function
// that files compiled for other processors could share.
#pragma once

#if !defined(__SSE2__)
#error "simd/sse2.h is for files compiled for SSE2"
#endif

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#define TAMRIX_PRIMITIVE [[gnu::always_inline]] static inline

namespace tamrix::simd {

struct Sse2 {
    static constexpr std::size_t kBytes = 16;
    using V = __m128i;
    using Bits = std::uint32_t;

    TAMRIX_PRIMITIVE V Load(const void* p) noexcept { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    TAMRIX_PRIMITIVE void Store(void* p, V v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    TAMRIX_PRIMITIVE V Set1(char c) noexcept { return _mm_set1_epi8(c); }
    TAMRIX_PRIMITIVE V Set1_64(std::uint64_t word) noexcept { return _mm_set1_epi64x(static_cast<long long>(word)); }
    TAMRIX_PRIMITIVE V Add8(V a, V b) noexcept { return _mm_add_epi8(a, b); }
    TAMRIX_PRIMITIVE V Sub8(V a, V b) noexcept { return _mm_sub_epi8(a, b); }
    TAMRIX_PRIMITIVE V MinU8(V a, V b) noexcept { return _mm_min_epu8(a, b); }
    TAMRIX_PRIMITIVE V MaxU8(V a, V b) noexcept { return _mm_max_epu8(a, b); }
    TAMRIX_PRIMITIVE V And(V a, V b) noexcept { return _mm_and_si128(a, b); }
    TAMRIX_PRIMITIVE V Or(V a, V b) noexcept { return _mm_or_si128(a, b); }
    TAMRIX_PRIMITIVE V Xor(V a, V b) noexcept { return _mm_xor_si128(a, b); }
    TAMRIX_PRIMITIVE V AndNot(V a, V b) noexcept { return _mm_andnot_si128(a, b); }
    TAMRIX_PRIMITIVE V CmpEq8(V a, V b) noexcept { return _mm_cmpeq_epi8(a, b); }
    TAMRIX_PRIMITIVE Bits TopBits(V v) noexcept { return static_cast<Bits>(_mm_movemask_epi8(v)); }
    TAMRIX_PRIMITIVE V LoadLow64(const void* p) noexcept { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    TAMRIX_PRIMITIVE void StoreLow64(void* p, V v) noexcept { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    TAMRIX_PRIMITIVE V UnpackLow64(V a, V b) noexcept { return _mm_unpacklo_epi64(a, b); }
    TAMRIX_PRIMITIVE V FromLow32(std::uint32_t word) noexcept { return _mm_cvtsi32_si128(static_cast<int>(word)); }
};

#if defined(__SSSE3__)
struct Ssse3 : Sse2 {
    TAMRIX_PRIMITIVE V Shuffle8(V table, V order) noexcept { return _mm_shuffle_epi8(table, order); }
};
#endif

}  // namespace tamrix::simd
