// The formatting pass's word walk, 64-byte blocks at a time, with AVX-512 byte permutes and
// compresses, for processors that have VBMI, VBMI2, POPCNT and BMI2 (contract/cpu_features.h).
// 64-bit builds only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_words.h"

namespace tamrix::sqlformat {

// Whether this build has FindWordsAvx512 and the processor what it takes: AVX-512 VBMI and VBMI2,
// POPCNT and BMI2.
bool CanFindWordsAvx512() noexcept;

#if defined(__x86_64__)
// The words that start in the `blocks` blocks from `base` (at most BatchWords::kMostBlocks) and may
// be keywords, into `words`: every word that begins with two letters, has a keyword's length and a keyword's
// first, second and last bytes (ASCII case aside) at that length, and perhaps a few others. A word is
// a maximal run of bytes that are not separators, and the text ends at `size`; `wordBefore` is 1 when
// the byte before `base` is a word byte. Reads the 128 bytes from each block on, so the text needs
// that much slack past its end. Returns 1 when the last block's last byte is a word byte.
std::uint64_t FindWordsAvx512(const char* text, std::size_t size, std::size_t base, std::size_t blocks,
                              std::uint64_t wordBefore, BatchWords& words) noexcept;
#endif

}  // namespace tamrix::sqlformat
