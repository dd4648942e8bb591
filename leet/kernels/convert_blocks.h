// The block conversion of each kernel over its primitives I (simd/ or their twins), for the files
// that build the kernels (avx2.cpp, avx512.cpp, twins.cpp), each of which instantiates it for its
// own I: the avx512 kernel's for vectors of 64 bytes, the avx2 kernel's for vectors of 32.
#pragma once

#include <cstddef>

#include "avx2.h"
#include "avx512.h"
#include "kernel.h"

namespace tamrix::leet::kernels {

template <class I>
std::size_t ConvertBlocks(const char* in, char* out, std::size_t count, unsigned phase) noexcept {
    static_assert(I::kBytes == permute::kLanes || I::kBytes == shuffle::kLanes);
    if constexpr (I::kBytes == permute::kLanes) {
        return Avx512Convert<I>::Blocks(in, out, count, phase);
    } else {
        return Avx2Convert<I>::Blocks(in, out, count, phase);
    }
}

}  // namespace tamrix::leet::kernels
