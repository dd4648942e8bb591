/*
 * Explains why a library does not suit this process by comparing the file's header with what the
 * build was compiled for. ReadMachine recognises ELF or PE by its signature and extracts the raw
 * machine code, which a table turns into a name. ForeignArchitecture then compares format and name
 * with the constants chosen by the preprocessor, and words the mismatch.
 */
#include "library_architecture.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace tamrix::host {
namespace {

enum class Format { Elf, Pe };

// The code means something only together with the format, since ELF and PE number their machines
// separately.
struct Machine {
    Format format;
    std::uint16_t code;  // ELF e_machine, PE file header Machine
    std::string_view name;
};

// Both formats share the same spellings, which must also match those of kOwnMachine below, because
// the comparison is made on names.
constexpr std::array<Machine, 8> kMachines{{
    {Format::Elf, 3, "i386"},
    {Format::Elf, 62, "x86-64"},
    {Format::Elf, 40, "ARM"},
    {Format::Elf, 183, "AArch64"},
    {Format::Pe, 0x014C, "i386"},
    {Format::Pe, 0x8664, "x86-64"},
    {Format::Pe, 0x01C4, "ARM"},
    {Format::Pe, 0xAA64, "AArch64"},
}};

#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view kOwnMachine = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr std::string_view kOwnMachine = "i386";
#elif defined(__aarch64__)
constexpr std::string_view kOwnMachine = "AArch64";
#else
constexpr std::string_view kOwnMachine = "";
#endif

#if defined(_WIN32)
constexpr Format kOwnFormat = Format::Pe;
#else
constexpr Format kOwnFormat = Format::Elf;
#endif

// Assembled byte by byte, so the host's own byte order plays no part: 0x64, 0x86 gives 0x8664.
std::uint16_t Little16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The top byte is widened to unsigned before its shift; as a promoted int, a value of 0x80 or more
// would run into the sign bit.
std::uint32_t Little32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | std::uint32_t{bytes[3]} << 24;
}

// The format and machine code of the file's header; nothing for a file of neither format.
std::optional<std::pair<Format, std::uint16_t>> ReadMachine(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 4096> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than the buffer ends the read early, so gcount says how much of `head` is
    // real; a file that did not open gives 0 and matches neither format.
    const auto size = static_cast<std::size_t>(in.gcount());
    // Twenty bytes are just enough to cover the two-byte machine field at offset 18.
    if (size >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        return std::pair{Format::Elf, Little16(&head[18])};
    }
    if (size >= 64 && head[0] == 'M' && head[1] == 'Z') {
        // The DOS header keeps the position of the PE header at offset 60, hence the 64 bytes
        // asked for above.
        const std::uint32_t pe = Little32(&head[60]);
        if (pe + 6 <= size && head[pe] == 'P' && head[pe + 1] == 'E' && head[pe + 2] == 0 && head[pe + 3] == 0) {
            return std::pair{Format::Pe, Little16(&head[pe + 4])};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ForeignArchitecture(const std::filesystem::path& file) {
    const auto found = ReadMachine(file);
    if (!found) {
        return std::nullopt;
    }
    std::string name;
    for (const Machine& machine : kMachines) {
        if (machine.format == found->first && machine.code == found->second) {
            name = machine.name;
        }
    }
    const std::string format = found->first == Format::Elf ? "an ELF library" : "a Windows (PE) library";
    if (name.empty()) {
        // A machine outside the table is still reported, by number: code 243 becomes "machine
        // 243".
        name = "machine " + std::to_string(found->second);
    }
    // Both parts must match, as a name alone is ambiguous: an x86-64 DLL is still foreign to an
    // x86-64 Linux host.
    if (found->first == kOwnFormat && name == kOwnMachine) {
        return std::nullopt;
    }
    const std::string own = std::string(kOwnFormat == Format::Elf ? "ELF" : "Windows") + " " + std::string(kOwnMachine);
    // On x86-64 Linux an AArch64 library gives "it is an ELF library for AArch64, and this host
    // loads ELF x86-64 libraries".
    return "it is " + format + " for " + name + ", and this host loads " + own + " libraries";
}

}  // namespace tamrix::host
