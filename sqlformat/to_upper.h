// The SQL formatter's one case rule, ASCII upper-casing: a byte from 'a' to 'z' loses 0x20, every
// other byte, 0x80 up included, stays. No locale is consulted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "block_form.h"

namespace tamrix::sqlformat {

// A word's bytes at once (eight or four), as one little-endian word. The low seven bits of each
// byte are compared by adding, which cannot carry across bytes, and a set top bit keeps a byte out.
template <class Word>
constexpr Word ToUpper(Word bytes) noexcept {
    constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
    const Word low = bytes & (0x7F * kOnes);
    const Word atLeastA = low + (0x80 - 'a') * kOnes;
    const Word pastZ = low + (0x80 - 'z' - 1) * kOnes;
    const Word lower = (atLeastA ^ pastZ) & ~bytes & (0x80 * kOnes);
    return bytes ^ (lower >> 2);
}

static_assert(ToUpper<std::uint64_t>(0x7B7A61602F41E1FFu) == 0x7B5A41602F41E1FFu, "only a to z change");
static_assert(ToUpper<std::uint32_t>(0x7A61602Fu) == 0x5A41602Fu, "only a to z change");

namespace detail {

// Eight bits as eight bytes: bit k set gives byte k all ones.
inline constexpr std::array<std::uint64_t, 256> kBytesOfBits = [] {
    std::array<std::uint64_t, 256> bytes{};
    for (std::size_t bits = 0; bits < bytes.size(); ++bits) {
        for (std::size_t k = 0; k < 8; ++k) {
            bytes[bits] |= ((bits >> k) & 1) != 0 ? std::uint64_t{0xFF} << (8 * k) : 0;
        }
    }
    return bytes;
}();

}  // namespace detail

// Upper-cases the bytes of the block at `p` (block_form.h) that `marked` marks, bit j for byte j,
// a register-wide word at a time.
template <class Mask>
void UpperCaseMarkedPortable(char* p, Mask marked) noexcept {
    using Word = std::conditional_t<sizeof(std::size_t) >= 8, std::uint64_t, std::uint32_t>;
    for (std::size_t k = 0; k < kBytesOf<Mask> / sizeof(Word); ++k) {
        const auto keep = static_cast<Word>(detail::kBytesOfBits[(marked >> (sizeof(Word) * k)) & 0xFF]);
        Word bytes;
        std::memcpy(&bytes, p + sizeof(Word) * k, sizeof(Word));
        bytes = (bytes & ~keep) | (ToUpper(bytes) & keep);
        std::memcpy(p + sizeof(Word) * k, &bytes, sizeof(Word));
    }
}

#if defined(__SSE2__)
// The same sixteen bytes at a time: a marked byte from 'a' to 'z' loses 0x20.
template <class Mask>
void UpperCaseMarkedSse2(char* p, Mask marked) noexcept {
    const __m128i width = _mm_set1_epi8('z' - 'a');
    for (std::size_t lane = 0; lane < kBytesOf<Mask> / 16; ++lane) {
        const auto bits = static_cast<std::uint16_t>(marked >> (16 * lane));
        const __m128i keep =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&detail::kBytesOfBits[bits & 0xFF])),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&detail::kBytesOfBits[bits >> 8])));
        auto* const at = reinterpret_cast<__m128i*>(p + 16 * lane);
        const __m128i v = _mm_loadu_si128(at);
        const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8('a'));
        const __m128i lower = _mm_cmpeq_epi8(_mm_max_epu8(shifted, width), width);
        _mm_storeu_si128(at, _mm_xor_si128(v, _mm_and_si128(_mm_and_si128(lower, keep), _mm_set1_epi8(0x20))));
    }
}
#endif

#if defined(__x86_64__)
// The same for `blocks` 64-byte blocks from `p`, marks[i] marking the bytes of block i, with the
// AVX-512 instructions that processors with the AVX-512 word walk (words_avx512.h) have.
__attribute__((target("avx512f,avx512bw"))) inline void UpperCaseMarkedAvx512(char* p, const std::uint64_t* marks,
                                                                              std::size_t blocks) noexcept {
    for (std::size_t i = 0; i < blocks; ++i) {
        char* const at = p + 64 * i;
        const __m512i bytes = _mm512_loadu_si512(at);
        const __mmask64 lower =
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('a')), _mm512_set1_epi8('z' - 'a'));
        _mm512_storeu_si512(
            at, _mm512_mask_sub_epi8(bytes, lower & _cvtu64_mask64(marks[i]), bytes, _mm512_set1_epi8(0x20)));
    }
}
#endif

template <class Mask>
void UpperCaseMarked(char* p, Mask marked) noexcept {
#if defined(__SSE2__)
    UpperCaseMarkedSse2(p, marked);
#else
    UpperCaseMarkedPortable(p, marked);
#endif
}

}  // namespace tamrix::sqlformat
