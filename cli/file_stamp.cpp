/*
 * Takes a file's identity, size and times as a stamp, and puts the difference between two stamps
 * into words. On each platform the stamp by handle and the stamp by path end in the same
 * conversion, so one taken at opening can be compared with one taken later by path.
 */
#include "file_stamp.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tamrix::cli {

#if defined(_WIN32)
namespace {

std::int64_t Ticks(LARGE_INTEGER time) {
    return time.QuadPart;
}

}  // namespace

std::optional<FileStamp> StampOf(NativeHandle handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    // BY_HANDLE_FILE_INFORMATION has no change time, so the times come from this second query.
    FILE_BASIC_INFO times{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    // Index and size arrive as 32-bit halves: high 1 and low 5 make 4294967301.
    return FileStamp{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                     (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, Ticks(times.LastWriteTime),
                     Ticks(times.ChangeTime)};
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
    // Attributes only: nothing is read, and no other program's sharing is in the way.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<FileStamp> stamp = StampOf(handle);
    CloseHandle(handle);
    return stamp;
}
#else
namespace {

std::int64_t Nanoseconds(const timespec& time) {
    // Seconds alone would hide a second write within the same second; 2 s and 5 ns become
    // 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::optional<FileStamp> StampOf(const struct stat& info) {
    // Folders, pipes and devices get no stamp, even though the stat call succeeded.
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

}  // namespace

std::optional<FileStamp> StampOf(NativeHandle handle) {
    struct stat info {};
    return ::fstat(handle, &info) == 0 ? StampOf(info) : std::nullopt;
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? StampOf(info) : std::nullopt;
}
#endif

std::string DescribeChange(const FileStamp& before, const std::optional<FileStamp>& now) {
    // Identity comes first, since comparing sizes means nothing once the path leads to another
    // file.
    if (!now || now->volume != before.volume || now->index != before.index) {
        return "removed it or put another file in its place";
    }
    const std::string sizes = "from " + std::to_string(before.size) + " to " + std::to_string(now->size) + " bytes";
    if (now->size < before.size) {
        return "cut it short, " + sizes;
    }
    if (now->size > before.size) {
        return "made it longer, " + sizes;
    }
    // Identity and size are equal here, so only the times can still differ.
    return *now == before ? "" : "wrote into it";
}

}  // namespace tamrix::cli
