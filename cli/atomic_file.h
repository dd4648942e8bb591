// Replacing a file's bytes so that a reader, a crash or a failed write never sees half of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamrix::cli {

// Writes `bytes` to a new temporary file in the folder of `file`, flushes it to the disk and renames
// it over `file`. A symbolic link is followed, so the file it points to is replaced; the file's
// permissions (and, where allowed, its owner) carry over. On failure `file` is left as it was, the
// temporary file is removed and `error` says what went wrong.
bool ReplaceAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace tamrix::cli
