// File arguments with * and ? on Windows, where the shell hands them over as they stand and every
// program expands them itself. Elsewhere the shell has expanded them, and a * or ? that is left is
// part of a file's name.
#pragma once

#include <string>
#include <vector>

namespace tamrix::cli {

// Whether `argument` (UTF-8) is a pattern that this platform's programs expand themselves.
bool IsFilePattern(const std::string& argument);

// The files (not folders) that the pattern matches in its folder, in the order of their names with
// case ignored, each with the folder as the pattern spells it: reports\*.sql gives reports\a.sql,
// reports\b.sql. Empty when none matches, or the folder cannot be read.
std::vector<std::string> MatchingFiles(const std::string& pattern);

}  // namespace tamrix::cli
