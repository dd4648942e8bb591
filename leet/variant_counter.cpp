#include "variant_counter.h"

#include <ctime>
#include <optional>

namespace tamrix::leet {

std::atomic<std::uint32_t> VariantCounter{0};

std::uint32_t ReadTime() {
#if defined(_WIN32)
    // msvcrt's `time` counts in 32 bits on 32-bit Windows and gives -1 from 2038-01-19 on.
    return static_cast<std::uint32_t>(_time64(nullptr));
#else
    return static_cast<std::uint32_t>(std::time(nullptr));
#endif
}

ClockFn Clock = &ReadTime;

namespace {

// The counter's value after the last of `steps` steps of a run; every value of the run is fixed by
// `first` and `seed`, so this needs no walk over the bytes.
std::uint32_t LastValue(const ClaimedRun& run, std::uint64_t steps) {
    const std::uint64_t firstSegment = std::uint64_t{StepsToZero(run.first)} + 1;
    if (steps <= firstSegment) {
        return run.first + kCounterStep * static_cast<std::uint32_t>(steps - 1);
    }
    // After each 0 the counter starts again from the seed, so the rest of the run repeats.
    const std::uint64_t seedSegment = std::uint64_t{StepsToZero(run.seed)} + 1;
    const std::uint64_t into = (steps - firstSegment - 1) % seedSegment;
    return run.seed + kCounterStep * static_cast<std::uint32_t>(into);
}

}  // namespace

ClaimedRun ClaimSteps(std::uint64_t steps) {
    std::optional<std::uint32_t> seed;
    auto seedValue = [&] {
        if (!seed) {
            seed = Clock();
        }
        return *seed;
    };
    std::uint32_t old = VariantCounter.load(std::memory_order_relaxed);
    for (;;) {
        ClaimedRun run;
        run.first = old == 0 ? seedValue() : old + kCounterStep;
        const bool reachesZero = steps > std::uint64_t{StepsToZero(run.first)} + 1;
        run.seed = reachesZero ? seedValue() : 0;
        if (VariantCounter.compare_exchange_weak(old, LastValue(run, steps), std::memory_order_relaxed)) {
            return run;
        }
    }
}

}  // namespace tamrix::leet
