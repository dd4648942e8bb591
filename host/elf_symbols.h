// The dynamic symbols a Linux shared library defines, read from its file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamrix::host {

// The names of every symbol in the library's dynamic symbol table that the library defines itself
// (whatever its type or binding, local ones aside), in table order; nothing when `file` is no ELF
// file of this machine's class that can be read.
std::optional<std::vector<std::string>> DefinedDynamicSymbols(const std::filesystem::path& file);

}  // namespace tamrix::host
