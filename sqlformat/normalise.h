// First stage of the SQL formatter: the text as one stretch of words between single blanks, with
// the indentation it began with kept aside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamrix::sqlformat {

// Room that the stages need around a working text: the normalisation writes whole blocks (32 or 64 bytes)
// and the formatting pass reads them, and reads the eight bytes that end a word even when it is
// the first. Kept zero outside the text.
inline constexpr std::size_t kWorkingSlack = 128;
inline constexpr std::size_t kWorkingLead = 8;

// The input's leading SPACE and TAB bytes, as they were; empty when the input holds nothing else.
std::string_view LeadingIndentOf(std::string_view input) noexcept;

// Folds the first CR LF of every white-space stretch into a blank, turns TABs into blanks and
// collapses runs of blanks, writing the result to `out`, which holds input.size() + kWorkingSlack
// bytes; returns the result's length, which is at most the input's. The slack after it is zeroed;
// the kWorkingLead bytes before `out` are the caller's to provide. With the kernel the plug-in
// chooses (kernels/kernel.h).
std::size_t NormaliseInto(std::string_view input, char* out) noexcept;

struct NormalisedText {
    std::string LeadingIndent;  // the input's leading SPACE and TAB bytes, as they were
    std::string Text;           // the working text the formatting pass walks
};

// Both results of the first stage as strings; NormaliseTextWith with `kernel` (kernels/kernel.h)
// in blocks of the form whose masks are of type Mask.
NormalisedText NormaliseText(std::string_view input);
template <class Mask>
struct SqlKernel;
template <class Mask>
NormalisedText NormaliseTextWith(const SqlKernel<Mask>& kernel, std::string_view input);

}  // namespace tamrix::sqlformat
