// The steps of SqlKernel (kernel.h) made of a kernel's parts, for each kernel's file to instantiate
// for its own kernel type, compiled with its own instructions.
#pragma once

#include "kernel.h"
#include "sqlformat/layout_pass.h"
#include "sqlformat/normalise_pass.h"

namespace tamrix::sqlformat::kernels {

template <class Mask, class K>
std::size_t Normalise(std::string_view input, char* out) noexcept {
    return NormaliseBlocks<Mask, typename K::Writer>(input, out);
}

template <class Mask, class K>
Mask FindWords(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
               BatchWords<Mask>& words) noexcept {
    return K::template FindWords<Mask>(text, size, base, blocks, wordBefore, words);
}

template <class Mask, class K>
std::uint64_t Measure(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes) noexcept {
    return MeasureLayoutWith<Mask, K>(text, size, leadingIndent, notes);
}

template <class Mask, class K>
bool Write(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
           std::uint64_t length) noexcept {
    return WriteLayoutInBlockWith<Mask, K>(block, size, leadingIndent, notes, length);
}

// The instantiations in a kernel's file: its normalisation for both block forms, and its word
// steps for one.
#define TAMRIX_SQL_NORMALISE_STEP(K)                                                    \
    template std::size_t Normalise<std::uint32_t, K>(std::string_view, char*) noexcept; \
    template std::size_t Normalise<std::uint64_t, K>(std::string_view, char*) noexcept

#define TAMRIX_SQL_WORD_STEPS(K, Mask)                                                                   \
    template Mask FindWords<Mask, K>(const char*, std::size_t, std::size_t, std::size_t, Mask,           \
                                     BatchWords<Mask>&) noexcept;                                        \
    template std::uint64_t Measure<Mask, K>(char*, std::size_t, std::string_view, BreakNotes&) noexcept; \
    template bool Write<Mask, K>(char*, std::size_t, std::string_view, const BreakNotes&, std::uint64_t) noexcept

}  // namespace tamrix::sqlformat::kernels
