#include "run_folder.h"

#include <chrono>
#include <mutex>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamrix::host::check {
namespace fs = std::filesystem;
namespace {

unsigned long ProcessId() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::mutex mutex;  // guards the folder
fs::path folder;

// Removes the folder when the program ends normally; an interruption removes it itself.
struct RemovedAtExit {
    RemovedAtExit() = default;
    RemovedAtExit(const RemovedAtExit&) = delete;
    RemovedAtExit& operator=(const RemovedAtExit&) = delete;
    ~RemovedAtExit() { RemoveRunFolder(); }
};

// Empty folders inside `dir`, deepest first, and then `dir` itself when that leaves it empty.
void RemoveEmptyFolders(const fs::path& dir) {
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(dir, failed)) {
        if (entry.is_directory(failed)) {
            RemoveEmptyFolders(entry.path());
        }
    }
    fs::remove(dir, failed);  // fails, and so keeps it, unless it is empty
}

}  // namespace

fs::path RunFolder(std::string& error) {
    static RemovedAtExit removal;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!folder.empty()) {
        return folder;
    }
    std::error_code failed;
    const fs::path temporary = fs::temp_directory_path(failed);
    // The clock tells runs of one process id apart, as a reused id would otherwise meet an old folder.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (unsigned attempt = 0; attempt < 100 && !failed; ++attempt) {
        const fs::path made = temporary / ("tamrix-check-" + std::to_string(ProcessId()) + "-" +
                                           std::to_string(static_cast<unsigned long long>(now) % 1000000007u) + "-" +
                                           std::to_string(attempt));
        if (fs::create_directory(made, failed)) {
            folder = made;
            return folder;
        }
    }
    error = failed ? failed.message() : "every name is taken";
    return {};
}

void RemoveRunFolder(bool everything) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    if (everything) {
        fs::remove_all(folder, ignored);
    } else {
        RemoveEmptyFolders(folder);
    }
    if (!fs::exists(folder, ignored)) {
        folder.clear();
    }
}

}  // namespace tamrix::host::check
