#include "interrupted_run.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "host/subprocess.h"
#include "run_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>
#endif

namespace tamrix::host::check {
namespace {

constexpr int kSignalStatusBase = 128;

[[noreturn]] void EndRun(int signal) {
    EndRunningChildren();
    RemoveRunFolder(true);
#if defined(_WIN32)
    // Not ExitProcess, which would run the program's destructors while its other threads, cut short,
    // may hold the locks they take.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(kSignalStatusBase + signal));
#endif
    std::_Exit(kSignalStatusBase + signal);
}

#if defined(_WIN32)
// The C run-time's numbers for the signals the console events stand for.
int SignalFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return 2;
        case CTRL_BREAK_EVENT:
            return 21;
        default:
            return 1;  // the console closes, the user logs off, the system shuts down
    }
}

// Runs on a thread of its own, where the work of ending may be done at leisure.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    EndRun(SignalFor(event));
}

void Install() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
#else
constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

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
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}
#endif

}  // namespace

void EndRunOnInterrupt() {
    static std::once_flag installed;
    std::call_once(installed, Install);
}

}  // namespace tamrix::host::check
