#include "interrupted_run.h"

#include <cstdlib>
#include <mutex>

#include "host/interrupt_signals.h"
#include "host/subprocess.h"
#include "run_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <thread>
#endif

namespace tamrix::host::check {
namespace {

[[noreturn]] void EndRun(int signal) {
    EndRunningChildren();
    RemoveRunFolder(true);
#if defined(_WIN32)
    // Not ExitProcess, which would run the program's destructors while its other threads, cut short,
    // may hold the locks they take.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(InterruptedStatus(signal)));
#endif
    std::_Exit(InterruptedStatus(signal));
}

#if defined(_WIN32)
// Runs on a thread of its own, where the work of ending may be done at leisure.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    EndRun(SignalOfConsoleEvent(event));
}

void Install() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
#else
// The handler only says which signal came; a thread of its own does the work, which a handler may
// not (removing folders, taking locks).
int pipeEnds[2] = {-1, -1};

void OnSignal(int signal) {
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &number, 1);
}

void EndOnSignalFromPipe() {
    unsigned char signal = 0;
    while (read(pipeEnds[0], &signal, 1) != 1) {
    }
    EndRun(signal);
}

void Install() {
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return;
    }
    std::thread(EndOnSignalFromPipe).detach();
    HandleInterrupts(OnSignal);
}
#endif

}  // namespace

void EndRunOnInterrupt() {
    static std::once_flag installed;
    std::call_once(installed, Install);
}

}  // namespace tamrix::host::check
