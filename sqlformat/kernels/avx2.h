// The avx2 kernel of the SQL formatter, over the primitives of simd/avx2.h (I = simd::Avx2) or
// their twins (simd::Avx2Twin): the word walk's masks and the normalisation's white masks from
// 32-byte compares, the normalisation's kept bytes gathered eight at a time by SSSE3 shuffles, the
// keyword bytes marked a block at a time from the words' bits, and the upper-casing 16 bytes at a
// time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_marks.h"
#include "byte_masks.h"
#include "kernel.h"
#include "nibble_classes.h"
#include "sqlformat/keyword_index.h"
#include "sqlformat/layout_pass.h"
#include "sqlformat/normalise_pass.h"
#include "upper_case.h"
#include "wide_entries.h"
#include "word_at_a_time.h"

namespace tamrix::sqlformat::kernels {

// For each value of the keep mask of eight bytes: where the kept ones are, in order, as a shuffle
// takes them (0x80 gives a 0 byte), and how many there are.
struct PieceOrders {
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    std::array<std::uint8_t, 256> count{};
};

inline constexpr PieceOrders kPieceOrders = [] {
    PieceOrders orders;
    for (unsigned keep = 0; keep < 256; ++keep) {
        unsigned kept = 0;
        for (unsigned at = 0; at < 8; ++at) {
            if (((keep >> at) & 1u) != 0) {
                orders.order[keep][kept++] = static_cast<std::uint8_t>(at);
            }
        }
        for (unsigned rest = kept; rest < 8; ++rest) {
            orders.order[keep][rest] = 0x80;
        }
        orders.count[keep] = static_cast<std::uint8_t>(kept);
    }
    return orders;
}();

// Where each 16 bits of a mask go to make a byte a bit.
inline constexpr std::array<std::uint8_t, 16> kSpreadTwoBytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};

// The word walk's masks from byte shuffles over the primitives I.
template <class I>
struct NibbleMasksOver {
    template <class Mask>
    using Of = NibbleMasks<Mask, I>;
};

template <class I>
struct Avx2Kernel : WordAtATime<NibbleMasksOver<I>::template Of> {
    using N = typename I::Narrow;

    // LookUpInText with one 32-byte load of the word and one compare against the entry's wide form,
    // with the same answers: the text must have 32 readable bytes from the word's start, and 8 before
    // it. `kIndex` is the formatter's own unless a test builds another.
    static KeywordMatch LookUp(const char* word, std::size_t length) noexcept {
        return LookUpIn<detail::Keywords>(word, length);
    }

    template <const auto& kIndex>
    static KeywordMatch LookUpIn(const char* word, std::size_t length) noexcept {
        const wide::WideEntry& entry = wide::WideEntryFor<kIndex>(word, length);
        const typename I::V bytes = I::And(I::Load(word), I::Load(entry.masks.data()));
        const std::uint32_t same = I::TopBits(I::CmpEq8(bytes, I::Load(entry.bytes.data())));
        return wide::MatchOf(entry, (same & wide::kCompared) == wide::kCompared, length);
    }

    template <class Mask>
    static Mask Mark(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                     Mask* marks) noexcept {
        return MarkKeywordBytes<I>(words, lengths, blocks, carried, marks);
    }

    template <class Mask>
    static void UpperCase(char* p, const Mask* marks, std::size_t blocks) noexcept {
        UpperCaseMarkedBlocksIn16s<N>(p, marks, blocks);
    }

    // The normalisation's writer: SPACE through byte masks grown from the bits, and the kept bytes
    // of each eight gathered by one shuffle of the 16 they lie in and written as eight, which the
    // next eight overlap, with no branch on the masks, whose runs are as good as random. It reads
    // each block where it lies and keeps what it changes in registers.
    struct Writer {
        static constexpr bool kChangesBlock = false;

        // The white masks 32 bytes at a time: 16 at a time, the normalisation of the benchmark
        // corpus took 8.25 ms, and takes 6.50 ms so (while the writer changed a copy of each
        // block, 32 at a time was the slower).
        template <class Mask>
        static WhiteMasks<Mask> White(const char* block) noexcept {
            return ByteMasks<Mask, I>::White(block);
        }

        template <class Mask>
        static char* Write(const char* block, Mask toSpace, Mask keep, char* out) noexcept {
            // Each 16 bits of the mask to one byte a bit: the low byte of them to the first eight
            // bytes, the high one to the next eight, then each byte's own bit picked out.
            const typename N::V spread = N::Load(kSpreadTwoBytes.data());
            const typename N::V ownBit = N::Set1_64(kBitOfEachByte);
            const typename N::V secondEight = N::Set1(8);
            for (std::size_t lane = 0; lane < kBytesOf<Mask> / 16; ++lane) {
                const auto bits = static_cast<std::uint32_t>((toSpace >> (16 * lane)) & 0xFFFFu);
                const typename N::V picked = N::And(N::Shuffle8(N::FromLow32(bits), spread), ownBit);
                const typename N::V blank = N::CmpEq8(picked, ownBit);
                const typename N::V bytes = N::Load(block + 16 * lane);
                const typename N::V spaced = N::Or(N::AndNot(blank, bytes), N::And(blank, N::Set1(' ')));
                const auto low = static_cast<unsigned>((keep >> (16 * lane)) & 0xFFu);
                const auto high = static_cast<unsigned>((keep >> (16 * lane + 8)) & 0xFFu);
                N::StoreLow64(out, N::Shuffle8(spaced, N::LoadLow64(kPieceOrders.order[low].data())));
                out += kPieceOrders.count[low];
                const typename N::V highOrder = N::Add8(N::LoadLow64(kPieceOrders.order[high].data()), secondEight);
                N::StoreLow64(out, N::Shuffle8(spaced, highOrder));
                out += kPieceOrders.count[high];
            }
            return out;
        }
    };
};

}  // namespace tamrix::sqlformat::kernels
