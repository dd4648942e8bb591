// Where a host finds Tamrix plug-ins: short names such as `sql` or `Vornish` stand for the library
// file TamrixPlugin<Name> in a plug-in folder, matched without regard to case.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_library.h"

namespace tamrix::host {

inline constexpr std::string_view kPluginPrefix = "TamrixPlugin";
#if defined(_WIN32)
inline constexpr std::string_view kLibrarySuffix = ".dll";
inline constexpr std::string_view kExecutableSuffix = ".exe";
#else
inline constexpr std::string_view kLibrarySuffix = ".so";
inline constexpr std::string_view kExecutableSuffix{};
#endif

// The running executable's own file.
std::filesystem::path ExecutablePath();

// The folder that holds the running executable.
std::filesystem::path ExecutableDirectory();

// The folders searched when no plug-in folder is named: the executable's own, then the installed
// layout's ../lib/tamrix beside it.
std::vector<std::filesystem::path> DefaultPluginDirectories();

// The folders as a message names them: "a, b".
std::string FolderList(const std::vector<std::filesystem::path>& directories);

// True when `name` is a path to a library file rather than a short name.
bool NamesAFile(std::string_view name);

// The short name of a plug-in file, TamrixPlugin<Name> plus the library suffix: <Name> as the file
// spells it; empty when the file name has not that form.
std::string ShortName(const std::filesystem::path& file);

// Every plug-in file in `directories`, in the order the folders are given and by name within a
// folder. A short name that an earlier file already has is left out, since that file is the one
// the name finds.
std::vector<std::filesystem::path> ListPlugins(const std::vector<std::filesystem::path>& directories);

// The library for `name`: the path itself when it names a file, otherwise the first file in
// `directories` whose name is TamrixPlugin<name> plus the library suffix, in any case.
std::optional<std::filesystem::path> FindPlugin(std::string_view name,
                                                const std::vector<std::filesystem::path>& directories);

// The library file `name` stands for, which exists: the path itself when it names a file, otherwise
// the plug-in of that short name in `directories`. Nothing when there is none, with the reason in
// `error`: "no plug-in named 'x' in A, B" or "no plug-in library at P".
std::optional<std::filesystem::path> LocatePlugin(std::string_view name,
                                                  const std::vector<std::filesystem::path>& directories,
                                                  std::string& error);

// The plug-in `name` stands for (a short name or a path, as for LocatePlugin), loaded with its three
// exports resolved; null when it cannot be found or used, with the reason in `error`, naming the
// library.
std::unique_ptr<PluginLibrary> OpenPlugin(std::string_view name, const std::vector<std::filesystem::path>& directories,
                                          std::string& error);

}  // namespace tamrix::host
