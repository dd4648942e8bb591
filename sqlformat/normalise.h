// First stage of the SQL formatter: the text as one stretch of words between single blanks, with
// the indentation it began with kept aside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "block_form.h"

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
// the kWorkingLead bytes before `out` are the caller's to provide.
std::size_t NormaliseInto(std::string_view input, char* out) noexcept;

// NormaliseInto in blocks of the form whose masks are of type Mask (std::uint32_t or
// std::uint64_t) and with the instructions of `forms`; NormaliseInto uses the build's own block
// form and what the processor offers (block_form.h).
template <class Mask>
std::size_t NormaliseIntoIn(std::string_view input, char* out, Forms forms = Forms::kProcessor) noexcept;

// How the normalisation writes a block's kept bytes: a run at a time (the build's baseline), eight
// at a time by SSSE3 shuffles, or a block at a time by an AVX-512 compress.
enum class NormaliseWriter { kRunByRun, kShuffled, kCompressed };

// The writer that `forms` takes on a processor with or without SSSE3 and AVX-512 VBMI2: the
// widest it allows that the processor has.
constexpr NormaliseWriter NormaliseWriterFor(Forms forms, bool hasSsse3, bool hasAvx512Vbmi2) noexcept {
    if (forms == Forms::kProcessor && hasAvx512Vbmi2) {
        return NormaliseWriter::kCompressed;
    }
    return forms != Forms::kBuild && hasSsse3 ? NormaliseWriter::kShuffled : NormaliseWriter::kRunByRun;
}

struct NormalisedText {
    std::string LeadingIndent;  // the input's leading SPACE and TAB bytes, as they were
    std::string Text;           // the working text the formatting pass walks
};

// Both results of the first stage as strings; NormaliseTextIn as NormaliseIntoIn.
NormalisedText NormaliseText(std::string_view input);
template <class Mask>
NormalisedText NormaliseTextIn(std::string_view input, Forms forms = Forms::kProcessor);

}  // namespace tamrix::sqlformat
