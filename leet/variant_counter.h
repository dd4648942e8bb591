// The counter that picks look-alikes: one for the loaded library, shared by every call. Each step
// adds 7, modulo 2^32, except that a counter holding exactly 0 is seeded from the clock instead.
//
// Calls may overlap on any number of threads. Each call claims its whole run of steps with one
// compare-and-swap, so no step is ever lost and a call's values form one unbroken sequence.
#pragma once

#include <atomic>
#include <cstdint>

namespace tamrix::leet {

inline constexpr std::uint32_t kCounterStep = 7;

// 0 until the first byte is converted; constant-initialised, so loading the library runs nothing.
extern std::atomic<std::uint32_t> VariantCounter;

// Seconds since 1970-01-01 00:00:00 UTC as an unsigned 32-bit value: the low 32 bits of the C
// run-time's 64-bit time, so the clock goes on past 2038. Tests put a fixed clock here before
// converting anything.
using ClockFn = std::uint32_t (*)();
extern ClockFn Clock;
std::uint32_t ReadTime();

// The values a run of steps gives its bytes: `first` for the first step, then +7 each step, except
// that the step after one that gave 0 gives `seed`.
struct ClaimedRun {
    std::uint32_t first = 0;
    std::uint32_t seed = 0;
};

// Advances VariantCounter by `steps` (at least 1) in one atomic update and returns the run's values.
// The clock is read at most once a call, and only when the run needs a seed.
ClaimedRun ClaimSteps(std::uint64_t steps);

// How many steps from `value` until the counter gives exactly 0: the run's natural end.
constexpr std::uint32_t StepsToZero(std::uint32_t value) noexcept {
    constexpr std::uint32_t kInverseOfStep = 0xB6DB6DB7u;  // 7 * kInverseOfStep == 1 (mod 2^32)
    static_assert(kCounterStep * kInverseOfStep == 1u);
    return (0u - value) * kInverseOfStep;
}

}  // namespace tamrix::leet
