// Finding a NUL byte in a text, at memory speed on every platform.
#pragma once

#include <cstddef>

namespace tamrix::cli {

// The offset of the first NUL among the `size` bytes at `bytes`, or `size` when there is none.
std::size_t FirstNul(const char* bytes, std::size_t size);

}  // namespace tamrix::cli
