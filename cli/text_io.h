// Whole texts in and out of standard streams, byte for byte.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tamrix::host {

// Puts standard input and output in binary mode, so that no CR LF is added or taken away.
void UseBinaryStandardStreams();

// Every byte of the stream, or nothing when reading failed.
std::optional<std::string> ReadAll(std::FILE* stream);

// Writes every byte; false when the stream refused some of them.
bool WriteAll(std::FILE* stream, std::string_view bytes);

}  // namespace tamrix::host
