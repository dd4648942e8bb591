// The vector primitives on 64 bytes with AVX-512 (F, BW, VBMI, VBMI2), those on 32 with its VL
// forms (Half), and BMI2's bit deposit, for the files of the kernels that are compiled for them;
// each has its portable twin, by the same name, in twin.h. Masks are plain numbers here, bit j
// for byte j; the compiler keeps them in mask registers where it can.
#pragma once

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || !defined(__AVX512VBMI__) || \
    !defined(__AVX512VBMI2__) || !defined(__BMI2__)
#error "simd/avx512.h is for files compiled for AVX-512 F, BW, VL, VBMI and VBMI2, and BMI2"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sse2.h"

namespace tamrix::simd {

// The 32-byte forms, with the mask registers of AVX-512.
struct Avx512Vl {
    static constexpr std::size_t kBytes = 32;
    using V = __m256i;
    using Bits = std::uint32_t;

    TAMRIX_PRIMITIVE V Load(const void* p) noexcept { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    TAMRIX_PRIMITIVE void Store(void* p, V v) noexcept { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    TAMRIX_PRIMITIVE V Set1(char c) noexcept { return _mm256_set1_epi8(c); }
    TAMRIX_PRIMITIVE V And(V a, V b) noexcept { return _mm256_and_si256(a, b); }
    TAMRIX_PRIMITIVE V MaskzLoad8(Bits k, const void* p) noexcept { return _mm256_maskz_loadu_epi8(k, p); }
    TAMRIX_PRIMITIVE V MaskBlend8(Bits k, V a, V b) noexcept { return _mm256_mask_blend_epi8(k, a, b); }
    TAMRIX_PRIMITIVE V MaskzCompress8(Bits k, V v) noexcept { return _mm256_maskz_compress_epi8(k, v); }
    TAMRIX_PRIMITIVE Bits CmpEqMask(V a, V b) noexcept { return _mm256_cmpeq_epi8_mask(a, b); }
    TAMRIX_PRIMITIVE Bits MaskCmpNeqMask(Bits k, V a, V b) noexcept { return _mm256_mask_cmpneq_epi8_mask(k, a, b); }
    TAMRIX_PRIMITIVE Bits TestMask(V a, V b) noexcept { return _mm256_test_epi8_mask(a, b); }
    TAMRIX_PRIMITIVE Bits MaskTestMask(Bits k, V a, V b) noexcept { return _mm256_mask_test_epi8_mask(k, a, b); }
};

struct Avx512 {
    static constexpr std::size_t kBytes = 64;
    using V = __m512i;
    using Bits = std::uint64_t;
    using Half = Avx512Vl;

    TAMRIX_PRIMITIVE V Load(const void* p) noexcept { return _mm512_loadu_si512(p); }
    TAMRIX_PRIMITIVE void Store(void* p, V v) noexcept { _mm512_storeu_si512(p, v); }
    TAMRIX_PRIMITIVE V Set1(char c) noexcept { return _mm512_set1_epi8(c); }
    TAMRIX_PRIMITIVE V Set1_64(std::uint64_t word) noexcept { return _mm512_set1_epi64(static_cast<long long>(word)); }
    TAMRIX_PRIMITIVE V Set1_16(std::uint16_t lane) noexcept { return _mm512_set1_epi16(static_cast<short>(lane)); }
    TAMRIX_PRIMITIVE V Add8(V a, V b) noexcept { return _mm512_add_epi8(a, b); }
    TAMRIX_PRIMITIVE V Sub8(V a, V b) noexcept { return _mm512_sub_epi8(a, b); }
    TAMRIX_PRIMITIVE V MinU8(V a, V b) noexcept { return _mm512_min_epu8(a, b); }
    TAMRIX_PRIMITIVE V And(V a, V b) noexcept { return _mm512_and_si512(a, b); }
    TAMRIX_PRIMITIVE V Or(V a, V b) noexcept { return _mm512_or_si512(a, b); }
    TAMRIX_PRIMITIVE V Add16(V a, V b) noexcept { return _mm512_add_epi16(a, b); }
    template <int kShift>
    TAMRIX_PRIMITIVE V ShiftLeft16(V a) noexcept {
        return _mm512_slli_epi16(a, kShift);
    }
    template <int kShift>
    TAMRIX_PRIMITIVE V ShiftRight16(V a) noexcept {
        return _mm512_srli_epi16(a, kShift);
    }
    TAMRIX_PRIMITIVE V Shuffle8(V table, V order) noexcept { return _mm512_shuffle_epi8(table, order); }
    TAMRIX_PRIMITIVE Bits TopBits(V v) noexcept { return _mm512_movepi8_mask(v); }
    TAMRIX_PRIMITIVE Bits CmpEqMask(V a, V b) noexcept { return _mm512_cmpeq_epi8_mask(a, b); }
    TAMRIX_PRIMITIVE Bits CmpLeU8Mask(V a, V b) noexcept { return _mm512_cmple_epu8_mask(a, b); }
    TAMRIX_PRIMITIVE Bits TestMask(V a, V b) noexcept { return _mm512_test_epi8_mask(a, b); }
    TAMRIX_PRIMITIVE Bits MaskTestMask(Bits k, V a, V b) noexcept { return _mm512_mask_test_epi8_mask(k, a, b); }
    TAMRIX_PRIMITIVE Bits TestNMask(V a, V b) noexcept { return _mm512_testn_epi8_mask(a, b); }
    TAMRIX_PRIMITIVE V MaskzMov8(Bits k, V v) noexcept { return _mm512_maskz_mov_epi8(k, v); }
    TAMRIX_PRIMITIVE V MaskBlend8(Bits k, V a, V b) noexcept { return _mm512_mask_blend_epi8(k, a, b); }
    TAMRIX_PRIMITIVE V MaskSet1(V src, Bits k, char c) noexcept { return _mm512_mask_set1_epi8(src, k, c); }
    TAMRIX_PRIMITIVE V MaskSub8(V src, Bits k, V a, V b) noexcept { return _mm512_mask_sub_epi8(src, k, a, b); }
    TAMRIX_PRIMITIVE V MaskzCompress8(Bits k, V v) noexcept { return _mm512_maskz_compress_epi8(k, v); }
    TAMRIX_PRIMITIVE V MaskzCompress16(std::uint32_t k, V v) noexcept { return _mm512_maskz_compress_epi16(k, v); }
    TAMRIX_PRIMITIVE V MaskzLoad16(std::uint32_t k, const void* p) noexcept { return _mm512_maskz_loadu_epi16(k, p); }
    TAMRIX_PRIMITIVE V MaskzPermute8(Bits k, V index, V table) noexcept {
        return _mm512_maskz_permutexvar_epi8(k, index, table);
    }
    TAMRIX_PRIMITIVE V Permute2x8(V low, V index, V high) noexcept {
        return _mm512_permutex2var_epi8(low, index, high);
    }
    TAMRIX_PRIMITIVE V MaskzPermute2x8(Bits k, V low, V index, V high) noexcept {
        return _mm512_maskz_permutex2var_epi8(k, low, index, high);
    }

    TAMRIX_PRIMITIVE std::uint64_t Deposit(std::uint64_t bits, std::uint64_t places) noexcept {
#if defined(__x86_64__)
        return _pdep_u64(bits, places);
#else
        const auto low = static_cast<std::uint32_t>(places);
        const std::uint32_t lowBits = _pdep_u32(static_cast<std::uint32_t>(bits), low);
        const std::uint32_t highBits = _pdep_u32(static_cast<std::uint32_t>(bits >> __builtin_popcount(low)),
                                                 static_cast<std::uint32_t>(places >> 32));
        return std::uint64_t{highBits} << 32 | lowBits;
#endif
    }
};

}  // namespace tamrix::simd
