// The leet conversion: every byte replaced by one of its look-alikes, chosen by VariantCounter.
#pragma once

#include <cstddef>

namespace tamrix::leet {

// One byte's look-alike; advances VariantCounter by one step.
char ConvertChar(char byte);

struct LeetKernel;

// Converts `count` bytes from `in` to `out` (which may be the same), advancing VariantCounter by
// exactly `count` steps in one claim. Byte i gets the counter value of the claim's i-th step. With
// `kernel` (kernels/kernel.h); ConvertText with the one the plug-in chooses.
void ConvertBytes(const char* in, char* out, std::size_t count, const LeetKernel& kernel);

// A new result block holding the conversion of the NUL-terminated text; its NUL is converted too,
// so the counter advances length + 1 steps. Null when the block cannot be allocated, in which case
// the counter does not move.
char* ConvertText(const char* text) noexcept;

}  // namespace tamrix::leet
