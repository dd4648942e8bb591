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

// Bytes whose counter values run value, value + 7, ... with no 32-bit wrap inside a chunk, so the
// phase mod 60 can be stepped instead of divided out per byte.
void ConvertProgression(const char* in, char* out, std::size_t count, std::uint32_t value) {
    while (count > 0) {
        const std::uint64_t untilWrap = (std::uint64_t{0xFFFFFFFFu} - value) / kCounterStep + 1;
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, untilWrap));
        unsigned phase = value % kVariantPeriod;
        for (std::size_t i = 0; i < chunk; ++i) {
            out[i] = VariantTable[phase][static_cast<unsigned char>(in[i])];
            phase += kCounterStep;
            phase = phase >= kVariantPeriod ? phase - kVariantPeriod : phase;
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
    char* result = NewResultBuffer(length);
    if (result != nullptr) {
        ConvertBytes(text, result, length + 1);
    }
    return result;
}

}  // namespace tamrix::leet
