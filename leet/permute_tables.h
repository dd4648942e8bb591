// The tables of the conversion 64 bytes at a time with byte permutes (kernels/avx512.h). A permute
// looks every byte up in a table of 64 or 128 entries, the same table for all 64 of them, whereas
// VariantTable gives each byte a row of its own; so the variant of byte c at counter phase p is
// taken as pool[offset(c) + p mod length(c)], where each step but the pool's is a table that
// does not depend on the byte's place, and p mod length comes from the place's phase held
// twice, mod 12 (for the lengths 1, 2, 3, 4 and 6) and mod 5 (for 5).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "look_alikes.h"
#include "variant_counter.h"

namespace tamrix::leet::permute {

inline constexpr std::size_t kLanes = 64;
using Lanes = std::array<std::uint8_t, kLanes>;

// The counter's phase moves on by this much from one 64-byte block to the next.
inline constexpr unsigned kBlockStep = kLanes * kCounterStep;

// Every distinct entry of LookAlikes once, one after another; the upper- and lower-case letters
// mostly share theirs.
struct Pool {
    std::array<char, 128> bytes{};
    std::array<std::uint8_t, 128> offsetOfCode{};  // the start of code c's entry, for c up to 127
    std::size_t size = 0;
};

inline constexpr Pool kPool = [] {
    Pool pool;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const std::string_view entry = LookAlikes[static_cast<std::size_t>(code - kFirstCode)];
        const std::string_view held(pool.bytes.data(), pool.size);
        std::size_t at = entry.empty() ? 0 : held.find(entry);
        if (at == std::string_view::npos) {
            at = pool.size;
            for (char c : entry) {
                pool.bytes[pool.size++] = c;
            }
        }
        pool.offsetOfCode[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(at);
    }
    return pool;
}();
static_assert(kPool.size <= 128, "the pool is the two tables of one two-table permute");

// Where the phase tables start in kRemainders, by entry length: the remainders mod 2, 3, 4 and 6
// of the phase mod 12 at 0, 12, 24 and 36; mod 5 (of the phase mod 5) at 48; and 0 for length 1,
// five times over, at 53.
inline constexpr std::array<std::uint8_t, 7> kRemaindersAt{0, 53, 0, 12, 24, 48, 36};

inline constexpr Lanes kRemainders = [] {
    Lanes table{};
    constexpr std::array<unsigned, 4> kTwelfths{2, 3, 4, 6};
    for (unsigned length : kTwelfths) {
        for (unsigned phase = 0; phase < 12; ++phase) {
            table[kRemaindersAt[length] + phase] = static_cast<std::uint8_t>(phase % length);
        }
    }
    for (unsigned phase = 0; phase < 5; ++phase) {
        table[kRemaindersAt[5] + phase] = static_cast<std::uint8_t>(phase);
    }
    return table;
}();

// The flags of kCodes beside the start in kRemainders: the code has an entry; its remainder comes
// from the phase mod 5 rather than mod 12. A permute of 64 entries reads only the low six bits.
inline constexpr std::uint8_t kHasEntry = 0x40;
inline constexpr std::uint8_t kByFifths = 0x80;

inline constexpr std::array<std::uint8_t, 128> kCodes = [] {
    std::array<std::uint8_t, 128> codes{};
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const std::size_t length = LookAlikes[static_cast<std::size_t>(code - kFirstCode)].size();
        if (length != 0) {
            const bool byFifths = length == 1 || length == 5;
            codes[static_cast<std::size_t>(code)] =
                static_cast<std::uint8_t>(kHasEntry | (byFifths ? kByFifths : 0) | kRemaindersAt[length]);
        }
    }
    return codes;
}();

// The phase of each place of a block, mod `modulus`, for a block whose first byte has phase
// `first` mod `modulus`: place j is j steps of the counter on.
template <unsigned modulus>
inline constexpr std::array<Lanes, modulus> kPhases = [] {
    std::array<Lanes, modulus> phases{};
    for (unsigned first = 0; first < modulus; ++first) {
        for (unsigned j = 0; j < kLanes; ++j) {
            phases[first][j] = static_cast<std::uint8_t>((first + kCounterStep * j) % modulus);
        }
    }
    return phases;
}();

namespace detail {
// The tables give every code its variant at every phase.
constexpr bool GivesEveryVariant() {
    for (unsigned code = 0; code < 128; ++code) {
        for (unsigned phase = 0; phase < kVariantPeriod; ++phase) {
            const std::uint8_t flags = kCodes[code];
            const unsigned place = (flags & 0x3F) + ((flags & kByFifths) != 0 ? phase % 5 : phase % 12);
            const char variant = kPool.bytes[kPool.offsetOfCode[code] + kRemainders[place & 0x3F]];
            const char expected = PickVariant(static_cast<char>(code), phase);
            if (((flags & kHasEntry) != 0 ? variant : static_cast<char>(code)) != expected || place >= 64) {
                return false;
            }
        }
    }
    return true;
}
static_assert(GivesEveryVariant());
}  // namespace detail

}  // namespace tamrix::leet::permute
