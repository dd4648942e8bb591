// Mark of layout_pass.h for the kernels without compresses that have a vector's top bits (the
// primitives of simd/sse2.h or simd/avx2.h, or their twins): 64-byte blocks a block at a time from
// their words' start and end bits (block_words.h), 32-byte ones a word at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_masks.h"
#include "sqlformat/block_words.h"
#include "sqlformat/layout_pass.h"

namespace tamrix::sqlformat::kernels {

// A block's bits from its bytes of 0 and 0xFF.
template <class I, class Mask>
Mask BitsOfBytes(const std::uint8_t* bytes) noexcept {
    Mask bits = 0;
    for (std::size_t i = 0; i < kBytesOf<Mask> / I::kBytes; ++i) {
        bits |= PlaceBits<Mask, I>(I::TopBits(I::Load(bytes + I::kBytes * i)), i);
    }
    return bits;
}

// The keyword bytes of a batch a block at a time: a loop over the words stores whether each is a
// keyword at the places of its start and its end, with no chain from one word to the next, and
// each block then picks the bits of its keywords out of its words' start and end bits.
template <class I, class Mask>
Mask MarkFromBlockBits(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                       Mask* marks) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    // Only the places of the words' starts and ends count, and a start and an end never share a
    // place; the others are read with them, and are cleared first, a vector at a time.
    alignas(32) std::array<std::uint8_t, BatchWords<Mask>::kMostBlocks * kBytes + 2 * kBytes> keywordAt;
    const typename I::V none = I::Set1(0);
    for (std::size_t at = 0; at < blocks * kBytes; at += I::kBytes) {
        I::Store(keywordAt.data() + at, none);
    }
    for (std::size_t k = 0; k < words.count; ++k) {
        const auto flag = static_cast<std::uint8_t>(0 - static_cast<unsigned>(lengths[k] != 0));
        keywordAt[words.start[k]] = flag;
        keywordAt[words.start[k] + words.length[k]] = flag;
    }
    return MarkBlockByBlock(words, lengths, blocks, carried, marks, [&](std::size_t block, std::size_t) {
        const Mask keywords = BitsOfBytes<I, Mask>(keywordAt.data() + kBytes * block);
        return BlockKeywords<Mask>{words.startBits[block] & keywords, words.endBits[block] & keywords};
    });
}

// Of 32-byte blocks, as on 32-bit builds, the words are marked one by one: the 32-bit DLL's
// measure step on the benchmark corpus took 52.0 ms a block at a time and takes 49.2 ms so (on
// keyword-dense text 86 and 89 ms).
template <class I, class Mask>
Mask MarkKeywordBytes(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                      Mask* marks) noexcept {
    if constexpr (kBytesOf<Mask> == 64) {
        return MarkFromBlockBits<I>(words, lengths, blocks, carried, marks);
    } else {
        return MarkOneByOne(words, lengths, blocks, carried, marks);
    }
}

}  // namespace tamrix::sqlformat::kernels
