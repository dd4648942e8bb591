// Running another program to its end, its standard streams taken from files or from this process,
// optionally under a time limit that kills it and everything it started.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamrix::host {

// Files for the child's standard streams; an empty path shares this process's own stream.
struct StandardStreams {
    std::filesystem::path in;
    std::filesystem::path out;
    std::filesystem::path err;
};

// How a child ended: its exit status, the signal (POSIX) or exception code (Windows) that ended it,
// or the time limit, on which it was killed.
struct ProcessEnd {
    bool crashed = false;
    bool timedOut = false;
    unsigned long code = 0;
    std::chrono::milliseconds limit{0};  // the limit it ran under; zero for none

    bool Exited(unsigned long status) const { return !crashed && !timedOut && code == status; }
    // "exited with status 3", "crashed: SIGSEGV (signal 11)", "crashed: Windows exception
    // 0xC0000005 (access violation)", "timed out after 10 s".
    std::string Describe() const;
};

// "Windows exception 0xC0000005 (access violation)": an NTSTATUS exception code, by name when known.
std::string WindowsExceptionText(unsigned long code);

// Runs `program` with `arguments` (UTF-8, also on Windows) and waits for it, at most `limit` when
// that is not zero: on expiry the child and every process it started are killed. Nothing, with the
// reason in `error`, when it cannot be started. On POSIX the child leads a process group of its
// own and starts with no signal blocked.
std::optional<ProcessEnd> RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const StandardStreams& streams, std::string& error,
                                     std::chrono::milliseconds limit = std::chrono::milliseconds{0});

// This process's id, as its children see their parent's.
unsigned long ThisProcessId();

// Kills every child that a RunProcess call of this process is waiting for, with all it started,
// and makes every later call fail at once: for a program that ends on an interrupt. Thread-safe.
void EndRunningChildren();

}  // namespace tamrix::host
