// The SQL formatter's kernels: its fast paths for one instruction set each (portable.cpp, sse2.cpp,
// avx2.cpp, avx512.cpp), each file compiled for its own, and the one list the plug-in chooses from
// at its first call (kernel_list.cpp). The avx2 and avx512 kernels are written over the vector
// primitives of simd/; the tests build them a second time over the primitives' portable twins
// (twins.cpp), so that their algorithms are tested on any machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "contract/kernel_choice.h"
#include "sqlformat/block_words.h"
#include "sqlformat/format_sql.h"

namespace tamrix::sqlformat {

// A kernel's steps for blocks of the form whose masks are of type Mask, as format_sql.h and
// normalise.h describe them.
template <class Mask>
struct SqlKernel {
    contract::Kernel kernel;
    contract::Features needs;  // what the processor must have
    // NormaliseInto.
    std::size_t (*normalise)(std::string_view input, char* out) noexcept;
    // The word walk of a batch of blocks, as layout_pass.h describes FindWords; for its tests.
    Mask (*findWords)(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
                      BatchWords<Mask>& words) noexcept;
    // MeasureLayout and WriteLayoutInBlock.
    std::uint64_t (*measure)(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes) noexcept;
    bool (*write)(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                  std::uint64_t length) noexcept;
};

// The kernels of this build, least first: portable, then those of x86 (sse2, avx2, avx512). The
// 64-byte avx512 kernel walks the words with AVX-512 on 64-bit builds; elsewhere its walk is the
// avx2 kernel's.
template <class Mask>
std::span<const SqlKernel<Mask>> SqlKernels() noexcept;

// The kernel a processor with `features` takes under `cap`.
template <class Mask>
const SqlKernel<Mask>& SqlKernelFor(contract::Features features, contract::Kernel cap) noexcept;

// The kernel of this processor under contract::KernelCap(), chosen at the first call and kept
// without a lock (two threads choosing at once choose the same). Any thread.
template <class Mask>
const SqlKernel<Mask>& ChosenSqlKernel() noexcept;

// The avx2 and avx512 kernels over the portable twins of their primitives: they run on any
// processor, with the same results as the kernels themselves. Only the tests link them.
template <class Mask>
std::span<const SqlKernel<Mask>> SqlTwinKernels() noexcept;

namespace kernels {

// The kernels' own parts, each a type that layout_pass.h and normalise_pass.h take, and the steps
// of SqlKernel made of them: each kernel's file instantiates these for its own.
struct PortableKernel;
struct Sse2Kernel;
template <class I>
struct Avx2Kernel;
template <class I>
struct Avx512Kernel;

template <class Mask, class K>
std::size_t Normalise(std::string_view input, char* out) noexcept;
template <class Mask, class K>
Mask FindWords(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
               BatchWords<Mask>& words) noexcept;
template <class Mask, class K>
std::uint64_t Measure(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes) noexcept;
template <class Mask, class K>
bool Write(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
           std::uint64_t length) noexcept;

// A kernel's entry in a list, its steps those of K; for the avx512 kernel of 32-byte blocks and of
// 32-bit builds, whose walk is the avx2 kernel's, the word steps those of W. The steps are
// instantiated in the kernels' own files, never where a list is made.
template <class Mask, class K, class W = K>
constexpr SqlKernel<Mask> EntryOf(contract::Kernel kernel, contract::Features needs) noexcept {
    return {kernel, needs, &Normalise<Mask, K>, &FindWords<Mask, W>, &Measure<Mask, W>, &Write<Mask, W>};
}

}  // namespace kernels
}  // namespace tamrix::sqlformat
