// The time a stretch of work took the process, for comparing the costs of calls. Another process
// that takes the processor away in the middle of a call makes it longer on the wall clock but not
// on the processor.
#pragma once

#include <chrono>

namespace tamrix::host::check {

// Started at construction. Seconds() is the wall-clock time since then, or, where the system keeps
// the process's processor time to the nanosecond (Linux), that time if it is less. Processor time
// that runs ahead of the wall clock is work done on other threads at the same time, and the wall
// clock is what the caller waited.
class CallClock {
public:
    CallClock();
    double Seconds() const;

private:
    std::chrono::steady_clock::time_point wall_;
    double processor_;
};

}  // namespace tamrix::host::check
