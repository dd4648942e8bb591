// Which machine a library file is built for, read from its header, so that a loader's failure on
// a library of another architecture can say so instead of "No such file or directory".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tamrix::host {

// "a library for x86-64, and this host runs i386 code" when `file` is an ELF or PE library for
// another machine than this process; nothing when it is for this one or is no library at all.
std::optional<std::string> ForeignArchitecture(const std::filesystem::path& file);

}  // namespace tamrix::host
