#include "run_folder.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/subprocess.h"
#include "interrupted_run.h"

namespace tamrix::host::check {
namespace fs = std::filesystem;
namespace {

std::mutex mutex;  // guards the folder and its end
fs::path folder;
bool ended = false;  // removed with all it held: nothing more is kept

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

// std::filesystem::remove_all stops at the first entry that cannot go, and MinGW's was seen to spin
// for good on a folder whose files were still open.
bool RemoveTree(const fs::path& dir) {
    std::error_code failed;
    std::vector<fs::path> entries;
    for (fs::directory_iterator entry(dir, failed), end; !failed && entry != end; entry.increment(failed)) {
        entries.push_back(entry->path());
    }
    for (const fs::path& entry : entries) {
        if (fs::is_directory(fs::symlink_status(entry, failed))) {
            RemoveTree(entry);
        } else {
            fs::remove(entry, failed);
        }
    }
    fs::remove(dir, failed);
    return !fs::exists(fs::symlink_status(dir, failed));
}

fs::path RunFolder(std::string& error) {
    static RemovedAtExit removal;
    EndRunOnInterrupt();
    const std::lock_guard<std::mutex> lock(mutex);
    if (!folder.empty() || ended) {
        return folder;
    }
    std::error_code failed;
    const fs::path temporary = fs::temp_directory_path(failed);
    // The clock tells runs of one process id apart, as a reused id would otherwise meet an old folder.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (unsigned attempt = 0; attempt < 100 && !failed; ++attempt) {
        const fs::path made = temporary / ("tamrix-check-" + std::to_string(host::ThisProcessId()) + "-" +
                                           std::to_string(static_cast<unsigned long long>(now) % 1000000007u) + "-" +
                                           std::to_string(attempt));
        if (fs::create_directory(made, failed)) {
#if !defined(_WIN32)
            // The texts kept in it are the user's, as mkdtemp's folders are.
            fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, failed);
#endif
            folder = made;
            return folder;
        }
    }
    error = failed ? failed.message() : "every name is taken";
    return {};
}

fs::path KeepInRunFolder(const fs::path& file, const fs::path& name) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (folder.empty()) {
        return {};
    }
    std::error_code failed;
    const fs::path kept = folder / name;
    fs::rename(file, kept, failed);
    return failed ? fs::path() : kept;
}

void RemoveRunFolder(bool everything) {
    const std::lock_guard<std::mutex> lock(mutex);
    ended = ended || everything;
    if (folder.empty()) {
        return;
    }
    std::error_code ignored;
    if (everything) {
        // The children, just ended, may hold their files open for a moment yet.
        for (int tries = 0; tries < 25 && !RemoveTree(folder); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        folder.clear();
        return;
    }
    RemoveEmptyFolders(folder);
    if (!fs::exists(folder, ignored)) {
        folder.clear();
    }
}

}  // namespace tamrix::host::check
