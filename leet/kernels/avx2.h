// The avx2 kernel of the leet conversion, over the primitives of simd/avx2.h (I = simd::Avx2) or
// their twins (simd::Avx2Twin): 32 bytes at a time, each table of 128 or 64 entries looked up with a
// cascade of byte shuffles (shuffle_tables.h), the same tables and steps as the avx512 kernel's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"
#include "leet/shuffle_tables.h"

namespace tamrix::leet::kernels {

template <class I>
struct Avx2Convert {
    using V = typename I::V;

    // The entry of each byte of `index` in the table whose cascade is `steps`.
    template <std::size_t kSteps>
    static V LookUp(const shuffle::Steps<kSteps>& steps, V index) noexcept {
        const V row = I::Set1(16);
        V result = I::Shuffle8(I::Load(steps[0].data()), index);
        for (std::size_t s = 1; s < kSteps; ++s) {
            index = I::Sub8(index, row);
            result = I::Xor(result, I::Shuffle8(I::Load(steps[s].data()), index));
        }
        return result;
    }

    // One block: each byte's code flags and pool offset, its phase mod 12 or mod 5 as its code says
    // (the flag is the code's top bit), the remainder, and the pool's byte where the code has an
    // entry and the byte is below 0x80 (doubling the code brings its entry flag to the top).
    static V ConvertBlock(V bytes, const void* twelfths, const void* fifths) noexcept {
        using namespace shuffle;
        const V index = I::Sub8(bytes, I::Set1(static_cast<char>(kFirstCodeRow)));
        const V codes = LookUp(shuffle::kCodes, index);
        const V offsets = LookUp(kOffsets, index);
        const V phases = I::Blend8(codes, I::Load(twelfths), I::Load(fifths));
        const V places = I::Add8(I::And(codes, I::Set1(0x3F)), phases);
        const V variants = LookUp(shuffle::kPool, I::Add8(offsets, LookUp(shuffle::kRemainders, places)));
        const V replaced = I::AndNot(bytes, I::Add8(codes, codes));
        return I::Blend8(replaced, bytes, variants);
    }

    // The phase mod `modulus` of the next block's first byte.
    template <unsigned modulus>
    static unsigned NextPhase(unsigned phase) noexcept {
        constexpr unsigned kStep = shuffle::kBlockStep % modulus;
        return phase + kStep >= modulus ? phase + kStep - modulus : phase + kStep;
    }

    static std::size_t Blocks(const char* in, char* out, std::size_t count, unsigned phase) noexcept {
        using namespace shuffle;
        unsigned twelfth = phase % 12;
        unsigned fifth = phase % 5;
        std::size_t i = 0;
        for (; count - i >= kLanes; i += kLanes) {
            const V bytes = I::Load(in + i);
            I::Store(out + i, ConvertBlock(bytes, kTwelfths[twelfth].data(), kFifths[fifth].data()));
            twelfth = NextPhase<12>(twelfth);
            fifth = NextPhase<5>(fifth);
        }
        return i;
    }
};

}  // namespace tamrix::leet::kernels
