// The tables of the conversion 32 bytes at a time with byte shuffles (kernels/avx2.h). A shuffle
// looks a byte up among 16 entries, by its low four bits, in each 16-byte lane: so each table of
// permute_tables.h (kCodes, the pool's offsets, kRemainders, the pool) is taken as a cascade of
// shuffles, one for each value of the high four bits. The index drops by 16 from one step to the
// next, and a shuffle gives 0 for an index whose top bit is set, so step s answers exactly the
// indices whose high four bits are s or more; each step's table holds the XOR of its row with the
// row before, and the XOR of the steps that answer leaves the index's own row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "leet/permute_tables.h"
#include "look_alikes.h"
#include "variant_counter.h"

namespace tamrix::leet::shuffle {

inline constexpr std::size_t kLanes = 32;
using Lanes = std::array<std::uint8_t, kLanes>;

// The counter's phase moves on by this much from one 32-byte block to the next.
inline constexpr unsigned kBlockStep = kLanes * kCounterStep;

// The codes' lookups start at the row of 0x20: the bytes below it have no entry, and their index,
// below 0, has its top bit set at every step.
inline constexpr std::uint8_t kFirstCodeRow = 0x20;

// A table's steps, each row twice over so that one load fills both lanes of a vector.
template <std::size_t kSteps>
using Steps = std::array<Lanes, kSteps>;

template <std::size_t kSteps, std::size_t kSize>
constexpr Steps<kSteps> CascadeOf(const std::array<std::uint8_t, kSize>& table, std::size_t firstRow) {
    Steps<kSteps> steps{};
    for (std::size_t s = 0; s < kSteps; ++s) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const std::size_t at = firstRow + 16 * s + j % 16;
            if (at < kSize) {
                steps[s][j] = static_cast<std::uint8_t>(table[at] ^ (s == 0 ? 0 : table[at - 16]));
            }
        }
    }
    return steps;
}

inline constexpr std::array<std::uint8_t, 128> kPoolBytes = [] {
    std::array<std::uint8_t, 128> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(permute::kPool.bytes[i]);
    }
    return bytes;
}();

inline constexpr std::size_t kCodeSteps = (128 - kFirstCodeRow) / 16;
inline constexpr std::size_t kRemainderSteps = permute::kLanes / 16;
inline constexpr std::size_t kPoolSteps = (permute::kPool.size + 15) / 16;

inline constexpr Steps<kCodeSteps> kCodes = CascadeOf<kCodeSteps>(permute::kCodes, kFirstCodeRow);
inline constexpr Steps<kCodeSteps> kOffsets = CascadeOf<kCodeSteps>(permute::kPool.offsetOfCode, kFirstCodeRow);
inline constexpr Steps<kRemainderSteps> kRemainders = CascadeOf<kRemainderSteps>(permute::kRemainders, 0);
inline constexpr Steps<kPoolSteps> kPool = CascadeOf<kPoolSteps>(kPoolBytes, 0);

// The phase of each place of a block, mod 12 and mod 5, for each phase of its first byte.
inline constexpr auto kTwelfths = permute::PhasesOf<12, kLanes>();
inline constexpr auto kFifths = permute::PhasesOf<5, kLanes>();

namespace detail {

// What the cascade gives for `index` at place `place`, as the shuffles do it.
template <std::size_t kSteps>
constexpr std::uint8_t LookUp(const Steps<kSteps>& steps, std::uint8_t index, std::size_t place) {
    std::uint8_t result = 0;
    for (std::size_t s = 0; s < kSteps; ++s, index = static_cast<std::uint8_t>(index - 16)) {
        result ^= (index & 0x80) != 0 ? 0 : steps[s][(place & 16) | (index & 15)];
    }
    return result;
}

// Each cascade gives its table's entry for every index it is used with, in both lanes.
template <std::size_t kSteps, std::size_t kSize>
constexpr bool CascadeGivesTable(const Steps<kSteps>& steps, const std::array<std::uint8_t, kSize>& table,
                                 std::size_t firstRow, std::size_t rows) {
    for (std::size_t index = 0; index < rows; ++index) {
        for (std::size_t place : {0, 16}) {
            if (LookUp(steps, static_cast<std::uint8_t>(index), place) != table[firstRow + index]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(CascadeGivesTable(kCodes, permute::kCodes, kFirstCodeRow, 128 - kFirstCodeRow));
static_assert(CascadeGivesTable(kOffsets, permute::kPool.offsetOfCode, kFirstCodeRow, 128 - kFirstCodeRow));
static_assert(CascadeGivesTable(kRemainders, permute::kRemainders, 0, permute::kLanes));
static_assert(CascadeGivesTable(kPool, kPoolBytes, 0, permute::kPool.size));

// The whole of one byte's conversion at one phase as the kernel does it, the byte's bits for the
// lookups and its 0x80 bit for the last choice, against the look-alikes themselves: every byte
// value at every phase.
constexpr char Converted(std::uint8_t byte, unsigned phase) {
    const auto index = static_cast<std::uint8_t>(byte - kFirstCodeRow);
    const std::uint8_t code = LookUp(kCodes, index, 0);
    const std::uint8_t offset = LookUp(kOffsets, index, 0);
    const unsigned place = (code & 0x3F) + ((code & permute::kByFifths) != 0 ? phase % 5 : phase % 12);
    const std::uint8_t remainder = LookUp(kRemainders, static_cast<std::uint8_t>(place), 0);
    const std::uint8_t variant = LookUp(kPool, static_cast<std::uint8_t>(offset + remainder), 0);
    const bool replaced = (code & permute::kHasEntry) != 0 && byte < 0x80;
    return static_cast<char>(replaced ? variant : byte);
}

constexpr bool GivesEveryVariant() {
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned phase = 0; phase < kVariantPeriod; ++phase) {
            if (Converted(static_cast<std::uint8_t>(byte), phase) != PickVariant(static_cast<char>(byte), phase)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(GivesEveryVariant());

}  // namespace detail

}  // namespace tamrix::leet::shuffle
