// The byte classes of block_masks.h from vectors of 16 or 32 bytes (the primitives of simd/sse2.h
// or simd/avx2.h, or their twins): a few compares a vector instead of a table lookup a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqlformat/block_masks.h"

namespace tamrix::sqlformat::kernels {

// Byte j of every eight holds bit j: each byte's own bit, to turn the bits of a mask into bytes.
inline constexpr std::uint64_t kBitOfEachByte = 0x8040201008040201u;

// The bits of vector i of a block, one a byte of the vector, in their place in the block's mask.
template <class Mask, class I>
Mask PlaceBits(typename I::Bits bits, std::size_t i) noexcept {
    if constexpr (kBytesOf<Mask> == I::kBytes) {
        return static_cast<Mask>(bits);
    } else {
        return static_cast<Mask>(static_cast<Mask>(bits) << (I::kBytes * i));
    }
}

template <class Mask, class I>
struct ByteMasks {
    static constexpr std::size_t kVectors = kBytesOf<Mask> / I::kBytes;
    static_assert(kVectors * I::kBytes == kBytesOf<Mask>);

    static WordMasks<Mask> Words(const char* p) noexcept { return {Separators(p), Letters(p)}; }

    static Mask Separators(const char* p) noexcept {
        using namespace detail;
        Mask mask = 0;
        for (std::size_t i = 0; i < kVectors; ++i) {
            const typename I::V v = I::Load(p + I::kBytes * i);
            const typename I::V excluded = I::Or(Is(v, kNotSeparatorA), Is(v, kNotSeparatorB));
            const typename I::V punctuation = I::AndNot(excluded, InRange(v, kSpaceToSlash));
            const typename I::V more = I::Or(I::Or(InRange(v, kColonToGreater), Is(v, kAt)), InRange(v, kBrackets));
            mask |= Place(I::TopBits(I::Or(I::Or(punctuation, more), InRange(v, kTabToLf))), i);
        }
        return mask;
    }

    static Mask Letters(const char* p) noexcept {
        Mask mask = 0;
        for (std::size_t i = 0; i < kVectors; ++i) {
            const typename I::V v = I::Or(I::Load(p + I::kBytes * i), I::Set1(0x20));
            mask |= Place(I::TopBits(InRange(v, detail::ByteRange{'a', 'z'})), i);
        }
        return mask;
    }

    static WhiteMasks<Mask> White(const char* p) noexcept {
        WhiteMasks<Mask> masks;
        for (std::size_t i = 0; i < kVectors; ++i) {
            const typename I::V v = I::Load(p + I::kBytes * i);
            masks.space |= Place(I::TopBits(Is(v, ' ')), i);
            masks.tab |= Place(I::TopBits(Is(v, '\t')), i);
            masks.cr |= Place(I::TopBits(Is(v, '\r')), i);
            masks.lf |= Place(I::TopBits(Is(v, '\n')), i);
        }
        return masks;
    }

private:
    static Mask Place(typename I::Bits bits, std::size_t i) noexcept { return PlaceBits<Mask, I>(bits, i); }

    static typename I::V Is(typename I::V v, char c) noexcept { return I::CmpEq8(v, I::Set1(c)); }

    // Bytes from `low` to `high`: after subtracting `low` (wrapping), at most high - low.
    static typename I::V InRange(typename I::V v, detail::ByteRange range) noexcept {
        const typename I::V shifted = I::Sub8(v, I::Set1(range.low));
        const typename I::V width = I::Set1(static_cast<char>(range.high - range.low));
        return I::CmpEq8(I::MaxU8(shifted, width), width);
    }
};

}  // namespace tamrix::sqlformat::kernels
