/*
 * Turns what a user typed, a path or a short name, into a plug-in file and then into a loaded
 * plug-in. OpenPlugin relies on LocatePlugin, which checks that the file exists, and that on
 * FindPlugin, which picks the file. Short names are looked up in the list ListPlugins builds, so
 * listing and finding agree on which of several files with the same name wins. Nothing is cached:
 * each short-name lookup reads the folders again.
 */
#include "plugin_locator.h"

#include <algorithm>
#include <system_error>

#include "utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tamrix::host {
namespace {

// Folds A to Z only and leaves other bytes alone, so the bytes of UTF-8 names pass unchanged and
// the locale plays no part.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Passing both ends makes texts of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && EqualIgnoringCase(text.substr(text.size() - end.size()), end);
}

// The plug-in files of one folder, sorted by name; nothing when the folder cannot be read.
std::vector<std::filesystem::path> PluginsIn(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error code overloads keep an unreadable folder from throwing; a failure part way ends
    // the loop with the files found so far.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!ShortName(it->path()).empty() && it->is_regular_file(ignored)) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no set order; sorting makes the choice between names differing only
    // in case repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::filesystem::path ExecutablePath() {
#if defined(_WIN32)
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A result as long as the buffer means the path was cut off, so the buffer doubles and the
        // call is repeated; a shorter one is the full length without the terminator.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc the working folder stands in for the executable's own.
    return error ? std::filesystem::current_path() / "tamrix" : self;
#endif
}

std::filesystem::path ExecutableDirectory() {
    return ExecutablePath().parent_path();
}

std::vector<std::filesystem::path> DefaultPluginDirectories() {
    const std::filesystem::path here = ExecutableDirectory();
    // For an executable in /opt/x/bin the second folder is /opt/x/lib/tamrix; the `..` is resolved
    // in the text alone, without following links.
    return {here, (here / ".." / "lib" / "tamrix").lexically_normal()};
}

std::string FolderList(const std::vector<std::filesystem::path>& directories) {
    std::string list;
    for (const auto& directory : directories) {
        list += (list.empty() ? "" : ", ") + Utf8Name(directory);
    }
    return list;
}

bool NamesAFile(std::string_view name) {
    const bool hasSeparator = name.find('/') != std::string_view::npos
#if defined(_WIN32)
                              || name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos
#endif
        ;
    // The suffix alone is no file name, hence the strict comparison. With the suffix .so, `sql` is
    // a short name, while `sql.so` and `./sql` are paths.
    return hasSeparator || (name.size() > kLibrarySuffix.size() && EndsWithIgnoringCase(name, kLibrarySuffix));
}

std::string ShortName(const std::filesystem::path& file) {
    const std::string name = Utf8Name(file.filename());
    // The size test comes first and demands at least one character between prefix and suffix,
    // which also keeps the subtraction below from wrapping.
    if (name.size() <= kPluginPrefix.size() + kLibrarySuffix.size() ||
        !EqualIgnoringCase(std::string_view(name).substr(0, kPluginPrefix.size()), kPluginPrefix) ||
        !EndsWithIgnoringCase(name, kLibrarySuffix)) {
        return {};
    }
    // For TamrixPluginSql.so this takes 18 - 12 - 3 = 3 characters from position 12: `Sql`.
    return name.substr(kPluginPrefix.size(), name.size() - kPluginPrefix.size() - kLibrarySuffix.size());
}

std::vector<std::filesystem::path> ListPlugins(const std::vector<std::filesystem::path>& directories) {
    std::vector<std::filesystem::path> found;
    std::vector<std::string> names;
    for (const auto& directory : directories) {
        for (auto& file : PluginsIn(directory)) {
            const std::string name = ShortName(file);
            // Names already seen are compared without case, as FindPlugin does, so a later file
            // that no short name could reach is not listed.
            if (std::none_of(names.begin(), names.end(),
                             [&](const auto& seen) { return EqualIgnoringCase(seen, name); })) {
                names.push_back(name);
                found.push_back(std::move(file));
            }
        }
    }
    return found;
}

std::optional<std::filesystem::path> FindPlugin(std::string_view name,
                                                const std::vector<std::filesystem::path>& directories) {
    if (NamesAFile(name)) {
        // A path is passed on without looking at the disk or the folders; LocatePlugin does the
        // existence check.
        return PathFromUtf8(name);
    }
    for (auto& file : ListPlugins(directories)) {
        if (EqualIgnoringCase(ShortName(file), name)) {
            return std::move(file);
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> LocatePlugin(std::string_view name,
                                                  const std::vector<std::filesystem::path>& directories,
                                                  std::string& error) {
    auto path = FindPlugin(name, directories);
    if (!path) {
        error = "no plug-in named '" + std::string(name) + "' in " + FolderList(directories);
        return std::nullopt;
    }
    std::error_code ignored;
    // A query that fails counts as absent too, since the error code form returns false instead of
    // throwing.
    if (!std::filesystem::exists(*path, ignored)) {
        error = "no plug-in library at " + Utf8Name(*path);
        return std::nullopt;
    }
    return path;
}

std::unique_ptr<PluginLibrary> OpenPlugin(std::string_view name, const std::vector<std::filesystem::path>& directories,
                                          std::string& error) {
    const auto path = LocatePlugin(name, directories, error);
    if (!path) {
        return nullptr;
    }
    auto plugin = PluginLibrary::Open(*path, error);
    if (!plugin) {
        // PluginLibrary::Open words its error to follow a name, so the path goes in front: "P has
        // no export named GetTitle". LocatePlugin's errors are already complete and stay as they
        // are.
        error = Utf8Name(*path) + " " + error;
    }
    return plugin;
}

}  // namespace tamrix::host
