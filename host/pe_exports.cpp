/*
 * Walks the headers of a PE image mapped in memory to list what it exports and imports. Both
 * tables are reached through Directory, which checks the signatures first, and the names are
 * copied into strings, so results stay valid after the image is unmapped. A file that is not
 * loaded is mapped briefly and read by the same code as a loaded module.
 */
#include "pe_exports.h"

#include <windows.h>

namespace tamrix::host {
namespace {

// A loaded image is laid out by relative virtual address: an RVA is an offset from the base.
template <class T>
const T* AtRva(const void* base, DWORD rva) {
    return reinterpret_cast<const T*>(static_cast<const unsigned char*>(base) + rva);
}

// Gives null for an image without the expected signatures, for an index past the directories it
// has, and for an entry whose address is zero, so callers need only one test.
const IMAGE_DATA_DIRECTORY* Directory(const void* base, unsigned index) {
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* nt = AtRva<IMAGE_NT_HEADERS>(base, static_cast<DWORD>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.NumberOfRvaAndSizes <= index) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[index];
    return entry.VirtualAddress == 0 ? nullptr : &entry;
}

const IMAGE_EXPORT_DIRECTORY* ExportDirectory(const void* base) {
    const IMAGE_DATA_DIRECTORY* entry = Directory(base, IMAGE_DIRECTORY_ENTRY_EXPORT);
    return entry == nullptr ? nullptr : AtRva<IMAGE_EXPORT_DIRECTORY>(base, entry->VirtualAddress);
}

}  // namespace

std::optional<unsigned> ExportOrdinal(const void* moduleBase, std::string_view name) {
    // The whole table is read anew on each call, and names must match exactly, case included.
    const auto table = ReadExportTable(moduleBase);
    if (table) {
        for (const NamedExport& entry : table->named) {
            if (entry.name == name) {
                return entry.ordinal;
            }
        }
    }
    return std::nullopt;
}

std::optional<ExportTable> ReadExportTable(const void* moduleBase) {
    const IMAGE_EXPORT_DIRECTORY* exports = ExportDirectory(moduleBase);
    if (exports == nullptr) {
        return std::nullopt;
    }
    ExportTable table;
    table.recordedName = AtRva<char>(moduleBase, exports->Name);
    table.entries = exports->NumberOfFunctions;
    const auto* names = AtRva<DWORD>(moduleBase, exports->AddressOfNames);
    const auto* indexes = AtRva<WORD>(moduleBase, exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        // The two arrays run in parallel: the i-th name belongs to the i-th index. That index
        // counts from zero, so the base is added to get the ordinal: base 1 and index 2 give
        // ordinal 3.
        table.named.push_back({AtRva<char>(moduleBase, names[i]), exports->Base + indexes[i]});
    }
    return table;
}

std::vector<std::string> ImportedLibraries(const void* moduleBase) {
    std::vector<std::string> libraries;
    const IMAGE_DATA_DIRECTORY* entry = Directory(moduleBase, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (entry == nullptr) {
        return libraries;
    }
    // The import table is walked without a count; a descriptor whose Name is zero ends it.
    for (const auto* import = AtRva<IMAGE_IMPORT_DESCRIPTOR>(moduleBase, entry->VirtualAddress); import->Name != 0;
         ++import) {
        libraries.emplace_back(AtRva<char>(moduleBase, import->Name));
    }
    return libraries;
}

std::optional<std::vector<std::string>> ImportedLibrariesOfFile(const std::filesystem::path& file) {
    // Mapping as an image resource lays the sections out by RVA, which AtRva relies on; a plain
    // data file mapping would keep the file's own offsets.
    HMODULE mapped = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (mapped == nullptr) {
        return std::nullopt;
    }
    // The low bits of such a handle mark how it was mapped; the image begins at the rest.
    const auto base = reinterpret_cast<const void*>(reinterpret_cast<ULONG_PTR>(mapped) & ~ULONG_PTR{3});
    std::vector<std::string> libraries = ImportedLibraries(base);
    // Unmapped only after the names are copied, and with the handle as it was returned, low bits
    // included.
    FreeLibrary(mapped);
    return libraries;
}

std::vector<std::string> MissingImports(const std::filesystem::path& file) {
    std::vector<std::string> missing;
    for (const std::string& name : ImportedLibrariesOfFile(file).value_or(std::vector<std::string>{})) {
        // Found as data, in the order the loader searches for a dependency: nothing of it runs.
        HMODULE found = LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (found == nullptr) {
            missing.push_back(name);
        } else {
            FreeLibrary(found);
        }
    }
    return missing;
}

}  // namespace tamrix::host
