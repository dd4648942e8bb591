// The bytes that end a word. Everything else, CR, '.', '_' and 0x80 up included, is a word byte.
#pragma once

#include <array>
#include <string_view>

namespace tamrix::sqlformat {

inline constexpr std::string_view Separators = "*()-+/\\,:'\"%#[];&=<>@!\t \n";
static_assert(Separators.size() == 25);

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
