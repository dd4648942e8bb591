#include "pe_exports.h"

#include <windows.h>

namespace tamrix::host {
namespace {

// A loaded image is laid out by relative virtual address: an RVA is an offset from the base.
template <class T>
const T* AtRva(const void* base, DWORD rva) {
    return reinterpret_cast<const T*>(static_cast<const unsigned char*>(base) + rva);
}

const IMAGE_EXPORT_DIRECTORY* ExportDirectory(const void* base) {
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    const auto* nt = AtRva<IMAGE_NT_HEADERS>(base, static_cast<DWORD>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) {
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    return entry.VirtualAddress == 0 ? nullptr : AtRva<IMAGE_EXPORT_DIRECTORY>(base, entry.VirtualAddress);
}

}  // namespace

std::optional<unsigned> ExportOrdinal(const void* moduleBase, std::string_view name) {
    const IMAGE_EXPORT_DIRECTORY* exports = ExportDirectory(moduleBase);
    if (exports == nullptr) {
        return std::nullopt;
    }
    const auto* names = AtRva<DWORD>(moduleBase, exports->AddressOfNames);
    const auto* indexes = AtRva<WORD>(moduleBase, exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (AtRva<char>(moduleBase, names[i]) == name) {
            return exports->Base + indexes[i];
        }
    }
    return std::nullopt;
}

}  // namespace tamrix::host
