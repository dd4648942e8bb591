#include "call_clock.h"

#include <algorithm>

#if defined(__linux__)
#include <time.h>
#endif

namespace tamrix::host::check {
namespace {

// The process's processor time in seconds, or a negative value where it is not kept finely.
double ProcessorSeconds() {
#if defined(__linux__)
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0) {
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
#endif
    // Windows counts it in scheduler ticks of 10 to 16 ms, longer than a whole small call.
    return -1;
}

}  // namespace

CallClock::CallClock() : wall_(std::chrono::steady_clock::now()), processor_(ProcessorSeconds()) {}

double CallClock::Seconds() const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    if (processor_ < 0) {
        return wall;
    }
    return std::min(wall, ProcessorSeconds() - processor_);
}

}  // namespace tamrix::host::check
