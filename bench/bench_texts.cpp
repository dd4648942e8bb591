#include "bench_texts.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tamrix::bench {

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.find('\0') != std::string::npos) {
        throw std::runtime_error(file.string() + " holds a NUL byte");
    }
    return text;
}

std::string Repeated(const std::string& source, std::size_t size) {
    std::string text;
    text.reserve(source.empty() ? 0 : size);  // one block of the final size, no larger ones on the way
    text = source;
    // Doubling makes a long text out of a short source in a few large copies.
    while (!text.empty() && text.size() < size) {
        text.append(text, 0, std::min(text.size(), size - text.size()));
    }
    text.resize(std::min(text.size(), size));
    return text;
}

std::vector<NamedText> PathologicalTexts(std::size_t size) {
    return {
        {"blanks", Repeated(" ", size)},
        {"one-word", Repeated("x", size)},
        {"crlf", Repeated("\r\n", size)},
        {"x-crlf", Repeated("x\r\n", size)},
        {"tab-space-crlf", Repeated("\t \r\n", size)},
        {"select", Repeated("select ", size)},
        {"separators", Repeated("*()-+/\\,:'\"%#[];&=<>@!\t \n", size)},
    };
}

std::string HugeOutputText() {
    std::string text(4096, ' ');
    for (int i = 0; i < 300000; ++i) {
        text += "on ";
    }
    return text;
}

}  // namespace tamrix::bench
