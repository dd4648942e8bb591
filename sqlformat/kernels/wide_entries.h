// The keyword index's entries in the form a 32-byte compare reads them, for the kernels that look a
// word up with one load and one compare (avx2, avx512): one cache line an entry, by the index's own
// numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sqlformat/keyword_index.h"

namespace tamrix::sqlformat::kernels::wide {

// An index entry as the lookup's compare reads it: the keyword's upper-case bytes, 0 after it, and
// the case masks of EntryOf, with the keyword's length and classes in bytes the compare leaves out.
struct alignas(64) WideEntry {
    static constexpr std::size_t kLengthAt = detail::kLongestLookup;
    static constexpr std::size_t kClassesAt = detail::kLongestLookup + 1;

    std::array<char, 32> bytes{};
    std::array<char, 32> masks{};
};

static_assert(detail::kLongestLookup + 2 <= 32, "a keyword, its length and its classes fill 32 bytes at most");

// The wide form of each entry of `kIndex`, by the same numbers.
template <const auto& kIndex>
constexpr auto WideEntriesOf() {
    std::array<WideEntry, kIndex.entries.size()> wide{};
    for (std::size_t number = 0; number < wide.size(); ++number) {
        const detail::Entry& entry = kIndex.entries[number];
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

// The entry a word of `length` bytes at `word` would be, by the index's hash: the word is the
// keyword when its bytes under the entry's masks are the entry's bytes, and its length the entry's.
template <const auto& kIndex>
const WideEntry& WideEntryFor(const char* word, std::size_t length) noexcept {
    using Index = std::remove_cvref_t<decltype(kIndex)>;
    detail::WordBytes ends;
    ends.length = length;
    std::memcpy(&ends.head, word, 8);
    std::memcpy(&ends.tail, word + length - 8, 8);
    return kWideEntries<kIndex>[kIndex.slots[detail::SlotOf<Index::kSlotBits>(ends, kIndex.seed)]];
}

// The bytes of the entry that a compare looks at, as bits.
inline constexpr std::uint32_t kCompared = (std::uint32_t{1} << detail::kLongestLookup) - 1;

// What the lookup found: the entry's classes and length when its bytes matched (`same`) and so does
// the word's length, nothing otherwise.
inline KeywordMatch MatchOf(const WideEntry& entry, bool same, std::size_t length) noexcept {
    const bool matches = same & (static_cast<unsigned char>(entry.bytes[WideEntry::kLengthAt]) == length);
    const std::uint32_t keep = 0 - std::uint32_t{matches};
    return {static_cast<unsigned char>(entry.bytes[WideEntry::kClassesAt]) & keep,
            static_cast<unsigned char>(entry.bytes[WideEntry::kLengthAt]) & keep};
}

}  // namespace tamrix::sqlformat::kernels::wide
