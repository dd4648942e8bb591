// The steps that the kernels without compresses share (portable, sse2, avx2): the word walk from
// each block's masks (Masks<Mask>::Words), the plain lookup, and a batch's breaks gathered and its
// keyword bytes marked a word at a time, in one loop over its words each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqlformat/keyword_index.h"
#include "sqlformat/layout_pass.h"

namespace tamrix::sqlformat::kernels {

template <template <class> class Masks>
struct WordAtATime {
    template <class Mask>
    static Mask FindWords(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
                          BatchWords<Mask>& words) noexcept {
        return FindWordsByMasks<Mask, Masks<Mask>>(text, size, base, blocks, wordBefore, words);
    }

    static KeywordMatch LookUp(const char* word, std::size_t length) noexcept { return LookUpInText(word, length); }

    template <class Mask>
    static std::size_t GatherBreaks(const BatchWords<Mask>& words, const std::uint8_t* classes, std::uint16_t* starts,
                                    std::uint8_t* breakClasses) noexcept {
        return GatherBreaksOneByOne(words, classes, starts, breakClasses);
    }

    template <class Mask>
    static Mask Mark(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                     Mask* marks) noexcept {
        return MarkOneByOne(words, lengths, blocks, carried, marks);
    }
};

}  // namespace tamrix::sqlformat::kernels
