// The words of a text that the formatting pass looks up, handed over a block (block_form.h) at a
// time by the word walks of format_sql.cpp and words_avx512.cpp.
#pragma once

#include <array>
#include <cstddef>

#include "block_form.h"

namespace tamrix::sqlformat {

// At most this many words that may be keywords lie in one block's list: one left open before it,
// and then one in every three bytes. Rounded up to whole eights, so that a form that stores eight
// at a time may fill the last.
template <class Mask>
inline constexpr std::size_t kMostWordsIn = (kBytesOf<Mask> / 3 + 2 + 7) / 8 * 8;

// The words of one block that may be keywords, in order: their starts and ends.
template <class Mask>
struct BlockWords {
    std::array<std::size_t, kMostWordsIn<Mask>> start;
    std::array<std::size_t, kMostWordsIn<Mask>> end;
    std::size_t count = 0;
};

}  // namespace tamrix::sqlformat
