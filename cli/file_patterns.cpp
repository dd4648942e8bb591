/*
 * Expands a file argument holding * or ? into the files it matches on Windows; elsewhere no
 * argument counts as a pattern. The search yields bare names, so they are sorted first, and then
 * the folder part cut from the pattern is put before each.
 */
#include "file_patterns.h"

#include "host/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#endif

namespace tamrix::cli {

#if defined(_WIN32)
bool IsFilePattern(const std::string& argument) {
    return argument.find_first_of("*?") != std::string::npos;
}

namespace {

// The folder of a pattern as it is written, up to its last \ or / (or the drive of C:*.sql).
std::string FolderPart(const std::string& pattern) {
    const std::size_t slash = pattern.find_last_of("\\/");
    if (slash != std::string::npos) {
        return pattern.substr(0, slash + 1);
    }
    // C:*.sql gives "C:", while *.sql gives an empty folder, so its matches stay bare names
    // relative to the current folder.
    return pattern.size() >= 2 && pattern[1] == ':' ? pattern.substr(0, 2) : "";
}

}  // namespace

std::vector<std::string> MatchingFiles(const std::string& pattern) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(host::PathFromUtf8(pattern).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::vector<std::wstring> names;
    // The opening call has already filled `found` with the first match, so the body runs before
    // FindNextFileW overwrites it.
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.emplace_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order dir shows on NTFS, whatever order the file system lists them in.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        // The lengths leave out the NUL; TRUE ignores case, so B.sql sorts between a.sql and
        // c.sql.
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    const std::string folder = FolderPart(pattern);
    std::vector<std::string> files;
    for (const std::wstring& name : names) {
        files.push_back(folder + host::Utf8Name(std::filesystem::path(name)));
    }
    return files;
}
#else
bool IsFilePattern(const std::string&) {
    return false;
}

std::vector<std::string> MatchingFiles(const std::string& pattern) {
    return {pattern};
}
#endif

}  // namespace tamrix::cli
