// The upper-casing of the marked bytes of a block (to_upper.h) 16 bytes at a time, over the
// primitives of simd/sse2.h or their twins: a marked byte from 'a' to 'z' loses 0x20.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqlformat/block_form.h"
#include "sqlformat/to_upper.h"

namespace tamrix::sqlformat::kernels {

template <class I, class Mask>
void UpperCaseMarkedIn16s(char* p, Mask marked) noexcept {
    static_assert(I::kBytes == 16);
    const typename I::V width = I::Set1('z' - 'a');
    for (std::size_t lane = 0; lane < kBytesOf<Mask> / 16; ++lane) {
        const auto bits = static_cast<std::uint16_t>(marked >> (16 * lane));
        const typename I::V keep = I::UnpackLow64(I::LoadLow64(&detail::kBytesOfBits[bits & 0xFF]),
                                                  I::LoadLow64(&detail::kBytesOfBits[bits >> 8]));
        char* const at = p + 16 * lane;
        const typename I::V v = I::Load(at);
        const typename I::V lower = I::CmpEq8(I::MaxU8(I::Sub8(v, I::Set1('a')), width), width);
        I::Store(at, I::Xor(v, I::And(I::And(lower, keep), I::Set1(0x20))));
    }
}

// The same for `blocks` blocks from `p`, marks[i] marking block i's bytes; a block without a mark
// is left as it is.
template <class I, class Mask>
void UpperCaseMarkedBlocksIn16s(char* p, const Mask* marks, std::size_t blocks) noexcept {
    for (std::size_t i = 0; i < blocks; ++i) {
        if (marks[i] != 0) {
            UpperCaseMarkedIn16s<I>(p + kBytesOf<Mask> * i, marks[i]);
        }
    }
}

}  // namespace tamrix::sqlformat::kernels
