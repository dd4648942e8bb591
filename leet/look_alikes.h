// The look-alikes of every printable character from '"' (34) to '~' (126), indexed by code - 34.
// An entry lists its variants in the order the counter picks them; an empty entry is never replaced.
// "\xA4" is the single byte 0xA4, whatever the host's code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamrix::leet {

inline constexpr int kFirstCode = 34;
inline constexpr int kLastCode = 126;

inline constexpr std::array<std::string_view, kLastCode - kFirstCode + 1> LookAlikes{
    " ",                                                // 34 "
    "",         "",         "",     "",    "",          // 35 # to 39 '
    "{[(<",                                             // 40 (
    "]})>",                                             // 41 )
    "*x",                                               // 42 *
    "",         "",         "",     "",    "",          // 43 + to 47 /
    "\xA4@0oO",                                         // 48 0
    "1Ii!|",                                            // 49 1
    "2Z",                                               // 50 2
    "E3",                                               // 51 3
    "",                                                 // 52 4
    "S5s",                                              // 53 5
    "G6",                                               // 54 6
    "/7",                                               // 55 7
    "",                                                 // 56 8
    "g9",                                               // 57 9
    "",         "",         "",     "",    "",     "",  // 58 : to 63 ?
    "@a",                                               // 64 @
    "Aa",       "3Bb",      "<Cc(", "Dd)", "e3E=", "fF",  "Gg96", "hH#", "iI!|1l", "Jj", "K<k", "lL", "Mm",  // A to M
    "Nn",       "Oo0\xA4*", "pP",   "Qq",  "Rr",   "S5s", "Tt7",  "Uu",  "Vv",     "Ww", "Xx*", "Yy", "Zz",  // N to Z
    "",         "",         "",     "",    "",     "",  // 91 [ to 96 `
    "Aa",       "3Bb",      "<Cc(", "Dd)", "e3E=", "fF",  "Gg96", "hH#", "iI!|",   "Jj", "K<k", "lL", "Mm",  // a to m
    "Nn",       "Oo0\xA4@", "pP",   "Qq",  "Rr",   "S5s", "Tt7",  "Uu",  "Vv",     "Ww", "Xx*", "Yy", "Zz",  // n to z
    "",         "",         "",     "",  // 123 { to 126 ~
};

// Every entry's length divides 60, so the variant a counter picks depends only on counter mod 60.
inline constexpr unsigned kVariantPeriod = 60;

namespace detail {
constexpr bool EntriesAsListed() {
    std::size_t filled = 0;
    for (std::string_view entry : LookAlikes) {
        if (!entry.empty()) {
            ++filled;
            if (entry.size() > 6 || kVariantPeriod % entry.size() != 0) {
                return false;
            }
        }
    }
    return filled == 65 && LookAlikes['A' - kFirstCode] == "Aa" && LookAlikes['z' - kFirstCode] == "Zz" &&
           LookAlikes['~' - kFirstCode].empty() && LookAlikes['@' - kFirstCode] == "@a";
}
static_assert(EntriesAsListed());
}  // namespace detail

// The byte that stands for `byte` when the counter holds `counter`: the entry's variant at
// counter mod its length, or the byte itself when it has no entry (controls, SPACE, '!', DEL,
// 0x80 up) or an empty one.
constexpr char PickVariant(char byte, std::uint32_t counter) noexcept {
    const int code = static_cast<signed char>(byte);
    if (code < kFirstCode || code > kLastCode) {
        return byte;
    }
    const std::string_view entry = LookAlikes[static_cast<std::size_t>(code - kFirstCode)];
    return entry.empty() ? byte : entry[counter % entry.size()];
}

}  // namespace tamrix::leet
