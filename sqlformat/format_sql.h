// Second stage of the SQL formatter: the normalised text laid out with line breaks, indentation and
// upper-case keywords. The result's length is known before it is written, so the plug-in allocates
// its result block once, at its exact size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "block_form.h"

namespace tamrix::sqlformat {

// Where the breaks of a text lie, noted by the first step of the pass for the second, so that the
// second copies the text between them instead of looking up every word again. Each note is the
// distance from the break before (from 0 for the first) and whether the word raises or lowers the
// depth, in one byte for a distance of 1 to 63 (most of them) and in 4 or 10 for the others
// (note_format in format_sql.cpp). The notes stop when the next might not fit in `capacity` bytes
// or a distance does not fit; the second step then walks the words from `resumeAt`, with the depth
// there.
// They are worth 1.44 times the speed: the plug-in lays out the benchmark corpus at 402 MB/s with
// them and at 274 MB/s with them off (the second step looking up every word again).
struct BreakNotes {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kLongestDistance = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::size_t kLongestNote = 10;

    unsigned char* notes = nullptr;  // room for capacity + 1 bytes: the last one takes stray writes
    std::size_t capacity = 0;
    std::size_t size = 0;  // bytes taken
    std::size_t resumeAt = kNone;
    std::size_t resumeDepth = 0;
    std::size_t lastStart = 0;  // where the last noted break starts
    std::size_t lastDepth = 0;  // the depth at the end of the text, when the notes cover it all
};

// How the word walk finds a block's words: from the build's own mask builders, from AVX2 ones, or
// by the AVX-512 walk (words_avx512.h), which 64-bit builds have for 64-byte blocks.
enum class WordWalk { kBuildMasks, kAvx2Masks, kAvx512 };

// The walk that `forms` takes for blocks of `blockBytes` on a processor with or without AVX2 and
// what the AVX-512 walk takes: the widest it allows that the build and the processor have. The
// AVX-512 walk's passes are compiled for AVX2, AVX-512 F, BW and VL, and BMI2 as well.
constexpr WordWalk WordWalkFor(Forms forms, std::size_t blockBytes, bool hasAvx2, bool canFindWordsAvx512) noexcept {
#if defined(__x86_64__)
    if (forms == Forms::kProcessor && blockBytes == 64 && hasAvx2 && canFindWordsAvx512) {
        return WordWalk::kAvx512;
    }
#else
    static_cast<void>(blockBytes);
    static_cast<void>(canFindWordsAvx512);
#endif
    return forms != Forms::kBuild && hasAvx2 ? WordWalk::kAvx2Masks : WordWalk::kBuildMasks;
}

// The pass over a working text from NormaliseInto, with kWorkingLead readable bytes before it and
// its kWorkingSlack bytes of zeroed room after it, in two steps. MeasureLayout writes the keywords
// in upper case in place (their length does not change), notes the breaks, and returns the exact
// length of the laid-out text, 64-bit and saturating so that a result that cannot exist is seen as
// too large instead of wrapping.
// WriteLayoutInBlock then lays the text out over itself: `block` holds the working text at
// block + kWorkingLead and has room for kWorkingLead + length + kWorkingSlack bytes. The text moves
// to the end of that room, and the `length` bytes that MeasureLayout gave are written from `block`
// on, ahead of what is still to be read, adding no NUL. It never writes past the room, and returns
// false when the layout does not come to exactly `length` bytes: the two steps disagree, and there
// is no result.
// Both steps walk the text in blocks of the build's form with what the processor offers
// (block_form.h); the forms In<Mask>, for std::uint32_t and std::uint64_t, walk it in blocks of
// either form with the instructions of `forms`, with the same result.
template <class Mask>
std::uint64_t MeasureLayoutIn(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes,
                              Forms forms = Forms::kProcessor) noexcept;
template <class Mask>
bool WriteLayoutInBlockIn(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                          std::uint64_t length, Forms forms = Forms::kProcessor) noexcept;

inline std::uint64_t MeasureLayout(char* text, std::size_t size, std::string_view leadingIndent,
                                   BreakNotes& notes) noexcept {
    return MeasureLayoutIn<BlockMask>(text, size, leadingIndent, notes);
}

inline bool WriteLayoutInBlock(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                               std::uint64_t length) noexcept {
    return WriteLayoutInBlockIn<BlockMask>(block, size, leadingIndent, notes, length);
}

// The exact length of FormatSql(text, leadingIndent), without making it.
std::uint64_t FormattedLength(std::string_view text, std::string_view leadingIndent);

// The formatted text as a string: every byte of `text` in order, with CR LF, `leadingIndent` and the
// current depth of TABs before each break keyword, and keywords in upper case, made as the plug-in
// makes it, over the text in one block. `noteCapacity` bounds the break notes in bytes, so that tests can make the
// second step walk from any break. Empty when the write step does not end at the measured length.
std::optional<std::string> FormatSql(std::string_view text, std::string_view leadingIndent,
                                     std::size_t noteCapacity = 1024);

// FormatSql in blocks of the form whose masks are of type Mask (std::uint32_t or std::uint64_t),
// with the instructions of `forms`.
template <class Mask>
std::optional<std::string> FormatSqlIn(std::string_view text, std::string_view leadingIndent,
                                       std::size_t noteCapacity = 1024, Forms forms = Forms::kProcessor);

}  // namespace tamrix::sqlformat
