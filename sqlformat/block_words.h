// The words of a text that the formatting pass looks up, as every kernel's word walk hands them
// over: a batch of blocks (block_form.h) at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_form.h"

namespace tamrix::sqlformat {

// At most this many words that may be keywords start in one block: one in every three bytes, and
// one more. Room for 32, so that the AVX-512 walk can store a block's starts as one register of 32
// 16-bit lanes.
inline constexpr std::size_t kMostWordsInBlock = 32;
static_assert(kBytesOf<std::uint64_t> / 3 + 1 <= kMostWordsInBlock);

// The words that start in a batch of up to kMostBlocks blocks of the form whose masks are of type
// Mask and may be keywords, in order: their starts as offsets from the batch's first block, and
// their lengths (a word may end in the block after its own). A walk may store a block's list whole,
// 32 starts and 64 lengths at a time, so the room past the last word takes the rest.
template <class Mask>
struct BatchWords {
    static constexpr std::size_t kBytes = kBytesOf<Mask>;
    static constexpr std::size_t kMostBlocks = 16;
    static constexpr std::size_t kRoom = kMostBlocks * kMostWordsInBlock;
    static_assert((kMostBlocks - 1) * (kBytes / 3 + 1) + 64 <= kRoom,
                  "room for the last block's whole list after the most words the others can have");
    static_assert(kMostBlocks * kBytes <= 0xFFFF, "a start is 16 bits");

    std::array<std::uint16_t, kRoom> start;
    std::array<std::uint8_t, kRoom> length;
    std::size_t count = 0;
    // For each block of the batch: how many of the words start in it, and their starts and the ends
    // that lie in it as bits, bit j for byte j of the block.
    std::array<std::uint8_t, kMostBlocks> blockCount;
    std::array<Mask, kMostBlocks> startBits;
    std::array<Mask, kMostBlocks> endBits;
};

}  // namespace tamrix::sqlformat
