// The tables of the conversion 32 bytes at a time with byte shuffles (kernels/avx2.h). A shuffle
// looks a byte up among 16 entries, by its low four bits, in each 16-byte lane, and gives 0 for an
// index whose top bit is set. A table of up to 128 entries is therefore a cascade of shuffles, one
// for each value of the high four bits: the index drops by 16 from one step to the next, so step s
// answers exactly the indices whose high four bits are s or more, and each step's table holds the
// XOR of its row with the row before, so that the XOR of the steps that answer is the index's own
// row. The variant of byte c at counter phase p is pool[offset(c) + p mod length(c)], with the
// pool's entries in order of their lengths, so that comparisons of the offset with the first
// offset of each length tell the length, and each length's remainders at every place of a block
// are loaded a block at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "look_alikes.h"
#include "variant_counter.h"

namespace tamrix::leet::shuffle {

inline constexpr std::size_t kLanes = 32;
using Lanes = std::array<std::uint8_t, kLanes>;

// The counter's phase moves on by this much from one 32-byte block to the next.
inline constexpr unsigned kBlockStep = kLanes * kCounterStep;

// The lengths the pool holds, in its order; an entry of length 1 is held twice over, as length 2.
inline constexpr std::array<std::size_t, 5> kLengths{2, 3, 4, 5, 6};

constexpr std::size_t HeldLength(std::size_t length) noexcept {
    return length == 1 ? 2 : length;
}

// A run of the pool's bytes while it is made.
struct Piece {
    std::array<char, 128> bytes{};
    std::size_t size = 0;
    constexpr std::string_view View() const { return {bytes.data(), size}; }
};

// The entry of `code` as the pool holds it: an entry of length 1 twice.
constexpr Piece HeldEntry(int code) {
    const std::string_view entry = LookAlikes[static_cast<std::size_t>(code - kFirstCode)];
    Piece held;
    held.size = entry.empty() ? 0 : HeldLength(entry.size());
    for (std::size_t i = 0; i < held.size; ++i) {
        held.bytes[i] = entry[i % entry.size()];
    }
    return held;
}

// How many bytes at the end of `a` begin `b`, short of the whole of `b`.
constexpr std::size_t Overlap(const Piece& a, const Piece& b) {
    for (std::size_t n = std::min(a.size, b.size - 1); n > 0; --n) {
        if (a.View().substr(a.size - n) == b.View().substr(0, n)) {
            return n;
        }
    }
    return 0;
}

// The entries of one length as one short run: those not held in another, joined two at a time
// where the end of one begins the other, the largest overlap first.
constexpr Piece PartOf(std::size_t length) {
    std::array<Piece, 96> pieces{};
    std::size_t count = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const Piece held = HeldEntry(code);
        bool kept = held.size != length;
        for (std::size_t i = 0; i < count && !kept; ++i) {
            kept = pieces[i].View() == held.View();
        }
        if (!kept) {
            pieces[count++] = held;
        }
    }
    for (;;) {
        std::size_t best = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t j = 0; j < count; ++j) {
                if (i != j && Overlap(pieces[i], pieces[j]) > best) {
                    best = Overlap(pieces[i], pieces[j]);
                    from = i;
                    to = j;
                }
            }
        }
        if (best == 0) {
            break;
        }
        for (char c : pieces[to].View().substr(best)) {
            pieces[from].bytes[pieces[from].size++] = c;
        }
        pieces[to] = pieces[--count];
    }
    Piece part;
    for (std::size_t i = 0; i < count; ++i) {
        for (char c : pieces[i].View()) {
            part.bytes[part.size++] = c;
        }
    }
    return part;
}

struct Pool {
    std::array<std::uint8_t, 128> bytes{};
    std::array<std::uint8_t, 128> codes{};              // kHasEntry | the start of c's entry, for c up to 127
    std::array<std::uint8_t, kLengths.size()> first{};  // where each length's entries start
    std::size_t size = 0;
};

inline constexpr std::uint8_t kHasEntry = 0x80;

// Each length's part of the pool after the one before; each code's entry found in its part.
inline constexpr Pool kPool = [] {
    Pool pool;
    for (std::size_t k = 0; k < kLengths.size(); ++k) {
        const Piece part = PartOf(kLengths[k]);
        pool.first[k] = static_cast<std::uint8_t>(pool.size);
        for (int code = kFirstCode; code <= kLastCode; ++code) {
            const Piece held = HeldEntry(code);
            if (held.size == kLengths[k]) {
                pool.codes[static_cast<std::size_t>(code)] =
                    static_cast<std::uint8_t>(kHasEntry | (pool.size + part.View().find(held.View())));
            }
        }
        for (char c : part.View()) {
            pool.bytes[pool.size++] = static_cast<std::uint8_t>(c);
        }
    }
    return pool;
}();
static_assert(kPool.size <= 112, "the pool is a cascade of seven shuffles");

// The codes' lookups start at the row of 0x20: the bytes below it have no entry, and their index,
// below 0, has its top bit set at every step.
inline constexpr std::uint8_t kFirstCodeRow = 0x20;

// A table's steps, each row twice over so that one load fills both lanes of a vector.
template <std::size_t kSteps>
using Steps = std::array<Lanes, kSteps>;

template <std::size_t kSteps>
constexpr Steps<kSteps> CascadeOf(const std::array<std::uint8_t, 128>& table, std::size_t firstRow) {
    Steps<kSteps> steps{};
    for (std::size_t s = 0; s < kSteps; ++s) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const std::size_t at = firstRow + 16 * s + j % 16;
            steps[s][j] = static_cast<std::uint8_t>(table[at] ^ (s == 0 ? 0 : table[at - 16]));
        }
    }
    return steps;
}

inline constexpr std::size_t kCodeSteps = (128 - kFirstCodeRow) / 16;
inline constexpr std::size_t kPoolSteps = (kPool.size + 15) / 16;

inline constexpr Steps<kCodeSteps> kCodes = CascadeOf<kCodeSteps>(kPool.codes, kFirstCodeRow);
inline constexpr Steps<kPoolSteps> kPoolRows = CascadeOf<kPoolSteps>(kPool.bytes, 0);

// The remainders of each place of a block by the lengths 2, 3, 4 and 6, for each phase of its
// first byte mod 12, and by 5, for each phase mod 5: place j is j steps of the counter on.
struct Remainders {
    std::array<std::array<Lanes, 4>, 12> byTwelfths{};
    std::array<Lanes, 5> byFifths{};
};

inline constexpr Remainders kRemainders = [] {
    Remainders r;
    constexpr std::array<unsigned, 4> kTwelfthLengths{2, 3, 4, 6};
    for (unsigned first = 0; first < 12; ++first) {
        for (std::size_t k = 0; k < kTwelfthLengths.size(); ++k) {
            for (unsigned j = 0; j < kLanes; ++j) {
                r.byTwelfths[first][k][j] = static_cast<std::uint8_t>((first + kCounterStep * j) % kTwelfthLengths[k]);
            }
        }
    }
    for (unsigned first = 0; first < 5; ++first) {
        for (unsigned j = 0; j < kLanes; ++j) {
            r.byFifths[first][j] = static_cast<std::uint8_t>((first + kCounterStep * j) % 5);
        }
    }
    return r;
}();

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
template <std::size_t kSteps>
constexpr bool CascadeGivesTable(const Steps<kSteps>& steps, const std::array<std::uint8_t, 128>& table,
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
static_assert(CascadeGivesTable(kCodes, kPool.codes, kFirstCodeRow, 128 - kFirstCodeRow));
static_assert(CascadeGivesTable(kPoolRows, kPool.bytes, 0, kPool.size));

// The whole of one byte's conversion at one phase as the kernel does it, from the byte's code to
// the choice by its code's and its own top bits.
constexpr char Converted(std::uint8_t byte, std::uint8_t code, unsigned phase) {
    if ((code & kHasEntry) == 0 || byte >= 0x80) {
        return static_cast<char>(byte);
    }
    const std::uint8_t offset = code & 0x7F;
    std::size_t k = 0;
    while (k + 1 < kLengths.size() && offset >= kPool.first[k + 1]) {
        ++k;
    }
    const auto remainder = static_cast<std::uint8_t>(phase % kLengths[k]);
    return static_cast<char>(LookUp(kPoolRows, static_cast<std::uint8_t>(offset + remainder), 0));
}

// Against the look-alikes themselves: every byte value from `first` to `last` (one after it) at
// every phase. In parts, each within what a compiler evaluates in one constant expression.
constexpr bool GivesEveryVariant(unsigned first, unsigned last) {
    for (unsigned byte = first; byte < last; ++byte) {
        const std::uint8_t code = LookUp(kCodes, static_cast<std::uint8_t>(byte - kFirstCodeRow), 0);
        for (unsigned phase = 0; phase < kVariantPeriod; ++phase) {
            if (Converted(static_cast<std::uint8_t>(byte), code, phase) !=
                PickVariant(static_cast<char>(byte), phase)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(GivesEveryVariant(0, 64));
static_assert(GivesEveryVariant(64, 128));
static_assert(GivesEveryVariant(128, 256));

// The remainder tables give each place its phase's remainders.
constexpr bool RemaindersAsPhases() {
    for (unsigned phase = 0; phase < kVariantPeriod; ++phase) {
        for (unsigned j = 0; j < kLanes; ++j) {
            const unsigned at = phase + kCounterStep * j;
            const auto& twelfths = kRemainders.byTwelfths[phase % 12];
            if (twelfths[0][j] != at % 2 || twelfths[1][j] != at % 3 || twelfths[2][j] != at % 4 ||
                twelfths[3][j] != at % 6 || kRemainders.byFifths[phase % 5][j] != at % 5) {
                return false;
            }
        }
    }
    return true;
}
static_assert(RemaindersAsPhases());

}  // namespace detail

}  // namespace tamrix::leet::shuffle
