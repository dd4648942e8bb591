// Second stage of the SQL formatter: the normalised text laid out with line breaks, indentation and
// upper-case keywords. The result's length is known before it is written, so the plug-in allocates
// its result block once, at its exact size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamrix::sql {

// The exact length of FormatSql(text, leadingIndent), without making it. 64-bit and saturating, so
// that a result that cannot exist is seen as too large instead of wrapping.
std::uint64_t FormattedLength(std::string_view text, std::string_view leadingIndent) noexcept;

// Writes the formatted text to `out`, which holds at least FormattedLength bytes; no NUL is added.
void WriteFormatted(std::string_view text, std::string_view leadingIndent, char* out) noexcept;

// The formatted text as a string: every byte of `text` in order, with CR LF, `leadingIndent` and the
// current depth of TABs before each break keyword, and keywords in upper case.
std::string FormatSql(std::string_view text, std::string_view leadingIndent);

}  // namespace tamrix::sql
