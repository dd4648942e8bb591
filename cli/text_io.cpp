#include "text_io.h"

#include <cerrno>
#include <memory>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamrix::host {

void UseBinaryStandardStreams() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::optional<std::string> ReadAll(std::FILE* stream) {
    std::string text;
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        text.append(chunk, got);
    }
    if (std::ferror(stream) != 0) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    // Windows refuses to open a folder with "Permission denied"; say what it is on every platform.
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        errno = EISDIR;
        return std::nullopt;
    }
#if defined(_WIN32)
    std::FILE* opened = _wfopen(file.c_str(), L"rb");
#else
    std::FILE* opened = std::fopen(file.c_str(), "rb");
#endif
    if (opened == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(opened, std::fclose);
    return ReadAll(stream.get());
}

bool WriteAll(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
}

}  // namespace tamrix::host
