// The avx2 kernel of the leet conversion, over the primitives of simd/avx2.h (I = simd::Avx2) or
// their twins (simd::Avx2Twin): 32 bytes at a time, each byte's code and its variant looked up
// with cascades of byte shuffles (shuffle_tables.h), some fifty instructions a block in place of
// two loads a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "leet/shuffle_tables.h"

namespace tamrix::leet::kernels {

template <class I>
struct Avx2Convert {
    using V = typename I::V;

    // The XOR of the shuffles of the steps from `first` to `last` (one after it): each step's index
    // is taken from the first one and the halves are joined, so that no step waits on the one
    // before.
    template <std::size_t kFirst, std::size_t kLast, std::size_t kSteps>
    static V Steps(const shuffle::Steps<kSteps>& steps, V index) noexcept {
        if constexpr (kLast - kFirst == 1) {
            return I::Shuffle8(I::Load(steps[kFirst].data()),
                               kFirst == 0 ? index : I::Sub8(index, I::Set1(static_cast<char>(16 * kFirst))));
        } else {
            constexpr std::size_t kMiddle = (kFirst + kLast) / 2;
            return I::Xor(Steps<kFirst, kMiddle>(steps, index), Steps<kMiddle, kLast>(steps, index));
        }
    }

    // The entry of each byte of `index` in the table whose cascade is `steps`.
    template <std::size_t kSteps>
    static V LookUp(const shuffle::Steps<kSteps>& steps, V index) noexcept {
        return Steps<0, kSteps>(steps, index);
    }

    // Each byte's remainder by the length of the entry that starts at its offset: the remainders
    // of the lengths from 3 on replace those of the length before where the offset is in their
    // part of the pool.
    static V RemaindersOf(V offsets, const shuffle::Lanes* twelfths, const shuffle::Lanes& fifths) noexcept {
        const auto from = [offsets](std::size_t k) {
            return I::CmpGt8(offsets, I::Set1(static_cast<char>(shuffle::kPool.first[k] - 1)));
        };
        V remainders = I::Load(twelfths[0].data());
        remainders = I::Blend8(from(1), remainders, I::Load(twelfths[1].data()));
        remainders = I::Blend8(from(2), remainders, I::Load(twelfths[2].data()));
        remainders = I::Blend8(from(3), remainders, I::Load(fifths.data()));
        return I::Blend8(from(4), remainders, I::Load(twelfths[3].data()));
    }

    // One block: each byte's code, its remainder, and the pool's byte where the code has an entry
    // (its top bit) and the byte is below 0x80.
    static V ConvertBlock(V bytes, const shuffle::Lanes* twelfths, const shuffle::Lanes& fifths) noexcept {
        using namespace shuffle;
        const V codes = LookUp(kCodes, I::Sub8(bytes, I::Set1(static_cast<char>(kFirstCodeRow))));
        const V offsets = I::And(codes, I::Set1(0x7F));
        const V variants = LookUp(kPoolRows, I::Add8(offsets, RemaindersOf(offsets, twelfths, fifths)));
        return I::Blend8(I::AndNot(bytes, codes), bytes, variants);
    }

    static std::size_t Blocks(const char* in, char* out, std::size_t count, unsigned phase) noexcept {
        using namespace shuffle;
        unsigned twelfth = phase % 12;
        unsigned fifth = phase % 5;
        std::size_t i = 0;
        for (; count - i >= kLanes; i += kLanes) {
            const V bytes = I::Load(in + i);
            I::Store(out + i, ConvertBlock(bytes, kRemainders.byTwelfths[twelfth].data(), kRemainders.byFifths[fifth]));
            twelfth = NextPhase<12, kBlockStep>(twelfth);
            fifth = NextPhase<5, kBlockStep>(fifth);
        }
        return i;
    }
};

}  // namespace tamrix::leet::kernels
