// The words of a text that the formatting pass looks up, handed over a block (block_form.h) at a
// time by the word walks of format_sql.cpp, or a batch of blocks at a time by the AVX-512 walk of
// words_avx512.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_form.h"

namespace tamrix::sqlformat {

// At most this many words that may be keywords lie in one block's list: one left open before it,
// and then one in every three bytes. Room for 32, so that the AVX-512 walk can store a block's
// starts as one register of 32 16-bit lanes.
template <class Mask>
inline constexpr std::size_t kMostWordsIn = 32;
static_assert(kBytesOf<std::uint64_t> / 3 + 2 <= kMostWordsIn<std::uint64_t>);

// The words of one block that may be keywords, in order: their starts and ends as offsets from the
// start of the block before the one that the list is handed over with (pass.Words(words, base):
// from base - kBytesOf<Mask>), where each lies.
template <class Mask>
struct BlockWords {
    std::array<std::uint8_t, kMostWordsIn<Mask>> start;
    std::array<std::uint8_t, kMostWordsIn<Mask>> end;
    std::size_t count = 0;
};

// The words of a batch of up to kMostBlocks 64-byte blocks that may be keywords, in order: their
// starts as offsets from the batch's first block, each in a block of the batch, and their lengths.
// A block's list is stored whole, 32 starts and 64 lengths at a time, so the room past the last
// word takes the rest.
struct BatchWords {
    static constexpr std::size_t kMostBlocks = 16;
    static constexpr std::size_t kRoom = kMostBlocks * kMostWordsIn<std::uint64_t>;
    static_assert((kMostBlocks - 1) * (kBytesOf<std::uint64_t> / 3 + 1) + kBytesOf<std::uint64_t> <= kRoom,
                  "room for the last block's whole list after the most words the others can have");

    std::array<std::uint16_t, kRoom> start;
    std::array<std::uint8_t, kRoom> length;
    std::size_t count = 0;
    // For each block of the batch: how many of the words start in it, and their starts and the ends
    // that lie in it as bits, bit j for byte j of the block.
    std::array<std::uint8_t, kMostBlocks> blockCount;
    std::array<std::uint64_t, kMostBlocks> startBits;
    std::array<std::uint64_t, kMostBlocks> endBits;
};

}  // namespace tamrix::sqlformat
