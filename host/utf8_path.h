// File names as text: tamrix holds every name as UTF-8, on Windows too, where a path made from a
// plain std::string would be read in the ANSI code page and lose what that page cannot spell.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamrix::host {

// The path a UTF-8 name stands for.
std::filesystem::path PathFromUtf8(std::string_view name);

// The path as UTF-8, for messages and for the command lines of child processes.
std::string Utf8Name(const std::filesystem::path& path);

}  // namespace tamrix::host
