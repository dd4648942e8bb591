// Replacing a file's bytes so that a reader, a crash, a failed write or an interruption never sees
// half of them and nothing is left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamrix::cli {

// The file that replacing `file` would replace: a symbolic link is followed to its target.
// Nothing, with the reason in `error`, when that is no regular file or is read-only (POSIX: no
// write permission for this user, or for anyone; Windows: the read-only attribute). Opens and
// reads nothing, so a FIFO or a device is left exactly as it was.
std::optional<std::filesystem::path> ReplaceableFile(const std::filesystem::path& file, std::string& error);

// Writes `bytes` to a new temporary file beside `target` (a path from ReplaceableFile), flushes it
// to the disk and renames it over `target`. The result is a new file under the old name: other
// hard links keep the old bytes. It takes the old file's mode, setuid, setgid and sticky bits
// included, and where the process may, its owner and group (POSIX); its attributes and, where the
// process may, its access control list (Windows). On failure `target` is left as it was, the temporary file is removed
// and `error` says what went wrong.
bool ReplaceAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error);

}  // namespace tamrix::cli
