// Whole texts in and out of files and standard streams, byte for byte.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamrix::cli {

// Puts standard input and output in binary mode, so that no CR LF is added or taken away.
void UseBinaryStandardStreams();

// Every byte of the stream, or nothing when reading failed (errno says why).
std::optional<std::string> ReadAll(std::FILE* stream);

// Every byte of the file, or nothing when it cannot be opened or read (errno says why).
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// Writes every byte; false when the stream refused some of them.
bool WriteAll(std::FILE* stream, std::string_view bytes);

}  // namespace tamrix::cli
