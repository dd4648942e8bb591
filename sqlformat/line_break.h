// What the formatting pass writes before a break keyword, in one place: the line break, the leading
// indentation and one TAB for each step of depth. Measuring a result and writing it both go
// through these, so a change here changes both together.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamrix::sqlformat {

inline constexpr std::string_view kLineBreak = "\r\n";
inline constexpr char kDepthByte = '\t';

// The bytes a break adds at `depth`, with `indentSize` bytes of leading indentation.
constexpr std::uint64_t BreakLength(std::size_t indentSize, std::size_t depth) noexcept {
    return kLineBreak.size() + std::uint64_t{indentSize} + std::uint64_t{depth};
}

// Writes the BreakLength(indent.size(), depth) bytes of a break at `out`; returns their end.
inline char* WriteBreak(char* out, std::string_view indent, std::size_t depth) noexcept {
    out = std::copy(kLineBreak.begin(), kLineBreak.end(), out);
    out = std::copy(indent.begin(), indent.end(), out);
    return std::fill_n(out, depth, kDepthByte);
}

// A break without leading indentation at each depth up to kMostStoredDepth as the last bytes of
// kStoredBreakBytes, for a writer that stores them at once where the bytes before the break are its
// own to write again.
inline constexpr std::size_t kStoredBreakBytes = 16;
inline constexpr std::size_t kMostStoredDepth = kStoredBreakBytes - kLineBreak.size();

inline constexpr auto kStoredBreaks = [] {
    std::array<std::array<char, kStoredBreakBytes>, kMostStoredDepth + 1> breaks{};
    for (std::size_t depth = 0; depth <= kMostStoredDepth; ++depth) {
        std::array<char, kStoredBreakBytes>& stored = breaks[depth];
        stored.fill(kDepthByte);
        const std::size_t first = kStoredBreakBytes - kLineBreak.size() - depth;
        std::copy(kLineBreak.begin(), kLineBreak.end(), stored.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return breaks;
}();

}  // namespace tamrix::sqlformat
