// The export and import tables of a Windows module loaded in this process, read from its PE image
// in memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamrix::host {

// The ordinal under which the module whose image begins at `moduleBase` (its HMODULE) exports
// `name`; nothing when the export table does not list the name.
std::optional<unsigned> ExportOrdinal(const void* moduleBase, std::string_view name);

struct NamedExport {
    std::string name;
    unsigned ordinal;
};

// What the export table of the module at `moduleBase` says: the name it records for the library,
// every exported name with its ordinal, and how many entries it has, named or not.
struct ExportTable {
    std::string recordedName;
    std::vector<NamedExport> named;
    unsigned entries = 0;
};

// Nothing when the module has no export table.
std::optional<ExportTable> ReadExportTable(const void* moduleBase);

// The DLL names in the import table of the module at `moduleBase`, as the table spells them.
std::vector<std::string> ImportedLibraries(const void* moduleBase);

// The same for a module file that is not loaded, or cannot be: mapped as an image, nothing of it
// run and none of its imports looked for. Nothing when the file cannot be mapped so.
std::optional<std::vector<std::string>> ImportedLibrariesOfFile(const std::filesystem::path& file);

// Those of the file's imported DLLs that the loader does not find, as LoadLibrary of the file
// looks for them; empty when it finds all, or the file cannot be mapped.
std::vector<std::string> MissingImports(const std::filesystem::path& file);

}  // namespace tamrix::host
