/*
 * Gathers the signals that interrupt the process into one list, from which both the mask and the
 * handler setup are built; on Windows it maps console events to signal numbers instead.
 */
#include "interrupt_signals.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <array>
#endif

namespace tamrix::host {

#if defined(_WIN32)
int SignalOfConsoleEvent(unsigned long event) {
    constexpr int kSigInt = 2;
    // InterruptedStatus makes 128 + 21 = 149 of this one.
    constexpr int kSigBreak = 21;
    constexpr int kSigHup = 1;
    switch (event) {
        case CTRL_C_EVENT:
            return kSigInt;
        case CTRL_BREAK_EVENT:
            return kSigBreak;
        default:
            return kSigHup;  // the console closes, the user logs off, the system shuts down
    }
}
#else
namespace {
constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};
}  // namespace

sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

void HandleInterrupts(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = InterruptSignals();
    for (const int signal : kSignals) {
        struct sigaction previous {};
        // The null action above only reads the current setting, so an ignored signal is recognised
        // before anything is replaced.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}
#endif

}  // namespace tamrix::host
