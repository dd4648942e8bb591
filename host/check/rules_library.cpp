// The rules about the library file as a loader sees it: it loads, what it exports, what it imports.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "contract/plugin_contract.h"
#include "host/utf8_path.h"
#include "rules.h"

#if defined(_WIN32)
#include "host/pe_exports.h"
#else
#include "host/elf_symbols.h"
#endif

namespace tamrix::host::check {
namespace {

// The name views a string literal made by the macro below, so it never dangles. Only the Windows
// check compares the ordinal.
struct Export {
    std::string_view name;
    unsigned ordinal;  // in the order of the names
};
// The exports as the contract header lists them.
#define TAMRIX_EXPORT_ENTRY(name, ordinal) Export{#name, ordinal},
// The size follows from the contract's list, so an export added there is checked here without
// another edit.
constexpr std::array kExports{TAMRIX_EXPORT_LIST(TAMRIX_EXPORT_ENTRY)};
#undef TAMRIX_EXPORT_ENTRY

#if defined(_WIN32)
// The libraries every Windows installation has in its system folder; a plug-in that needs anything
// else does not load beside the host.
constexpr std::array<std::string_view, 12> kSystemLibraries{{
    "kernel32.dll",
    "msvcrt.dll",
    "user32.dll",
    "advapi32.dll",
    "ntdll.dll",
    "gdi32.dll",
    "shell32.dll",
    "ole32.dll",
    "oleaut32.dll",
    "ws2_32.dll",
    "ucrtbase.dll",
    "bcrypt.dll",
}};

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a plain char can hold.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Import names come in any case, so "KERNEL32.dll" is lowered before the search. Entries of
// kSystemLibraries must therefore be written in lower case, or they never match.
bool IsSystemLibrary(std::string_view name) {
    const std::string lower = Lower(name);
    // The C run-time's API sets stand for ucrtbase.dll.
    return lower.starts_with("api-ms-win-") ||
           std::find(kSystemLibraries.begin(), kSystemLibraries.end(), lower) != kSystemLibraries.end();
}
#endif

bool IsContractExport(std::string_view name) {
    return std::any_of(kExports.begin(), kExports.end(), [&](const Export& e) { return e.name == name; });
}

// The words for an export the library lacks, naming the C++ name it defines instead, if any: a
// definition without C linkage ("_Z10FreeBufferPc" for FreeBuffer).
std::string MissingExport(std::string_view name, const std::vector<std::string>& names) {
    // The length in front of the name keeps longer names apart: FreeBuffer has 10 letters and
    // gives "_Z10FreeBuffer", which "_Z13FreeBufferNow" does not match.
    const std::string mangled = "_Z" + std::to_string(name.size()) + std::string(name);
    for (const std::string& defined : names) {
        // Drops one underscore from a name that starts with two, so "__Z10FreeBufferPc" is
        // compared and reported as "_Z10FreeBufferPc".
        const std::string_view plain = std::string_view(defined).substr(defined.starts_with("__Z") ? 1 : 0);
        // A prefix is enough, as the parameter types follow the name, like "Pc" for a char
        // pointer.
        if (plain.starts_with(mangled)) {
            return "the library has no export named " + std::string(name) + " but defines " + std::string(plain) +
                   ": give the exports C linkage (extern \"C\"), or include <tamrix/plugin_contract.h>, which "
                   "declares them so";
        }
    }
    return "the library has no export named " + std::string(name);
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

#if defined(_WIN32)
// Missing exports are looked for before extra ones, so a library that defines an export with C++
// linkage hears about the linkage and not merely about an unexpected name.
Verdict WindowsExports(const Subject& subject) {
    const auto table = ReadExportTable(subject.library->Handle());
    if (!table) {
        return Fail("the library has no export table");
    }
    std::vector<std::string> extra;
    for (const Export& wanted : kExports) {
        const auto found = std::find_if(table->named.begin(), table->named.end(),
                                        [&](const NamedExport& e) { return e.name == wanted.name; });
        if (found == table->named.end()) {
            std::vector<std::string> names;
            for (const NamedExport& entry : table->named) {
                names.push_back(entry.name);
            }
            return Fail(MissingExport(wanted.name, names));
        }
        // A host that binds by number would reach another function if the ordinals differed, so
        // the right name alone does not pass.
        if (found->ordinal != wanted.ordinal) {
            return Fail(std::string(wanted.name) + " has ordinal " + std::to_string(found->ordinal) + ", not " +
                        std::to_string(wanted.ordinal));
        }
    }
    for (const NamedExport& entry : table->named) {
        if (!IsContractExport(entry.name)) {
            extra.push_back(entry.name);
        }
    }
    if (!extra.empty()) {
        return Fail("it also exports " + Joined(extra));
    }
    // By now each contract name is present and no other name is, so a differing count points to
    // entries without a name: three named exports in a table of four entries fail here.
    if (table->entries != kExports.size()) {
        return Fail("its export table has " + std::to_string(table->entries) + " entries, some without a name");
    }
    const std::string fileName = Utf8Name(subject.path.filename());
    // Case is ignored, but a file renamed after it was linked fails: a table that records
    // "one.dll" does not fit a file called "two.dll".
    if (Lower(table->recordedName) != Lower(fileName)) {
        return Fail("its export table records the name " + table->recordedName + ", not " + fileName);
    }
    return Pass();
}
#else
// Whether an export exists is asked of the loaded library; the symbol list serves to explain a
// missing one and to find extras.
Verdict LinuxExports(const Subject& subject) {
    const auto symbols = DefinedDynamicSymbols(subject.path);
    for (const Export& wanted : kExports) {
        if (subject.library->Find(std::string(wanted.name).c_str()) == nullptr) {
            // With an unreadable symbol table the list is empty, and the message just says that
            // the export is missing.
            return Fail(MissingExport(wanted.name, symbols.value_or(std::vector<std::string>{})));
        }
    }
    // Tested only after the loop, so that a missing export is reported first even when the table
    // cannot be read. The loop below dereferences the list and relies on this return.
    if (!symbols) {
        return Fail("its dynamic symbol table cannot be read");
    }
    std::vector<std::string> extra;
    for (const std::string& name : *symbols) {
        if (!IsContractExport(name)) {
            extra.push_back(name);
        }
    }
    if (!extra.empty()) {
        return Fail("it also exports " + Joined(extra));
    }
    return Pass();
}
#endif

}  // namespace

Verdict LibraryLoads(Subject&) {
    return Pass();  // the child got here: the library loaded, and its load returned
}

Verdict ExportsExactlyThree(Subject& subject) {
#if defined(_WIN32)
    return WindowsExports(subject);
#else
    return LinuxExports(subject);
#endif
}

// The parameter is used only in the Windows branch, hence the attribute. Elsewhere the answer is a
// skip and not a pass, since nothing was examined.
Verdict ImportsSystemOnly([[maybe_unused]] Subject& subject) {
#if defined(_WIN32)
    std::vector<std::string> foreign;
    // Collects the foreign names before failing, so one message lists them all. A library without
    // imports passes.
    for (const std::string& name : ImportedLibraries(subject.library->Handle())) {
        if (!IsSystemLibrary(name)) {
            foreign.push_back(name);
        }
    }
    if (!foreign.empty()) {
        return Fail("it imports " + Joined(foreign) + ", which a host's folder does not have");
    }
    return Pass();
#else
    return {Status::Skip, "Windows libraries only"};
#endif
}

}  // namespace tamrix::host::check
