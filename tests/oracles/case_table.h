// Reads the tables of cases in tests/cases: one case a line, fields between blanks, bytes written
// in a visible notation (· SPACE, → TAB, ¶ CR LF, ↓ LF, ␍ CR, \xHH, \\, ∅ for the empty text).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamrix::test {

struct Case {
    int line = 0;                     // where the case stands in its file
    std::string kind;                 // the first field, naming what the case exercises
    std::vector<std::string> fields;  // the other fields, decoded to bytes
};

// The bytes a field of the notation stands for; throws std::invalid_argument on a bad escape.
std::string DecodeField(std::string_view field);

// The same bytes in the notation, for readable failure messages.
std::string EncodeBytes(std::string_view bytes);

// Every case of the file, skipping blank lines and lines that begin with '#'.
std::vector<Case> ReadCases(const std::filesystem::path& file);

// A file that the build copies beside the test programs.
std::filesystem::path BesideTests(std::string_view name);

}  // namespace tamrix::test
