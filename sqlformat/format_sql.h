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

namespace tamrix::sqlformat {

// Where the breaks of a text lie, noted by the first step of the pass for the second, so that the
// second copies the text between them instead of looking up every word again. Each note is the
// distance from the break before (from 0 for the first) and whether the word raises or lowers the
// depth, in one byte for a distance of 1 to 63 (most of them) and in 4 or 10 for the others
// (the note format in layout_pass.h). The notes stop when the next might not fit in `capacity` bytes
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
// is no result. Both steps are those of the kernel the plug-in chooses (kernels/kernel.h).
std::uint64_t MeasureLayout(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes) noexcept;
bool WriteLayoutInBlock(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                        std::uint64_t length) noexcept;

// The exact length of FormatSql(text, leadingIndent), without making it.
std::uint64_t FormattedLength(std::string_view text, std::string_view leadingIndent);

// The formatted text as a string: every byte of `text` in order, with CR LF, `leadingIndent` and the
// current depth of TABs before each break keyword, and keywords in upper case, made as the plug-in
// makes it (with the kernel it chooses), over the text in one block. `noteCapacity` bounds the
// break notes in bytes, so that tests can make the second step walk from any break. Empty when the write step does not
// end at the measured length.
std::optional<std::string> FormatSql(std::string_view text, std::string_view leadingIndent,
                                     std::size_t noteCapacity = 1024);

template <class Mask>
struct SqlKernel;

// FormatSql in blocks of the form whose masks are of type Mask (std::uint32_t or std::uint64_t),
// with `kernel` (kernels/kernel.h).
template <class Mask>
std::optional<std::string> FormatSqlWith(const SqlKernel<Mask>& kernel, std::string_view text,
                                         std::string_view leadingIndent, std::size_t noteCapacity = 1024);

}  // namespace tamrix::sqlformat
