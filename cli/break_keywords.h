// The words before which the SQL plug-in's layout starts a new line, from the plug-in's own word
// lists, so that tamrix's warnings follow any change to them: looked up in a small table made at
// compile time, as a scan of a text's comments meets a word at every few bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sqlformat/word_lists.h"

namespace tamrix::cli {

namespace detail {

// Calls `take` with each entry of a word list (one blank before and after each).
template <class Take>
constexpr void ForEachWord(std::string_view list, Take take) {
    for (std::size_t at = 1; at < list.size();) {
        const std::size_t end = list.find(' ', at);
        take(list.substr(at, end - at));
        at = end + 1;
    }
}

constexpr std::size_t kSlots = 128;

constexpr std::size_t Slot(std::string_view upper) {
    const std::size_t first = static_cast<unsigned char>(upper.front()),
                      last = static_cast<unsigned char>(upper.back());
    return (upper.size() * 31 + first * 7 + last) % kSlots;
}

// Open addressing: an entry sits at its slot or at the first free one after it.
inline constexpr std::array<std::string_view, kSlots> kBreakTable = [] {
    std::array<std::string_view, kSlots> table{};
    ForEachWord(sqlformat::BreakKeywords, [&table](std::string_view word) {
        std::size_t slot = Slot(word);
        while (!table[slot].empty()) {
            slot = (slot + 1) % kSlots;
        }
        table[slot] = word;
    });
    return table;
}();

}  // namespace detail

inline constexpr std::size_t kLongestBreakKeyword = [] {
    std::size_t longest = 0;
    detail::ForEachWord(sqlformat::BreakKeywords,
                        [&longest](std::string_view word) { longest = std::max(longest, word.size()); });
    return longest;
}();

// For each byte, the lengths (as bits) of the break keywords that begin with it in either case: a
// word need be looked up only when its first byte and its length fit one.
inline constexpr std::array<std::uint16_t, 256> kBreakKeywordLengths = [] {
    std::array<std::uint16_t, 256> lengths{};
    detail::ForEachWord(sqlformat::BreakKeywords, [&lengths](std::string_view word) {
        const auto bit = static_cast<std::uint16_t>(1u << word.size());
        lengths[static_cast<unsigned char>(word.front())] |= bit;
        lengths[static_cast<unsigned char>(word.front() - 'A' + 'a')] |= bit;
    });
    return lengths;
}();
static_assert(kLongestBreakKeyword < 16, "each length is a bit of kBreakKeywordLengths");

// Whether `upper`, a word in upper case, is one of them.
constexpr bool IsBreakKeyword(std::string_view upper) {
    if (upper.empty() || upper.size() > kLongestBreakKeyword) {
        return false;
    }
    for (std::size_t slot = detail::Slot(upper); !detail::kBreakTable[slot].empty();
         slot = (slot + 1) % detail::kSlots) {
        if (detail::kBreakTable[slot] == upper) {
            return true;
        }
    }
    return false;
}

static_assert(IsBreakKeyword("SELECT") && IsBreakKeyword("STRAIGHT_JOIN") && IsBreakKeyword("ON"));
static_assert(!IsBreakKeyword("JOIN") && !IsBreakKeyword("SELECTS") && !IsBreakKeyword("select"));

}  // namespace tamrix::cli
