// The texts the benchmark feeds the plug-ins: the real corpus, slices of it by size, and the
// pathological texts that a quadratic or per-byte-slow pass would stumble over.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tamrix::bench {

struct NamedText {
    std::string name;
    std::string text;
};

// The whole file; throws std::runtime_error when it cannot be read or holds a NUL byte, which no
// plug-in could be given.
std::string ReadText(const std::filesystem::path& file);

// `size` bytes of `source`, repeated as often as needed.
std::string Repeated(const std::string& source, std::size_t size);

// The pathological texts, each `size` bytes: blanks, one long word, CR LF pairs, x CR LF,
// TAB SPACE CR LF, `select ` repeated, separators only.
std::vector<NamedText> PathologicalTexts(std::size_t size);

// A few KB of leading blanks, then `on` words: each raises the indentation, so the laid-out text
// would be tens of GB long. The plug-in must refuse it at once.
std::string HugeOutputText();

}  // namespace tamrix::bench
