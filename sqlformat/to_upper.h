// ASCII-only upper-casing, the one case rule of the SQL formatter: no locale is consulted.
#pragma once

#include <string>
#include <string_view>

namespace tamrix::sqlformat {

constexpr char ToUpper(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// A copy of the word with a to z raised to A to Z; every other byte, 0x80 up included, unchanged.
inline std::string ToUpper(std::string_view word) {
    std::string upper(word);
    for (char& c : upper) {
        c = ToUpper(c);
    }
    return upper;
}

}  // namespace tamrix::sqlformat
