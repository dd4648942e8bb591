// What tells that a file changed while tamrix had it open: which file it is, its size and the
// times of its last write and last change, taken when it was opened and again before its result
// goes out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "native_handle.h"

namespace tamrix::cli {

struct FileStamp {
    std::uint64_t volume = 0;  // the device (POSIX) or volume serial number (Windows)
    std::uint64_t index = 0;   // the inode or file index: which file on it
    std::uint64_t size = 0;
    std::int64_t written = 0;  // the last write, in the system's own units
    std::int64_t changed = 0;  // the last change of contents or attributes, a truncation included
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular (disk) file behind `handle`; nothing for pipes, consoles and devices.
std::optional<FileStamp> StampOf(NativeHandle handle);

// The stamp of the file at `path` now, links followed; nothing when there is none.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// What another program did to a file stamped `before` that is stamped `now` (nothing: gone), in
// words for a message: "cut it short, from 9 to 4 bytes"; empty when it did nothing.
std::string DescribeChange(const FileStamp& before, const std::optional<FileStamp>& now);

}  // namespace tamrix::cli
