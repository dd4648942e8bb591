// Running another program to its end, its standard streams taken from files or from this process.
#pragma once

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

// How a child ended: its exit status, or the signal (POSIX) or exception code (Windows) that ended it.
struct ProcessEnd {
    bool crashed = false;
    unsigned long code = 0;

    bool Exited(unsigned long status) const { return !crashed && code == status; }
    std::string Describe() const;  // "exited with status 3", "crashed (signal 11)", ...
};

// Runs `program` with `arguments` (UTF-8, also on Windows) and waits for it; nothing, with the reason in `error`, when
// it cannot be started.
std::optional<ProcessEnd> RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const StandardStreams& streams, std::string& error);

}  // namespace tamrix::host
