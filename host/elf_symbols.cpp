/*
 * Reads a whole shared library into memory and walks its section headers to the dynamic symbol
 * table, collecting the names defined there. Structures are copied out through one bounds-checked
 * helper, and a failed read gives up on the file.
 */
#include "elf_symbols.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace tamrix::host {
namespace {

// The offset is tested first because the unsigned subtraction would wrap: offset 100 in a 64-byte
// image must fail. Copying with memcpy also allows offsets that are not aligned for T.
template <class T>
bool ReadAt(const std::string& image, std::size_t offset, T& value) {
    if (offset > image.size() || image.size() - offset < sizeof value) {
        return false;
    }
    std::memcpy(&value, image.data() + offset, sizeof value);
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> DefinedDynamicSymbols(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ElfW(Ehdr) header{};
    // A file that could not be opened leaves the image empty and fails at this first read.
    if (!ReadAt(image, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
        return std::nullopt;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) section{};
        if (!ReadAt(image, header.e_shoff + i * sizeof section, section)) {
            return std::nullopt;
        }
        if (section.sh_type != SHT_DYNSYM) {
            continue;
        }
        // The symbol table's sh_link is the index of the section that holds its names.
        ElfW(Shdr) strings{};
        if (!ReadAt(image, header.e_shoff + section.sh_link * sizeof strings, strings)) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        // Only whole entries are read: with 24-byte symbols, a 50-byte section gives two.
        for (std::size_t at = 0; at + sizeof(ElfW(Sym)) <= section.sh_size; at += sizeof(ElfW(Sym))) {
            ElfW(Sym) symbol{};
            if (!ReadAt(image, section.sh_offset + at, symbol) || symbol.st_name >= strings.sh_size) {
                return std::nullopt;
            }
            // Undefined symbols are the library's imports. The ELF64 macro serves both classes, as
            // the binding is packed alike in each.
            if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_BIND(symbol.st_info) != STB_LOCAL) {
                names.emplace_back(image.c_str() + strings.sh_offset + symbol.st_name);
            }
        }
        return names;
    }
    // A readable library without such a table defines nothing, which is not the same as being
    // unreadable.
    return std::vector<std::string>{};
}

}  // namespace tamrix::host
