// Result blocks as both plug-ins hand them to the host: plain malloc blocks of the library's own
// run-time, exactly length + 1 bytes, the last one NUL.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin_contract.h"

namespace tamrix::contract {

// The longest result a plug-in makes, on every platform: with its NUL it is the largest object a
// 32-bit process can hold (2^31 - 1 bytes). The host is such a process, so a longer result could
// never reach it, and on a 64-bit build the same limit keeps a text whose result runs to many GB
// from being written for minutes into memory that the system may not really have.
inline constexpr std::uint64_t kLongestResult = TAMRIX_LONGEST_RESULT;

// A block for `length` output bytes plus the NUL, already terminated; null when `length` is over
// kLongestResult or the heap refuses. The length is 64-bit so that a size computed on a 32-bit
// build is checked here rather than wrapped by the caller.
char* NewResultBuffer(std::uint64_t length) noexcept;

// A new result block holding a copy of `text`; null when it cannot be allocated.
char* CopyToResultBuffer(std::string_view text) noexcept;

// Gives a block from NewResultBuffer back to the heap; null is ignored.
void ReleaseResultBuffer(char* block) noexcept;

}  // namespace tamrix::contract
