#include "interrupt_cleanup.h"

#include "host/interrupt_signals.h"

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

#if defined(_WIN32)
SRWLOCK lock = SRWLOCK_INIT;
std::wstring pending;  // guarded by `lock`

// Runs on a thread of its own; the lock keeps it from cutting into a rename.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    AcquireSRWLockExclusive(&lock);
    if (!pending.empty()) {
        // The file is still open for writing; it was opened to allow this, and goes with the handle.
        DeleteFileW(pending.c_str());
    }
    ExitProcess(static_cast<UINT>(host::InterruptedStatus(host::SignalOfConsoleEvent(event))));
}
#else
// Written only while the signals are blocked, read only by the handler.
char pending[4096];

void OnSignal(int signal) {
    if (pending[0] != '\0') {
        ::unlink(pending);
    }
    ::_exit(host::InterruptedStatus(signal));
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
    host::HandleInterrupts(OnSignal);
}

InterruptHold::InterruptHold() {
    const sigset_t set = host::InterruptSignals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

InterruptHold::~InterruptHold() {
    const sigset_t set = host::InterruptSignals();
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
