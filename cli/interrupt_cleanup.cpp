#include "interrupt_cleanup.h"

#include <array>

#if defined(_WIN32)
#include <windows.h>

#include <string>
#else
#include <signal.h>
#include <unistd.h>

#include <cstring>
#endif

namespace tamrix::cli {
namespace {

constexpr int kSignalStatusBase = 128;

#if defined(_WIN32)
// The C run-time's numbers for the signals the console events stand for.
constexpr int kSigInt = 2;
constexpr int kSigBreak = 21;
constexpr int kSigHup = 1;

SRWLOCK lock = SRWLOCK_INIT;
std::wstring pending;  // guarded by `lock`

int SignalFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return kSigInt;
        case CTRL_BREAK_EVENT:
            return kSigBreak;
        default:
            return kSigHup;  // the console closes, the user logs off, the system shuts down
    }
}

// Runs on a thread of its own; the lock keeps it from cutting into a rename.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    AcquireSRWLockExclusive(&lock);
    if (!pending.empty()) {
        // The file is still open for writing; it was opened to allow this, and goes with the handle.
        DeleteFileW(pending.c_str());
    }
    ExitProcess(static_cast<UINT>(kSignalStatusBase + SignalFor(event)));
}
#else
constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

// Written only while the signals are blocked, read only by the handler.
char pending[4096];

void OnSignal(int signal) {
    if (pending[0] != '\0') {
        ::unlink(pending);
    }
    ::_exit(kSignalStatusBase + signal);
}

sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) {
        sigaddset(&set, signal);
    }
    return set;
}
#endif

}  // namespace

#if defined(_WIN32)
void CleanUpOnInterrupt() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptHold::InterruptHold() {
    AcquireSRWLockExclusive(&lock);
}

InterruptHold::~InterruptHold() {
    ReleaseSRWLockExclusive(&lock);
}

void RemoveOnInterrupt(const std::filesystem::path& temporary) {
    pending = temporary.wstring();
}
#else
void CleanUpOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = Signals();
    for (const int signal : kSignals) {
        // A signal ignored when tamrix started (nohup, a background job) stays ignored.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

InterruptHold::InterruptHold() {
    const sigset_t set = Signals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

InterruptHold::~InterruptHold() {
    const sigset_t set = Signals();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void RemoveOnInterrupt(const std::filesystem::path& temporary) {
    const std::string& name = temporary.native();
    // A name too long for the buffer is one no file system gives; such a file is left, not cut.
    if (name.size() < sizeof pending) {
        std::memcpy(pending, name.c_str(), name.size() + 1);
    } else {
        pending[0] = '\0';
    }
}
#endif

}  // namespace tamrix::cli
