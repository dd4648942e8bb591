// The avx512 kernel of the SQL formatter, over the primitives of simd/avx512.h (I = simd::Avx512)
// or their twins (simd::Avx512Twin). Its word walk finds a block's words with byte permutes and
// compresses, with no branch a word; the measure step looks a word up with one 32-byte masked
// compare, gathers a batch's breaks by compresses, marks a block's keyword bytes at once from its
// words' start and end bits, and upper-cases with masks; the normalisation writes a block's kept
// bytes with one compress.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "byte_masks.h"
#include "kernel.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/keyword_index.h"
#include "sqlformat/layout_pass.h"
#include "sqlformat/normalise_pass.h"
#include "sqlformat/separators.h"
#include "sqlformat/word_lists.h"
#include "wide_entries.h"

namespace tamrix::sqlformat::kernels {
namespace avx512 {

using Table = std::array<char, 128>;

// The class of each byte below 0x80: kSeparator, kLetter or 0. Bytes from 0x80 up are word bytes
// and no letters.
inline constexpr char kSeparator = 1;
inline constexpr char kLetter = 2;

inline constexpr Table kClasses = [] {
    Table table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const auto byte = static_cast<char>(c);
        table[c] = static_cast<char>((IsSeparator(byte) ? kSeparator : 0) | (IsLetter(byte) ? kLetter : 0));
    }
    return table;
}();

// Which keyword lengths have a byte at one place, case aside: bit length % 8 of entry
// (byte & 31) * 4 + length / 8, the low five bits telling the letters apart (and a letter from the
// byte that it meets there, which only lets a word through to its lookup). The place is the
// keyword's first byte, its second or its last.
enum class Place { kFirst, kSecond, kLast };

template <Place kPlace>
inline constexpr Table kLengthsWith = [] {
    Table table{};
    detail::ForEachEntry(SqlKeywords, [&](std::string_view word) {
        const char byte = kPlace == Place::kFirst ? word[0] : kPlace == Place::kSecond ? word[1] : word.back();
        char& entry = table[std::size_t{static_cast<unsigned char>(byte) & 31u} * 4 + word.size() / 8];
        entry = static_cast<char>(entry | 1 << (word.size() % 8));
    });
    return table;
}();

static_assert(detail::kLongestKeyword < 32, "a keyword's length is a bit of four table bytes");

// Byte j is j; byte 2k of the second is k and byte 2k + 1 is 0, which widens bytes to 16-bit lanes.
inline constexpr std::array<std::uint8_t, 64> kPlaces = [] {
    std::array<std::uint8_t, 64> places{};
    for (std::size_t j = 0; j < places.size(); ++j) {
        places[j] = static_cast<std::uint8_t>(j);
    }
    return places;
}();

inline constexpr std::array<std::uint8_t, 64> kWiden = [] {
    std::array<std::uint8_t, 64> widen{};
    for (std::size_t k = 0; k < widen.size() / 2; ++k) {
        widen[2 * k] = static_cast<std::uint8_t>(k);
    }
    return widen;
}();

// The block at `base` and the one after it, as the word walk sees them: nothing past `size` is a
// letter, everything there a separator.
struct Window {
    std::uint64_t separators = 0;
    std::uint64_t nextSeparators = 0;
    std::uint64_t letters = 0;
    std::uint64_t nextLetters = 0;
};

// A block's separators and letters, as its bytes give them.
struct BlockClasses {
    std::uint64_t separators = 0;
    std::uint64_t letters = 0;
};

}  // namespace avx512

template <class I>
struct Avx512Kernel {
    using V = typename I::V;
    using H = typename I::Half;

    // The words that start in the `blocks` blocks from `base`: each block's classes by one permute
    // of a table, its words' starts and ends as bits, and then the words that begin with two
    // letters and whose length and first, second and last bytes (ASCII case aside) some keyword
    // has, picked out by compresses and table permutes, with no branch a word.
    template <class Mask>
    static Mask FindWords(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
                          BatchWords<Mask>& words) noexcept {
        static_assert(std::is_same_v<Mask, std::uint64_t>, "the walk is of 64-byte blocks");
        // The count in a register rather than in `words`, which a store of a length, a byte, could
        // change: each block would read it back from memory.
        std::size_t count = 0;
        avx512::BlockClasses classes = ClassesOf(I::Load(text + base));
        for (std::size_t i = 0; i < blocks; ++i) {
            wordBefore = BlockWordsAt(text, size, base + 64 * i, 64 * i, wordBefore, words, count, classes);
        }
        words.count = count;
        return wordBefore;
    }

    // LookUpInText with AVX-512 compares, with the same answers: one 32-byte load of the word and
    // one masked compare instead of three 8-byte ones and a branch for the longest keywords. The
    // text must have 32 readable bytes from the word's start and 8 before it. `kIndex` is the
    // formatter's own unless a test builds another.
    static KeywordMatch LookUp(const char* word, std::size_t length) noexcept {
        return LookUpIn<detail::Keywords>(word, length);
    }

    template <const auto& kIndex>
    static KeywordMatch LookUpIn(const char* word, std::size_t length) noexcept {
        const wide::WideEntry& entry = wide::WideEntryFor<kIndex>(word, length);
        const typename H::V bytes = H::And(H::Load(word), H::Load(entry.masks.data()));
        return wide::MatchOf(entry, H::MaskCmpNeqMask(wide::kCompared, bytes, H::Load(entry.bytes.data())) == 0,
                             length);
    }

    // The breaks' starts and classes, gathered from the words' by compresses, 32 words at a time.
    template <class Mask>
    static std::size_t GatherBreaks(const BatchWords<Mask>& words, const std::uint8_t* classes, std::uint16_t* starts,
                                    std::uint8_t* breakClasses) noexcept {
        std::size_t breaks = 0;
        for (std::size_t i = 0; i < words.count; i += 32) {
            const std::uint32_t in = LowBits<std::uint32_t>(words.count - i);
            const typename H::V found = H::MaskzLoad8(in, classes + i);
            const std::uint32_t isBreak = H::MaskTestMask(in, found, H::Set1(kBreakKeyword));
            I::Store(starts + breaks, I::MaskzCompress16(isBreak, I::MaskzLoad16(in, words.start.data() + i)));
            H::Store(breakClasses + breaks, H::MaskzCompress8(isBreak, found));
            breaks += static_cast<std::size_t>(std::popcount(isBreak));
        }
        return breaks;
    }

    // The keyword bytes of a batch a block at a time, each block's keywords' bits deposited where
    // its words start and where they end.
    template <class Mask>
    static Mask Mark(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                     Mask* marks) noexcept {
        return MarkBlockByBlock(words, lengths, blocks, carried, marks, [&](std::size_t block, std::size_t first) {
            const std::uint32_t in = LowBits<std::uint32_t>(words.blockCount[block]);
            const typename H::V found = H::MaskzLoad8(in, lengths + first);
            const std::uint64_t keywords = H::TestMask(found, found);
            return BlockKeywords<Mask>{I::Deposit(keywords, words.startBits[block]),
                                       I::Deposit(keywords, words.endBits[block])};
        });
    }

    // For `blocks` 64-byte blocks from `p`, marks[i] marking the bytes of block i.
    template <class Mask>
    static void UpperCase(char* p, const Mask* marks, std::size_t blocks) noexcept {
        for (std::size_t i = 0; i < blocks; ++i) {
            char* const at = p + 64 * i;
            const V bytes = I::Load(at);
            const std::uint64_t lower = I::CmpLeU8Mask(I::Sub8(bytes, I::Set1('a')), I::Set1('z' - 'a'));
            I::Store(at, I::MaskSub8(bytes, lower & marks[i], bytes, I::Set1(0x20)));
        }
    }

    // The normalisation's writer: the white masks by compares straight into mask registers, SPACE
    // put in by one masked blend, and the kept bytes gathered by one compress and written as a whole
    // block, which the next one overlaps. It reads each block where it lies.
    struct Writer {
        static constexpr bool kChangesBlock = false;

        template <class Mask>
        static WhiteMasks<Mask> White(const char* block) noexcept {
            using Of = std::conditional_t<kBytesOf<Mask> == 64, I, H>;
            const typename Of::V v = Of::Load(block);
            return {Of::CmpEqMask(v, Of::Set1(' ')), Of::CmpEqMask(v, Of::Set1('\t')), Of::CmpEqMask(v, Of::Set1('\r')),
                    Of::CmpEqMask(v, Of::Set1('\n'))};
        }

        template <class Mask>
        static char* Write(const char* block, Mask toSpace, Mask keep, char* out) noexcept {
            using Of = std::conditional_t<kBytesOf<Mask> == 64, I, H>;
            const typename Of::V bytes = Of::Load(block);
            const typename Of::V spaced = Of::MaskBlend8(toSpace, bytes, Of::Set1(' '));
            Of::Store(out, Of::MaskzCompress8(keep, spaced));
            return out + std::popcount(keep);
        }
    };

private:
    static V Half(const avx512::Table& table, int half) noexcept {
        return I::Load(table.data() + std::ptrdiff_t{64} * half);
    }

    // The lanes whose byte some keyword of the lane's length has at the table's place; `lengths` at
    // most 31.
    static std::uint64_t LengthFits(const avx512::Table& table, V bytes, V lengths) noexcept {
        const V row = I::template ShiftLeft16<2>(I::And(bytes, I::Set1(31)));
        const V column = I::And(I::template ShiftRight16<3>(lengths), I::Set1(3));
        const V entries = I::Permute2x8(Half(table, 0), I::Or(row, column), Half(table, 1));
        const V bit = I::Shuffle8(I::Set1_64(kBitOfEachByte), I::And(lengths, I::Set1(7)));
        return I::TestMask(entries, bit);
    }

    static avx512::BlockClasses ClassesOf(V bytes) noexcept {
        using avx512::kClasses;
        const V classes = I::MaskzPermute2x8(~I::TopBits(bytes), Half(kClasses, 0), bytes, Half(kClasses, 1));
        return {I::TestMask(classes, I::Set1(avx512::kSeparator)), I::TestMask(classes, I::Set1(avx512::kLetter))};
    }

    static avx512::Window WindowAt(avx512::BlockClasses block, avx512::BlockClasses next, std::size_t size,
                                   std::size_t base) noexcept {
        avx512::Window window{block.separators, next.separators, block.letters, next.letters};
        const std::size_t rest = size - base;
        if (rest < 128) {
            const std::uint64_t in = LowBits<std::uint64_t>(rest);
            const std::uint64_t nextIn = rest <= 64 ? 0 : LowBits<std::uint64_t>(rest - 64);
            window.separators |= ~in;
            window.letters &= in;
            window.nextSeparators |= ~nextIn;
            window.nextLetters &= nextIn;
        }
        return window;
    }

    // Stores the first 32 byte offsets of `offsets` as 16-bit ones, `offset` added.
    static void Store(V offsets, std::size_t offset, std::uint16_t* to) noexcept {
        const V wide = I::MaskzPermute8(0x5555555555555555u, I::Load(avx512::kWiden.data()), offsets);
        I::Store(to, I::Add16(wide, I::Set1_16(static_cast<std::uint16_t>(offset))));
    }

    // One block's words, after the `count` before it in the batch. Each word that starts in it is
    // paired with its end by order: the k-th start with the k-th separator that follows a word byte,
    // leaving out the one that ends a word begun before the block. Only the last word can end in the
    // next block. `classes` holds the block's classes and takes the next one's.
    static std::uint64_t BlockWordsAt(const char* text, std::size_t size, std::size_t base, std::size_t offset,
                                      std::uint64_t wordBefore, BatchWords<std::uint64_t>& words, std::size_t& count,
                                      avx512::BlockClasses& classes) noexcept {
        using avx512::Place;
        const V block = I::Load(text + base);
        const V next = I::Load(text + base + 64);
        const avx512::BlockClasses nextClasses = ClassesOf(next);
        const avx512::Window window = WindowAt(classes, nextClasses, size, base);
        classes = nextClasses;
        const std::uint64_t wordBytes = ~window.separators;
        const std::uint64_t starts = wordBytes & ~((wordBytes << 1) | wordBefore);
        const std::uint64_t letters = window.letters;
        const std::uint64_t twoLetters = starts & letters & ((letters >> 1) | (window.nextLetters << 63));
        const std::size_t place = offset / 64;  // in the batch
        // A block without a word to look up, as in long runs of one kind of byte, is done at once.
        if (twoLetters == 0) {
            words.blockCount[place] = 0;
            words.startBits[place] = 0;
            words.endBits[place] = 0;
            return wordBytes >> 63;
        }
        std::uint64_t ends = window.separators & ((wordBytes << 1) | wordBefore);
        ends &= ends - wordBefore;
        const V places = I::Load(avx512::kPlaces.data());
        const V startsAt = I::MaskzCompress8(starts, places);
        const auto endCount = static_cast<unsigned>(std::popcount(ends));
        // Within the next block, or at its last byte when it has no separator: a word far too long.
        const auto lastEnd = static_cast<char>(64 + std::countr_zero(window.nextSeparators | std::uint64_t{1} << 63));
        const V endsAt = I::MaskSet1(I::MaskzCompress8(ends, places), std::uint64_t{1} << (endCount & 63), lastEnd);
        // Of the starts, those of words that begin with two letters, as lanes of the compressed starts.
        const std::uint64_t chosen = I::TopBits(I::MaskzCompress8(starts, I::MaskzMov8(twoLetters, I::Set1(-128))));
        const V from = I::MaskzCompress8(chosen, startsAt);
        const V to = I::MaskzCompress8(chosen, endsAt);
        const V lengths = I::Sub8(to, from);
        const V upTo31 = I::MinU8(lengths, I::Set1(31));
        const V first = I::MaskzPermute8(~std::uint64_t{0}, from, block);
        const V second = I::Permute2x8(block, I::Add8(from, I::Set1(1)), next);
        const V last = I::Permute2x8(block, I::Sub8(to, I::Set1(1)), next);
        // Lanes past the last word hold 0 for both: a length of 0, which no keyword has.
        const std::uint64_t fits = I::CmpLeU8Mask(lengths, I::Set1(static_cast<char>(detail::kLongestKeyword))) &
                                   LengthFits(avx512::kLengthsWith<Place::kFirst>, first, upTo31) &
                                   LengthFits(avx512::kLengthsWith<Place::kSecond>, second, upTo31) &
                                   LengthFits(avx512::kLengthsWith<Place::kLast>, last, upTo31);
        Store(I::MaskzCompress8(fits, from), offset, words.start.data() + count);
        I::Store(words.length.data() + count, I::MaskzCompress8(fits, lengths));
        // The same words as bits: the k-th start or end of the block's words goes to the k-th set bit
        // of the chosen words' and then of the fitting ones'. The end of a word that runs into the next
        // block has no bit here, so it drops out.
        words.startBits[place] = I::Deposit(fits, twoLetters);
        words.endBits[place] = I::Deposit(fits, I::Deposit(chosen, ends));
        const auto fitCount = static_cast<std::size_t>(std::popcount(fits));
        words.blockCount[place] = static_cast<std::uint8_t>(fitCount);
        count += fitCount;
        return wordBytes >> 63;
    }
};

}  // namespace tamrix::sqlformat::kernels
