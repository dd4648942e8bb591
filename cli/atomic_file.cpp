#include "atomic_file.h"

#include <system_error>

#include "host/os_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamrix::cli {
namespace {

// The file a path stands for, symbolic links followed; the path itself when it cannot be resolved.
std::filesystem::path ResolvedFile(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(file, error);
    return error ? file : resolved;
}

#if defined(_WIN32)
// Creates a new, unused file beside `target` for writing; INVALID_HANDLE_VALUE when none can be made.
HANDLE CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static unsigned attempt = 0;
    for (int tries = 0; tries < 100; ++tries) {
        temporary = target;
        temporary += L".tamrix-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++attempt);
        HANDLE handle =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAndFlush(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < (1u << 30) ? static_cast<DWORD>(bytes.size()) : (1u << 30);
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return FlushFileBuffers(handle) != 0;
}

bool ReplaceWith(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    std::filesystem::path temporary;
    HANDLE handle = CreateTemporaryBeside(target, temporary);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot create a temporary file beside " + target.string() + ": " + host::LastOsError();
        return false;
    }
    bool written = WriteAndFlush(handle, bytes);
    if (!written) {
        error = "cannot write " + temporary.string() + ": " + host::LastOsError();
    }
    if (!CloseHandle(handle) && written) {
        error = "cannot write " + temporary.string() + ": " + host::LastOsError();
        written = false;
    }
    if (written &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + temporary.string() + " over " + target.string() + ": " + host::LastOsError();
        written = false;
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
    }
    return written;
}
#else
bool WriteEvery(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing for the caller.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the new file the mode and, where the process may, the owner of the one it replaces.
void CopyOwnership(int fd, const std::filesystem::path& target) {
    struct stat original {};
    if (::stat(target.c_str(), &original) == 0) {
        ::fchmod(fd, original.st_mode & 07777);
        // Only a privileged process may hand the file to another owner; the mode applies either way.
        [[maybe_unused]] const int owned = ::fchown(fd, original.st_uid, original.st_gid);
    }
}

bool ReplaceWith(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // A hidden name beside the file; mkstemp fills in the X's.
    std::string leaf = ".";
    leaf += target.filename().string();
    leaf += ".tamrix-XXXXXX";
    std::string name = (folder / leaf).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a temporary file in " + folder.string() + ": " + host::LastOsError();
        return false;
    }
    CopyOwnership(fd, target);
    bool done = WriteEvery(fd, bytes) && ::fsync(fd) == 0;
    if (!done) {
        error = "cannot write " + name + ": " + host::LastOsError();
    }
    if (::close(fd) != 0 && done) {
        error = "cannot write " + name + ": " + host::LastOsError();
        done = false;
    }
    if (done && ::rename(name.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + name + " over " + target.string() + ": " + host::LastOsError();
        done = false;
    }
    if (!done) {
        ::unlink(name.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}
#endif

}  // namespace

bool ReplaceAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
    return ReplaceWith(ResolvedFile(file), bytes, error);
}

}  // namespace tamrix::cli
