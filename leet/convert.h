// The leet conversion: every byte replaced by one of its look-alikes, chosen by VariantCounter.
#pragma once

#include <cstddef>

namespace tamrix::leet {

// One byte's look-alike; advances VariantCounter by one step.
char ConvertChar(char byte);

// The instructions the conversion takes beyond the build's baseline: none, or the byte permutes
// of AVX-512 where the processor has them (contract/cpu_features.h). The plug-in takes the
// processor's; the tests take both, so that each form is checked on any machine that has it.
enum class Forms { kBuild, kProcessor };

// Converts `count` bytes from `in` to `out` (which may be the same), advancing VariantCounter by
// exactly `count` steps in one claim. Byte i gets the counter value of the claim's i-th step.
void ConvertBytes(const char* in, char* out, std::size_t count, Forms forms = Forms::kProcessor);

// A new result block holding the conversion of the NUL-terminated text; its NUL is converted too,
// so the counter advances length + 1 steps. Null when the block cannot be allocated, in which case
// the counter does not move.
char* ConvertText(const char* text) noexcept;

}  // namespace tamrix::leet
