#include "subprocess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "os_error.h"
#include "utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX names no header that must declare it
#endif

namespace tamrix::host {
namespace {

constexpr const char* kEnding = "the program is ending on an interrupt";

// The children being waited for, so that an interrupt can end them all: their job objects (null
// for one without) and processes on Windows, their process groups elsewhere.
#if defined(_WIN32)
struct Running {
    HANDLE job;
    HANDLE process;
    bool operator==(const Running& other) const { return process == other.process; }
};
#else
using Running = pid_t;
#endif
struct Children {
    std::mutex mutex;
    std::vector<Running> running;
    bool ending = false;
};
Children& children() {
    static Children all;
    return all;
}

void Forget(Running child) {
    const std::lock_guard<std::mutex> lock(children().mutex);
    auto& running = children().running;
    running.erase(std::remove(running.begin(), running.end(), child), running.end());
}

#if defined(_WIN32)
// Exception codes, unlike exit statuses, carry the NTSTATUS error severity in their top bits.
constexpr DWORD kErrorSeverity = 0xC0000000;

// Arguments are UTF-8 here, as tamrix holds its own command line; the child gets them in UTF-16.
std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the C run-time's parser reads it back: quoted when it holds blanks or quotes,
// backslashes doubled only where they precede a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        line += c;
        backslashes = 0;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A handle the child inherits: the named file, or this process's own stream when there is none.
HANDLE StreamFor(const std::filesystem::path& file, bool input, DWORD standard) {
    if (file.empty()) {
        return GetStdHandle(standard);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(file.c_str(), input ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE KillOnCloseJob() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr && !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Lets the suspended child run and waits for it, killing it (and its job) on expiry; the
// interrupt's list forgets it before its handles close.
ProcessEnd WaitAndEnd(const PROCESS_INFORMATION& process, HANDLE job, std::chrono::milliseconds limit,
                      const Running& running) {
    ResumeThread(process.hThread);
    const DWORD wait = limit.count() > 0 ? static_cast<DWORD>(limit.count()) : INFINITE;
    ProcessEnd end{};
    end.limit = limit;
    if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
        end.timedOut = true;
        if (job == nullptr || !TerminateJobObject(job, 1)) {
            TerminateProcess(process.hProcess, 1);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    Forget(running);
    if (job != nullptr) {
        CloseHandle(job);  // and with it whatever the child left running
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.code = code;
    end.crashed = !end.timedOut && (code & kErrorSeverity) == kErrorSeverity;
    return end;
}
#else
// Waits for `child` without blocking past `deadline`; nothing when the deadline passed first.
std::optional<int> WaitUntil(pid_t child, std::optional<std::chrono::steady_clock::time_point> deadline) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, deadline ? WNOHANG : 0);
        if (ended == child) {
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            return 0;  // nothing left to wait for
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            return std::nullopt;
        }
        if (deadline) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(10000));
        }
    }
}
#endif

}  // namespace

#if defined(_WIN32)
std::optional<ProcessEnd> RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const StandardStreams& streams, std::string& error,
                                     std::chrono::milliseconds limit) {
    std::wstring line;
    AppendQuoted(line, program.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, Widen(argument));
    }

    // Handles made inheritable here must reach this child only: one child is created at a time. And
    // it is created, put in its job and listed at once, so that an interrupt either meets it in the
    // list or stops it from being made.
    std::unique_lock<std::mutex> lock(children().mutex);
    const std::filesystem::path* files[] = {&streams.in, &streams.out, &streams.err};
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE handles[3] = {};
    for (int i = 0; i < 3; ++i) {
        handles[i] = StreamFor(*files[i], i == 0, standard[i]);
        if (handles[i] == INVALID_HANDLE_VALUE) {
            error = "cannot open " + Utf8Name(*files[i]) + ": " + LastOsError();
        }
    }

    if (children().ending) {
        error = kEnding;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION process{};
    const bool started = error.empty() && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                                         CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    if (!started && error.empty()) {
        error = "cannot run " + Utf8Name(program) + ": " + LastOsError();
    }
    for (int i = 0; i < 3; ++i) {
        if (!files[i]->empty() && handles[i] != INVALID_HANDLE_VALUE) {
            CloseHandle(handles[i]);
        }
    }
    if (!started) {
        return std::nullopt;
    }

    // Everything the child starts joins its job, and closing the job's last handle kills them all.
    HANDLE job = KillOnCloseJob();
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    const Running running{job, process.hProcess};
    children().running.push_back(running);
    lock.unlock();
    return WaitAndEnd(process, job, limit, running);
}

void EndRunningChildren() {
    const std::lock_guard<std::mutex> lock(children().mutex);
    children().ending = true;
    for (const Running& running : children().running) {
        // A job ends with everything in it; a process alone, without one.
        if (running.job == nullptr || !TerminateJobObject(running.job, 1)) {
            TerminateProcess(running.process, 1);
        }
    }
    // Ended, with their files closed, so that their folders can go.
    for (const Running& running : children().running) {
        WaitForSingleObject(running.process, 5000);
    }
}
#else
std::optional<ProcessEnd> RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const StandardStreams& streams, std::string& error,
                                     std::chrono::milliseconds limit) {
    std::vector<std::string> words{Utf8Name(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.in.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
    }
    if (!streams.out.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!streams.err.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // The child leads a process group of its own, so that a kill reaches whatever it starts too, and
    // starts with no signal blocked, whatever the thread that starts it blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    pid_t child = 0;
    int failed = 0;
    {
        // Started and listed at once, so that an interrupt either meets it in the list or stops it.
        const std::lock_guard<std::mutex> lock(children().mutex);
        failed = children().ending ? ECANCELED
                                   : posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        if (failed == 0) {
            children().running.push_back(child);
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = failed == ECANCELED ? kEnding : "cannot run " + Utf8Name(program) + ": " + std::strerror(failed);
        return std::nullopt;
    }

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limit.count() > 0) {
        deadline = std::chrono::steady_clock::now() + limit;
    }
    ProcessEnd end{};
    end.limit = limit;
    std::optional<int> status = WaitUntil(child, deadline);
    if (!status) {
        end.timedOut = true;
        kill(-child, SIGKILL);
        status = WaitUntil(child, std::nullopt);
    }
    if (limit.count() > 0) {
        kill(-child, SIGKILL);  // whatever the child started and left behind
    }
    Forget(child);
    if (WIFSIGNALED(*status) && !end.timedOut) {
        end.crashed = true;
        end.code = static_cast<unsigned long>(WTERMSIG(*status));
    } else if (WIFEXITED(*status)) {
        end.code = static_cast<unsigned long>(WEXITSTATUS(*status));
    }
    return end;
}

void EndRunningChildren() {
    const std::lock_guard<std::mutex> lock(children().mutex);
    children().ending = true;
    for (const pid_t child : children().running) {
        kill(-child, SIGKILL);
    }
}
#endif

unsigned long ThisProcessId() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace tamrix::host
