#include "convert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "contract/result_buffer.h"
#include "contract/text_length.h"
#include "kernels/kernel.h"
#include "look_alikes.h"
#include "variant_counter.h"
#include "variant_table.h"

namespace tamrix::leet {
namespace {

// Output bytes gathered into one store. A byte store for each byte, beside its two loads (the text
// and the table), is more memory operations than the core issues per cycle.
constexpr std::size_t kWordBytes = 4;
static_assert(kVariantPeriod % kWordBytes == 0);

// The variant of byte j + b, for row j + b of `rows`, in its place within the word at j.
std::uint32_t VariantOf(const char* in, std::size_t j, std::size_t b, const char* rows) {
    constexpr bool kLittle = std::endian::native == std::endian::little;
    const unsigned shift = 8 * static_cast<unsigned>(kLittle ? b : kWordBytes - 1 - b);
    const auto byte = static_cast<unsigned char>(in[j + b]);
    return std::uint32_t{static_cast<unsigned char>(rows[(j + b) * sizeof(VariantRow) + byte])} << shift;
}

// A period of bytes: byte j takes its variant from row j, at an offset fixed at compile time. The
// text's bytes are loaded one by one: taking them a word at a time and shifting them out measured
// slower. The word's bytes are all read before it is stored, so `in` may be `out`.
void ConvertPeriod(const char* in, char* out, const char* rows) {
#pragma GCC unroll 15
    for (std::size_t j = 0; j < kVariantPeriod; j += kWordBytes) {
        const std::uint32_t variants = VariantOf(in, j, 0, rows) | VariantOf(in, j, 1, rows) |
                                       VariantOf(in, j, 2, rows) | VariantOf(in, j, 3, rows);
        std::memcpy(out + j, &variants, kWordBytes);
    }
}

// Bytes whose counter values run value, value + 7, ... with no 32-bit wrap among them, a period
// at a time from the rows of StepRows that the first value picks, with nothing divided per byte.
void ConvertPeriods(const char* in, char* out, std::size_t count, std::uint32_t value) {
    const char* rows = StepRows[StepRowOf(value % kVariantPeriod)].data();
    std::size_t i = 0;
    for (; count - i >= kVariantPeriod; i += kVariantPeriod) {
        ConvertPeriod(in + i, out + i, rows);
    }
    for (std::size_t j = 0; i < count; ++i, ++j) {
        out[i] = rows[j * sizeof(VariantRow) + static_cast<unsigned char>(in[i])];
    }
}

// Bytes whose counter values run value, value + 7, ..., in chunks with no 32-bit wrap inside: the
// variants repeat every 60 bytes only within one.
void ConvertProgression(const char* in, char* out, std::size_t count, std::uint32_t value, const LeetKernel& kernel) {
    while (count > 0) {
        const std::uint64_t untilWrap = (std::uint64_t{0xFFFFFFFFu} - value) / kCounterStep + 1;
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, untilWrap));
        const std::size_t blocks = kernel.convertBlocks(in, out, chunk, value % kVariantPeriod);
        ConvertPeriods(in + blocks, out + blocks, chunk - blocks,
                       value + static_cast<std::uint32_t>(blocks * kCounterStep));
        value += static_cast<std::uint32_t>(chunk * kCounterStep);
        in += chunk;
        out += chunk;
        count -= chunk;
    }
}

}  // namespace

char ConvertChar(char byte) {
    return PickVariant(byte, ClaimSteps(1).first);
}

void ConvertBytes(const char* in, char* out, std::size_t count, const LeetKernel& kernel) {
    if (count == 0) {
        return;
    }
    const ClaimedRun run = ClaimSteps(count);
    // The run ends each time the counter gives 0; the step after that starts again from the seed.
    for (std::uint32_t value = run.first; count > 0; value = run.seed) {
        const auto segment =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t{StepsToZero(value)} + 1));
        ConvertProgression(in, out, segment, value, kernel);
        in += segment;
        out += segment;
        count -= segment;
    }
}

char* ConvertText(const char* text) noexcept {
    const std::size_t length = contract::TextLength(text);
    char* result = contract::NewResultBuffer(length);
    if (result != nullptr) {
        ConvertBytes(text, result, length + 1, ChosenLeetKernel());
    }
    return result;
}

}  // namespace tamrix::leet
