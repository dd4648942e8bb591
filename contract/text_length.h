// The length of a NUL-terminated text, as both plug-ins take it before anything else.
#pragma once

#include <cstddef>

namespace tamrix::contract {

// strlen, 64 bytes a round with SSE2 where the compiler targets it. The 32-bit Windows run-time's
// own strlen goes a byte at a time (16 ms for 50 MB under Wine, against 2 ms here), which was a
// quarter of a leet call. Reads only whole aligned 16-byte blocks that hold a byte of the text, so
// it never touches a page past the one holding the NUL. Any thread.
std::size_t TextLength(const char* text) noexcept;

}  // namespace tamrix::contract
