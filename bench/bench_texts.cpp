#include "bench_texts.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tamrix::bench {

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    // One block of the file's size: growing a string as it is read would leave the blocks it
    // outgrew scattered over a 32-bit process's address space.
    in.seekg(0, std::ios::end);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0, std::ios::beg);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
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
        {"keyword-dense", Repeated("select a from t where b and c on d\n", size)},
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
