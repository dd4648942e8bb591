/*
 * Turns the name a user gives for a plug-in into a path. A name that looks like a file is taken as
 * it stands; any other gets the library prefix and suffix and is sought in the given directories
 * in order, the first match winning. The default directories hang off the executable's own folder,
 * with the current directory as the fallback where /proc cannot tell it.
 */
#include "plugin_locator.h"

#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tamrix::host {
namespace {

// Letters outside A to Z stay as they are, whatever the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path ExecutableDirectory() {
#if defined(_WIN32)
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A length equal to the buffer's means the path was cut, so the buffer doubles and the
        // call is repeated. A failure gives 0, which ends the loop with an empty path.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
#endif
}

std::vector<std::filesystem::path> DefaultPluginDirectories() {
    const std::filesystem::path here = ExecutableDirectory();
    return {here, here / ".." / "lib" / "tamrix"};
}

bool NamesAFile(std::string_view name) {
    const bool hasSeparator = name.find('/') != std::string_view::npos
#if defined(_WIN32)
                              || name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos
#endif
        ;
    // The name must be longer than the suffix: this keeps the substr offset from wrapping and
    // leaves a bare suffix to the directory search.
    return hasSeparator || (name.size() > kLibrarySuffix.size() &&
                            EqualIgnoringCase(name.substr(name.size() - kLibrarySuffix.size()), kLibrarySuffix));
}

std::optional<std::filesystem::path> FindPlugin(std::string_view name,
                                                const std::vector<std::filesystem::path>& directories) {
    if (NamesAFile(name)) {
        // Returned without checking that the file exists.
        return std::filesystem::path(name);
    }
    const std::string wanted = std::string(kPluginPrefix) + std::string(name) + std::string(kLibrarySuffix);
    for (const auto& directory : directories) {
        std::error_code error;
        // A directory that is missing or unreadable sets `error` instead of throwing, and the
        // search moves on to the next.
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
            if (EqualIgnoringCase(it->path().filename().string(), wanted) && it->is_regular_file(error)) {
                return it->path();
            }
        }
    }
    return std::nullopt;
}

}  // namespace tamrix::host
