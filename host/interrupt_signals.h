// The signals that interrupt tamrix and how they end it: SIGINT, SIGTERM and SIGHUP (on Windows
// the console's Ctrl-C, Ctrl-Break and closing), each ending the process with 128 + the signal's
// number, as a shell reports a process a signal ended. The handlers themselves are their users':
// the filter's removes a temporary file, the check's ends its children.
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace tamrix::host {

// The exit status of a process that an interrupt by `signal` ends.
constexpr int InterruptedStatus(int signal) noexcept {
    return 128 + signal;
}

#if defined(_WIN32)
// The C run-time's number of the signal a console event (CTRL_C_EVENT, ...) stands for.
int SignalOfConsoleEvent(unsigned long event);
#else
// SIGINT, SIGTERM and SIGHUP as a set, for masks.
sigset_t InterruptSignals();

// Sets `handler` for each of them, with all of them blocked while it runs. A signal that was
// ignored when tamrix started (nohup, a background job) stays ignored.
void HandleInterrupts(void (*handler)(int));
#endif

}  // namespace tamrix::host
