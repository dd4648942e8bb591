// The keyword lookup of keyword_index.h with AVX-512 compares, for the AVX-512 word walk
// (words_avx512.h): one 32-byte load of the word and one masked compare instead of three 8-byte
// ones and a branch for the longest keywords. 64-bit builds only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "keyword_index.h"

namespace tamrix::sqlformat {
namespace detail {

// An index entry as the compare reads it: the keyword's upper-case bytes, 0 after it, and the
// case masks of EntryOf, with the keyword's length and classes in bytes the compare leaves out.
struct alignas(64) WideEntry {
    static constexpr std::size_t kLengthAt = kLongestLookup;
    static constexpr std::size_t kClassesAt = kLongestLookup + 1;

    std::array<char, 32> bytes{};
    std::array<char, 32> masks{};
};

static_assert(kLongestLookup + 2 <= 32, "a keyword, its length and its classes fill 32 bytes at most");

// The wide form of each entry of `kIndex`, by the same numbers.
template <const auto& kIndex>
constexpr auto WideEntriesOf() {
    std::array<WideEntry, kIndex.entries.size()> wide{};
    for (std::size_t number = 0; number < wide.size(); ++number) {
        const Entry& entry = kIndex.entries[number];
        for (std::size_t i = 0; i < entry.length; ++i) {
            // Byte i of the keyword, and its mask, from the head, the middle or the tail.
            const std::uint64_t& from = i < 8 ? entry.bytes.head : i < 16 ? entry.bytes.middle : entry.bytes.tail;
            const std::uint64_t& mask = i < 8 ? entry.headMask : i < 16 ? entry.middleMask : entry.tailMask;
            const std::size_t shift = 8 * (i < 16 ? i % 8 : 8 - (entry.length - i));
            wide[number].bytes[i] = static_cast<char>(from >> shift);
            wide[number].masks[i] = static_cast<char>(mask >> shift);
        }
        wide[number].bytes[WideEntry::kLengthAt] = static_cast<char>(entry.length);
        wide[number].bytes[WideEntry::kClassesAt] = static_cast<char>(entry.classes);
    }
    return wide;
}

template <const auto& kIndex>
inline constexpr auto kWideEntries = WideEntriesOf<kIndex>();

}  // namespace detail

#if defined(__x86_64__)
// LookUpInText with AVX-512 compares, with the same answers. The text must have 32 readable bytes
// from the word's start and 8 before it.
template <const auto& kIndex = detail::Keywords>
__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))) inline KeywordMatch LookUpInTextAvx512(
    const char* word, std::size_t length) noexcept {
    using Index = std::remove_cvref_t<decltype(kIndex)>;
    detail::WordBytes ends;
    ends.length = length;
    std::memcpy(&ends.head, word, 8);
    std::memcpy(&ends.tail, word + length - 8, 8);
    const detail::WideEntry& entry =
        detail::kWideEntries<kIndex>[kIndex.slots[detail::SlotOf<Index::kSlotBits>(ends, kIndex.seed)]];
    const __m256i bytes = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(word)),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(entry.masks.data())));
    constexpr __mmask32 kCompared = (__mmask32{1} << detail::kLongestLookup) - 1;
    const __mmask32 differ = _mm256_mask_cmpneq_epi8_mask(
        kCompared, bytes, _mm256_load_si256(reinterpret_cast<const __m256i*>(entry.bytes.data())));
    const bool matches =
        (differ == 0) & (static_cast<unsigned char>(entry.bytes[detail::WideEntry::kLengthAt]) == length);
    const std::uint32_t keep = 0 - std::uint32_t{matches};
    return {static_cast<unsigned char>(entry.bytes[detail::WideEntry::kClassesAt]) & keep,
            static_cast<unsigned char>(entry.bytes[detail::WideEntry::kLengthAt]) & keep};
}
#endif

}  // namespace tamrix::sqlformat
