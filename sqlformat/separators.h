// The separator test: a byte ends a word when it is one of Separators (word_lists.h).
#pragma once

#include <array>

#include "word_lists.h"

namespace tamrix::sqlformat {

inline constexpr std::array<bool, 256> SeparatorTable = [] {
    std::array<bool, 256> table{};
    for (char c : Separators) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

constexpr bool IsSeparator(char c) noexcept {
    return SeparatorTable[static_cast<unsigned char>(c)];
}

}  // namespace tamrix::sqlformat
