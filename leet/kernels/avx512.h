// The avx512 kernel of the leet conversion, over the primitives of simd/avx512.h (I =
// simd::Avx512) or their twins (simd::Avx512Twin): 64 bytes at a time with byte permutes, some
// twenty instructions a block in place of two loads a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "leet/permute_tables.h"

namespace tamrix::leet::kernels {

template <class I>
struct Avx512Convert {
    using V = typename I::V;

    // The tables, each loaded once a call; the phase tables are read a block at a time.
    struct Tables {
        V codesLow;
        V codesHigh;
        V offsetsLow;
        V offsetsHigh;
        V remainders;
        V poolLow;
        V poolHigh;
    };

    static Tables LoadTables() noexcept {
        using namespace permute;
        return {I::Load(kCodes.data()),
                I::Load(kCodes.data() + kLanes),
                I::Load(kPool.offsetOfCode.data()),
                I::Load(kPool.offsetOfCode.data() + kLanes),
                I::Load(kRemainders.data()),
                I::Load(kPool.bytes.data()),
                I::Load(kPool.bytes.data() + kLanes)};
    }

    // One block: each byte's code flags and pool offset, its phase mod 12 or mod 5 as its code says,
    // the remainder, and the pool's byte where the code has an entry. A permute of 128 entries reads
    // the low seven bits of a byte, so bytes from 0x80 up are left as they are by the last mask.
    static V ConvertBlock(const Tables& t, V bytes, const void* twelfths, const void* fifths) noexcept {
        using namespace permute;
        const V codes = I::Permute2x8(t.codesLow, bytes, t.codesHigh);
        const V offsets = I::Permute2x8(t.offsetsLow, bytes, t.offsetsHigh);
        const V phases = I::MaskBlend8(I::TopBits(codes), I::Load(twelfths), I::Load(fifths));
        const V remainders = I::MaskzPermute8(~std::uint64_t{0}, I::Add8(codes, phases), t.remainders);
        const V variants = I::Permute2x8(t.poolLow, I::Add8(offsets, remainders), t.poolHigh);
        const std::uint64_t ascii = I::TestNMask(bytes, I::Set1(static_cast<char>(0x80)));
        const std::uint64_t replaced = I::MaskTestMask(ascii, codes, I::Set1(static_cast<char>(kHasEntry)));
        return I::MaskBlend8(replaced, bytes, variants);
    }

    static std::size_t Blocks(const char* in, char* out, std::size_t count, unsigned phase) noexcept {
        using namespace permute;
        const Tables tables = LoadTables();
        unsigned twelfth = phase % 12;
        unsigned fifth = phase % 5;
        std::size_t i = 0;
        for (; count - i >= kLanes; i += kLanes) {
            const V bytes = I::Load(in + i);
            I::Store(out + i, ConvertBlock(tables, bytes, kPhases<12>[twelfth].data(), kPhases<5>[fifth].data()));
            twelfth = NextPhase<12, kBlockStep>(twelfth);
            fifth = NextPhase<5, kBlockStep>(fifth);
        }
        return i;
    }
};

}  // namespace tamrix::leet::kernels
