// The vector primitives on 32 bytes with AVX2, those on 16 with SSSE3 (Narrow), and, in files
// compiled for BMI2 as well, its bit deposit and extract, for the files of the kernels that are
// compiled for them; each has its portable twin, by the same name, in twin.h.
#pragma once

#if !defined(__AVX2__)
#error "simd/avx2.h is for files compiled for AVX2"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sse2.h"

namespace tamrix::simd {

// SSSE3's 16-byte forms as files compiled for AVX2 have them: a type of its own, so that what is
// made of them there is named for AVX2 and shared with no file compiled for less.
struct Avx2Narrow : Ssse3 {};

struct Avx2 {
    static constexpr std::size_t kBytes = 32;
    using V = __m256i;
    using Bits = std::uint32_t;
    using Narrow = Avx2Narrow;

    TAMRIX_PRIMITIVE V Load(const void* p) noexcept { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    TAMRIX_PRIMITIVE void Store(void* p, V v) noexcept { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    TAMRIX_PRIMITIVE V Set1(char c) noexcept { return _mm256_set1_epi8(c); }
    TAMRIX_PRIMITIVE V Add8(V a, V b) noexcept { return _mm256_add_epi8(a, b); }
    TAMRIX_PRIMITIVE V Sub8(V a, V b) noexcept { return _mm256_sub_epi8(a, b); }
    TAMRIX_PRIMITIVE V MinU8(V a, V b) noexcept { return _mm256_min_epu8(a, b); }
    TAMRIX_PRIMITIVE V MaxU8(V a, V b) noexcept { return _mm256_max_epu8(a, b); }
    TAMRIX_PRIMITIVE V And(V a, V b) noexcept { return _mm256_and_si256(a, b); }
    TAMRIX_PRIMITIVE V Or(V a, V b) noexcept { return _mm256_or_si256(a, b); }
    TAMRIX_PRIMITIVE V Xor(V a, V b) noexcept { return _mm256_xor_si256(a, b); }
    TAMRIX_PRIMITIVE V AndNot(V a, V b) noexcept { return _mm256_andnot_si256(a, b); }
    TAMRIX_PRIMITIVE V CmpEq8(V a, V b) noexcept { return _mm256_cmpeq_epi8(a, b); }
    TAMRIX_PRIMITIVE V CmpGt8(V a, V b) noexcept { return _mm256_cmpgt_epi8(a, b); }
    TAMRIX_PRIMITIVE V Shuffle8(V table, V order) noexcept { return _mm256_shuffle_epi8(table, order); }
    TAMRIX_PRIMITIVE V Blend8(V mask, V a, V b) noexcept { return _mm256_blendv_epi8(a, b, mask); }
    template <int kShift>
    TAMRIX_PRIMITIVE V ShiftRight16(V a) noexcept {
        return _mm256_srli_epi16(a, kShift);
    }
    TAMRIX_PRIMITIVE Bits TopBits(V v) noexcept { return static_cast<Bits>(_mm256_movemask_epi8(v)); }

#if defined(__BMI2__) && defined(__x86_64__)
    TAMRIX_PRIMITIVE std::uint64_t Deposit(std::uint64_t bits, std::uint64_t places) noexcept {
        return _pdep_u64(bits, places);
    }
    TAMRIX_PRIMITIVE std::uint64_t Extract(std::uint64_t bits, std::uint64_t places) noexcept {
        return _pext_u64(bits, places);
    }
#elif defined(__BMI2__)
    // A 32-bit build has the instructions on 32 bits: a 64-bit word is two halves.
    TAMRIX_PRIMITIVE std::uint64_t Deposit(std::uint64_t bits, std::uint64_t places) noexcept {
        const auto low = static_cast<std::uint32_t>(places);
        const std::uint32_t lowBits = _pdep_u32(static_cast<std::uint32_t>(bits), low);
        const auto highBits = _pdep_u32(static_cast<std::uint32_t>(bits >> __builtin_popcount(low)),
                                        static_cast<std::uint32_t>(places >> 32));
        return std::uint64_t{highBits} << 32 | lowBits;
    }
    TAMRIX_PRIMITIVE std::uint64_t Extract(std::uint64_t bits, std::uint64_t places) noexcept {
        const auto low = static_cast<std::uint32_t>(places);
        const std::uint32_t lowBits = _pext_u32(static_cast<std::uint32_t>(bits), low);
        const std::uint32_t highBits =
            _pext_u32(static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(places >> 32));
        return std::uint64_t{highBits} << __builtin_popcount(low) | lowBits;
    }
#endif
};

}  // namespace tamrix::simd
