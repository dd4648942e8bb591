#include "atomic_file.h"

#include <system_error>

#include "host/os_error.h"
#include "host/utf8_path.h"
#include "interrupt_cleanup.h"
#include "text_io.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamrix::cli {
namespace {

using host::Utf8Name;

#if defined(_WIN32)
// The file a path stands for, links followed: the system's own final name for it.
std::optional<std::filesystem::path> FinalName(const std::filesystem::path& file, std::string& error) {
    // No access asked for, only attributes: a device or pipe is not opened for reading or writing.
    HANDLE handle =
        CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot replace " + Utf8Name(file) + ": " + host::LastOsError();
        return std::nullopt;
    }
    std::optional<std::filesystem::path> name;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error =
            Utf8Name(file) + " is not a regular file; --in-place replaces only regular files and leaves it as it is";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = Utf8Name(file) + " is read-only; --in-place leaves read-only files as they are";
    } else {
        std::wstring buffer(MAX_PATH, L'\0');
        DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (length >= buffer.size()) {
            buffer.resize(length);
            length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        }
        // Without a final name the path itself is the file.
        buffer.resize(length < buffer.size() ? length : 0);
        // Messages name the file as a user writes it, C:\a; the \\?\ form stays for names too long
        // for the plain one.
        if (buffer.size() < MAX_PATH + 4 && buffer.starts_with(L"\\\\?\\") && buffer.size() > 6 && buffer[5] == L':') {
            buffer.erase(0, 4);
        }
        name = buffer.empty() ? file : std::filesystem::path(buffer);
    }
    CloseHandle(handle);
    return name;
}

// Creates a new, unused file beside `target` for writing; INVALID_HANDLE_VALUE when none can be
// made. It may be deleted while open, so that an interruption can remove it. Its name is short, so
// that it fits wherever the target's own name does.
HANDLE CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static unsigned attempt = 0;
    for (int tries = 0; tries < 100; ++tries) {
        temporary = target.parent_path() /
                    (L".tamrix-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++attempt));
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Gives the new file the old one's attributes (hidden, system, ...) and, where the process may,
// its access control list. ReplaceFileW would do this too, but by moving the old file aside
// first, so that a crash in between could leave neither under the name.
void CopyAttributesAndSecurity(const std::filesystem::path& target, const std::filesystem::path& temporary) {
    constexpr SECURITY_INFORMATION kWhat = DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(target.c_str(), kWhat, nullptr, 0, &size);
    std::string descriptor(size, '\0');
    if (size > 0 && GetFileSecurityW(target.c_str(), kWhat, descriptor.data(), size, &size)) {
        SetFileSecurityW(temporary.c_str(), kWhat, descriptor.data());
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

bool ReplaceWith(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    std::filesystem::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
        const InterruptHold hold;
        handle = CreateTemporaryBeside(target, temporary);
        if (handle == INVALID_HANDLE_VALUE) {
            error = "cannot create a temporary file beside " + Utf8Name(target) + ": " + host::LastOsError();
            return false;
        }
        RemoveOnInterrupt(temporary);
    }
    std::string why;
    bool done = WriteAll(handle, bytes, why) && FlushFileBuffers(handle);
    if (!done) {
        error = "cannot write " + Utf8Name(temporary) + ": " + (why.empty() ? host::LastOsError() : why);
    }
    if (!CloseHandle(handle) && done) {
        error = "cannot write " + Utf8Name(temporary) + ": " + host::LastOsError();
        done = false;
    }
    if (done) {
        CopyAttributesAndSecurity(target, temporary);
    }
    const InterruptHold hold;
    // A rename, which the file system does at once: a crash leaves the old file or the new one.
    if (done && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + Utf8Name(temporary) + " over " + Utf8Name(target) + ": " + host::LastOsError();
        done = false;
    }
    if (!done) {
        DeleteFileW(temporary.c_str());
    }
    RemoveOnInterrupt({});
    return done;
}
#else
std::optional<std::filesystem::path> FinalName(const std::filesystem::path& file, std::string& error) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        error = "cannot replace " + Utf8Name(file) + ": " + host::LastOsError();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error =
            Utf8Name(file) + " is not a regular file; --in-place replaces only regular files and leaves it as it is";
        return std::nullopt;
    }
    // No write bit at all stops root too, as the read-only attribute stops any user on Windows.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0) {
        error = Utf8Name(file) + " is read-only; --in-place leaves read-only files as they are";
        return std::nullopt;
    }
    std::error_code failed;
    std::filesystem::path resolved = std::filesystem::canonical(file, failed);
    if (failed) {
        error = "cannot replace " + Utf8Name(file) + ": " + failed.message();
        return std::nullopt;
    }
    return resolved;
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing for the caller.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the new file the owner, where the process may, and then the mode of the one it replaces:
// a change of owner clears setuid and setgid, so the mode must come second.
void CopyOwnership(int fd, const std::filesystem::path& target) {
    struct stat original {};
    if (::stat(target.c_str(), &original) == 0) {
        // Only a privileged process may hand the file to another owner; the mode applies either way.
        [[maybe_unused]] const int owned = ::fchown(fd, original.st_uid, original.st_gid);
        ::fchmod(fd, original.st_mode & 07777);
    }
}

bool ReplaceWith(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // A hidden name beside the file, short, so that it fits wherever the file's own name does;
    // mkstemp fills in the X's.
    std::string name = (folder / ".tamrix-XXXXXX").native();
    int fd = -1;
    {
        const InterruptHold hold;
        fd = ::mkstemp(name.data());
        if (fd < 0) {
            error = "cannot create a temporary file in " + Utf8Name(folder) + ": " + host::LastOsError();
            return false;
        }
        RemoveOnInterrupt(name);
    }
    std::string why;
    // The mode comes after the bytes: a write by a process without CAP_FSETID (any user's but root's)
    // clears setuid and setgid.
    bool done = WriteAll(fd, bytes, why);
    if (done) {
        CopyOwnership(fd, target);
        done = ::fsync(fd) == 0;
    }
    if (!done) {
        error = "cannot write " + name + ": " + (why.empty() ? host::LastOsError() : why);
    }
    if (::close(fd) != 0 && done) {
        error = "cannot write " + name + ": " + host::LastOsError();
        done = false;
    }
    {
        const InterruptHold hold;
        if (done && ::rename(name.c_str(), target.c_str()) != 0) {
            error = "cannot rename " + name + " over " + Utf8Name(target) + ": " + host::LastOsError();
            done = false;
        }
        if (!done) {
            ::unlink(name.c_str());
        }
        RemoveOnInterrupt({});
    }
    if (done) {
        SyncFolder(folder);
    }
    return done;
}
#endif

}  // namespace

std::optional<std::filesystem::path> ReplaceableFile(const std::filesystem::path& file, std::string& error) {
    return FinalName(file, error);
}

bool ReplaceAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    return ReplaceWith(target, bytes, error);
}

}  // namespace tamrix::cli
