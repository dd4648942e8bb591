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

// A wall-clock reading and the thread's wait for a processor up to it.
struct Moment {
    std::chrono::steady_clock::time_point wall;
    std::int64_t waited;
};

constexpr int kMomentTries = 8;

// The wait is read on both sides of the wall clock until the two agree: then no wait ended between
// them, and the wait read is the wait up to the wall-clock reading. A reading of the wait takes
// microseconds, and the thread can lose the processor inside it; a single reading on one side would
// leave such a wait in the wall-clock interval but out of the wait subtracted, and count the
// others' turn as the work's own. While the two keep disagreeing, the start of a timing keeps the
// later reading and its end the earlier, so that a wait that cannot be placed counts as the work's
// own rather than leave out time of the work.
Moment Now(bool keepLater) {
    std::int64_t before = NanosecondsWaitedForProcessor();
    for (int tries = 1;; ++tries) {
        const auto wall = std::chrono::steady_clock::now();
        const std::int64_t after = before < 0 ? before : NanosecondsWaitedForProcessor();
        if (after == before || tries == kMomentTries) {
            return {wall, keepLater ? after : before};
        }
        before = after;
    }
}

}  // namespace

// The process's processor time is read inside the wall clock's interval, so it never counts work
// from outside it.
CallClock::CallClock() {
    const Moment start = Now(true);
    wall_ = start.wall;
    waited_ = start.waited;
    processor_ = ProcessorNanoseconds();
}

double CallClock::Seconds() const {
    const std::int64_t processor = processor_ < 0 ? -1 : ProcessorNanoseconds();
    const Moment end = waited_ < 0 ? Moment{std::chrono::steady_clock::now(), -1} : Now(false);
    const double wall = std::chrono::duration<double>(end.wall - wall_).count();
    if (end.waited < 0 || processor < 0) {
        return wall;
    }
    const double ownTime = wall - static_cast<double>(end.waited - waited_) * 1e-9;
    return std::max(ownTime, static_cast<double>(processor - processor_) * 1e-9);
}

}  // namespace tamrix::host::check
