#include "convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "contract/result_buffer.h"
#include "look_alikes.h"
#include "variant_counter.h"
#include "variant_table.h"

namespace tamrix::leet {
namespace {

// A period of bytes: byte j takes its variant from row j, at an offset fixed at compile time.
void ConvertPeriod(const char* in, char* out, const char* rows) {
#pragma GCC unroll 60
    for (std::size_t j = 0; j < kVariantPeriod; ++j) {
        out[j] = rows[j * sizeof(VariantRow) + static_cast<unsigned char>(in[j])];
    }
}

// Bytes whose counter values run value, value + 7, ... with no 32-bit wrap inside a chunk. The
// variants repeat every 60 bytes, so each chunk is converted a period at a time from the rows of
// StepRows that its first value picks, and nothing is divided per byte.
void ConvertProgression(const char* in, char* out, std::size_t count, std::uint32_t value) {
    while (count > 0) {
        const std::uint64_t untilWrap = (std::uint64_t{0xFFFFFFFFu} - value) / kCounterStep + 1;
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, untilWrap));
        const char* rows = StepRows[StepRowOf(value % kVariantPeriod)].data();
        std::size_t i = 0;
        for (; chunk - i >= kVariantPeriod; i += kVariantPeriod) {
            ConvertPeriod(in + i, out + i, rows);
        }
        for (std::size_t j = 0; i < chunk; ++i, ++j) {
            out[i] = rows[j * sizeof(VariantRow) + static_cast<unsigned char>(in[i])];
        }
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

void ConvertBytes(const char* in, char* out, std::size_t count) {
    if (count == 0) {
        return;
    }
    const ClaimedRun run = ClaimSteps(count);
    // The run ends each time the counter gives 0; the step after that starts again from the seed.
    for (std::uint32_t value = run.first; count > 0; value = run.seed) {
        const auto segment =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t{StepsToZero(value)} + 1));
        ConvertProgression(in, out, segment, value);
        in += segment;
        out += segment;
        count -= segment;
    }
}

char* ConvertText(const char* text) noexcept {
    const std::size_t length = std::strlen(text);
    char* result = contract::NewResultBuffer(length);
    if (result != nullptr) {
        ConvertBytes(text, result, length + 1);
    }
    return result;
}

}  // namespace tamrix::leet
