// The separators and letters of a block from two byte shuffles a vector, over primitives that
// have one (simd/avx2.h, or its twin): each byte's class is the AND of a table entry for its low four
// bits and one for its high four. Each class is a union of rectangles (a set of high halves that
// share one set of low halves), a bit each, built from the lists at compile time and checked
// against them, byte value by byte value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_masks.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/separators.h"

namespace tamrix::sqlformat::kernels {

struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
    std::uint8_t separatorBits = 0;
    std::uint8_t letterBits = 0;
    bool fits = true;  // the classes took at most eight rectangles
};

namespace nibble {

// The low halves of the bytes with the high half `high` that `in` holds, as bits.
template <class In>
constexpr std::uint16_t LowHalvesOf(std::size_t high, In in) {
    std::uint16_t lows = 0;
    for (std::size_t low = 0; low < 16; ++low) {
        lows |= in(static_cast<char>(high << 4 | low)) ? std::uint16_t(1u << low) : 0;
    }
    return lows;
}

// One bit for each distinct nonempty set of low halves among the high halves of `in`.
template <class In>
constexpr std::uint8_t AddRectangles(NibbleTables& tables, unsigned& bit, In in) {
    std::uint8_t bits = 0;
    std::array<std::uint16_t, 16> lowsOf{};
    for (std::size_t high = 0; high < 16; ++high) {
        lowsOf[high] = LowHalvesOf(high, in);
    }
    for (std::size_t high = 0; high < 16; ++high) {
        if (lowsOf[high] == 0) {
            continue;
        }
        std::size_t first = 0;
        while (lowsOf[first] != lowsOf[high]) {
            ++first;
        }
        if (first == high) {  // a set not met before: a rectangle of its own
            if (bit == 8) {
                tables.fits = false;
                return bits;
            }
            for (std::size_t low = 0; low < 16; ++low) {
                tables.low[low] |= (lowsOf[high] >> low & 1u) != 0 ? std::uint8_t(1u << bit) : 0;
            }
            ++bit;
        }
        // The rectangle's bit is that of the set's first high half.
        std::uint8_t rectangle = 0;
        for (unsigned b = 0; b < 8; ++b) {
            bool same = true;
            for (std::size_t low = 0; low < 16; ++low) {
                same = same && ((tables.low[low] >> b & 1u) != 0) == ((lowsOf[high] >> low & 1u) != 0);
            }
            rectangle = same && rectangle == 0 ? std::uint8_t(1u << b) : rectangle;
        }
        tables.high[high] |= rectangle;
        bits |= rectangle;
    }
    return bits;
}

constexpr NibbleTables BuildNibbleTables() {
    NibbleTables tables;
    unsigned bit = 0;
    tables.separatorBits = AddRectangles(tables, bit, [](char c) { return IsSeparator(c); });
    tables.letterBits = AddRectangles(tables, bit, [](char c) { return IsLetter(c); });
    return tables;
}

inline constexpr NibbleTables kNibbleTables = BuildNibbleTables();

constexpr bool NibbleTablesMatchTheLists() {
    const NibbleTables& t = kNibbleTables;
    for (int value = 0; value < 256; ++value) {
        const auto c = static_cast<char>(value);
        const unsigned classes = t.low[value & 15] & t.high[value >> 4];
        if (((classes & t.separatorBits) != 0) != IsSeparator(c) || ((classes & t.letterBits) != 0) != IsLetter(c) ||
            (t.separatorBits & t.letterBits) != 0) {
            return false;
        }
    }
    return t.fits;
}

// The tables twice over, one copy for each 16-byte lane of a 32-byte shuffle.
inline constexpr auto kLowTwice = [] {
    std::array<std::uint8_t, 32> twice{};
    for (std::size_t j = 0; j < twice.size(); ++j) {
        twice[j] = kNibbleTables.low[j % 16];
    }
    return twice;
}();
inline constexpr auto kHighTwice = [] {
    std::array<std::uint8_t, 32> twice{};
    for (std::size_t j = 0; j < twice.size(); ++j) {
        twice[j] = kNibbleTables.high[j % 16];
    }
    return twice;
}();

}  // namespace nibble

static_assert(nibble::NibbleTablesMatchTheLists(),
              "the separators and the letters are no longer eight rectangles of low and high halves at most: the "
              "avx2 kernel's classes need another way");

// The masks of a block from 32-byte shuffles.
template <class Mask, class I>
struct NibbleMasks {
    static_assert(I::kBytes == 32, "the tables are laid out for 32-byte shuffles");
    static constexpr std::size_t kVectors = kBytesOf<Mask> / I::kBytes;

    static WordMasks<Mask> Words(const char* p) noexcept {
        using nibble::kNibbleTables;
        const typename I::V lowTable = I::Load(nibble::kLowTwice.data());
        const typename I::V highTable = I::Load(nibble::kHighTwice.data());
        const typename I::V lowHalf = I::Set1(0x0F);
        const typename I::V zero = I::Set1(0);
        WordMasks<Mask> masks;
        for (std::size_t i = 0; i < kVectors; ++i) {
            const typename I::V v = I::Load(p + I::kBytes * i);
            const typename I::V classes =
                I::And(I::Shuffle8(lowTable, I::And(v, lowHalf)),
                       I::Shuffle8(highTable, I::And(I::template ShiftRight16<4>(v), lowHalf)));
            const auto separators =
                ~I::TopBits(I::CmpEq8(I::And(classes, I::Set1(static_cast<char>(kNibbleTables.separatorBits))), zero));
            const auto letters =
                ~I::TopBits(I::CmpEq8(I::And(classes, I::Set1(static_cast<char>(kNibbleTables.letterBits))), zero));
            masks.separators |= PlaceBits<Mask, I>(separators, i);
            masks.letters |= PlaceBits<Mask, I>(letters, i);
        }
        return masks;
    }
};

}  // namespace tamrix::sqlformat::kernels
