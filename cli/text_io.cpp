#include "text_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamrix::cli {

void UseBinaryStandardStreams() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

namespace {

// A regular file's size, so that its text is read straight into one allocation instead of being
// copied and paged in again at every doubling of a growing string.
std::size_t SizeHint(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        return static_cast<std::size_t>(info.st_size);
    }
    return 0;
}

}  // namespace

std::optional<std::string> ReadAll(std::FILE* stream) {
    std::string text(SizeHint(stream), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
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

}  // namespace tamrix::cli
