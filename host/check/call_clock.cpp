#include "call_clock.h"

#include <algorithm>
#include <cstdio>

#if defined(__linux__)
#include <time.h>
#endif

namespace tamrix::host::check {
namespace {

// The nanoseconds the calling thread has spent ready to run but not running, the second figure of
// /proc/thread-self/schedstat; negative where the system does not say.
std::int64_t NanosecondsWaitedForProcessor() {
#if defined(__linux__)
    if (std::FILE* stats = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0;
        long long waiting = -1;
        const int read = std::fscanf(stats, "%lld %lld", &running, &waiting);
        std::fclose(stats);
        return read == 2 ? waiting : -1;
    }
#endif
    return -1;
}

std::int64_t ProcessorNanoseconds() {
#if defined(__linux__)
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0) {
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
#endif
    return -1;
}

}  // namespace

// The wall clock's interval holds both readings of the wait, so every wait they count lies
// inside it.
CallClock::CallClock()
    : wall_(std::chrono::steady_clock::now()),
      waited_(NanosecondsWaitedForProcessor()),
      processor_(ProcessorNanoseconds()) {}

double CallClock::Seconds() const {
    const std::int64_t processor = processor_ < 0 ? -1 : ProcessorNanoseconds();
    const std::int64_t waited = waited_ < 0 ? -1 : NanosecondsWaitedForProcessor();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    if (waited < 0 || processor < 0) {
        return wall;
    }
    const double ownTime = wall - static_cast<double>(waited - waited_) * 1e-9;
    return std::max(ownTime, static_cast<double>(processor - processor_) * 1e-9);
}

}  // namespace tamrix::host::check
