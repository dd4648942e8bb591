// The time a stretch of work took, for comparing the costs of calls. Another process that takes
// the processor away in the middle of a call makes it longer on the wall clock; that time is left
// out where the system says how long the thread waited for a processor.
#pragma once

#include <chrono>
#include <cstdint>

namespace tamrix::host::check {

// Started at construction, on the thread that does the work. Seconds() is the wall-clock time
// since then, less, on Linux, the time the thread spent ready to run while others had the
// processors; but never less than the processor time of the whole process in that while, which
// the work's own threads may have taken from it. What the work waits for itself, a sleep, a lock,
// a disk or another thread, counts.
class CallClock {
public:
    CallClock();
    double Seconds() const;

private:
    std::chrono::steady_clock::time_point wall_;
    std::int64_t waited_;     // nanoseconds the thread had waited for a processor; negative if unknown
    std::int64_t processor_;  // nanoseconds of the process's processor time; negative if unknown
};

}  // namespace tamrix::host::check
