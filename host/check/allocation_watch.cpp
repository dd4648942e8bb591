#include "allocation_watch.h"

#include <array>
#include <cstring>

#include "host/plugin_locator.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#endif

namespace tamrix::host::check {
namespace {

#if defined(_WIN32)
AllocationTally tally;

// msvcrt's own functions, which the stand-ins below call.
struct Heap {
    void*(__cdecl* malloc)(std::size_t);
    void*(__cdecl* calloc)(std::size_t, std::size_t);
    void*(__cdecl* realloc)(void*, std::size_t);
    void(__cdecl* free)(void*);
    std::size_t(__cdecl* size)(void*);
};
Heap heap{};

std::size_t SizeOf(void* block) {
    return block != nullptr ? heap.size(block) : 0;
}

// Adds the size the heap reports, the same figure WatchedFree subtracts, so a block taken and
// freed while armed leaves the live counts unchanged.
void* Counted(void* block) {
    if (block != nullptr) {
        tally.Took(heap.size(block));
    }
    return block;
}

void* __cdecl WatchedMalloc(std::size_t size) {
    return tally.Admit() ? Counted(heap.malloc(size)) : nullptr;
}

void* __cdecl WatchedCalloc(std::size_t count, std::size_t size) {
    return tally.Admit() ? Counted(heap.calloc(count, size)) : nullptr;
}

void __cdecl WatchedFree(void* block) {
    if (block != nullptr) {
        // The size has to be read before the block is gone. Freeing a block that was allocated
        // before arming takes the live counts below zero, which is why they are signed.
        tally.Gave(heap.size(block));
        heap.free(block);
    }
}

void* __cdecl WatchedRealloc(void* block, std::size_t size) {
    // A refusal returns before the heap is touched, so the old block stays valid, as realloc
    // promises on failure.
    if (!tally.Admit()) {
        return nullptr;
    }
    const std::size_t before = SizeOf(block);
    void* moved = heap.realloc(block, size);
    // Null with a nonzero size means failure: the old block lives on and the counts stay. Null
    // with size 0 means it was freed. Growing a block from 100 to 250 bytes subtracts 100 and adds
    // 250, leaving liveBlocks as it was.
    if (moved != nullptr || size == 0) {
        if (block != nullptr) {
            tally.Gave(before);
        }
        Counted(moved);
    }
    return moved;
}

struct StandIn {
    const char* name;
    void* function;
};
const std::array<StandIn, 4> kStandIns{{
    {"malloc", reinterpret_cast<void*>(&WatchedMalloc)},
    {"calloc", reinterpret_cast<void*>(&WatchedCalloc)},
    {"realloc", reinterpret_cast<void*>(&WatchedRealloc)},
    {"free", reinterpret_cast<void*>(&WatchedFree)},
}};

template <class Fn>
void Find(Fn& fn, HMODULE module, const char* name) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool FindHeap(std::string& error) {
    // Finds msvcrt only if it is already in the process, so the library under watch must be loaded
    // first.
    const HMODULE crt = GetModuleHandleA("msvcrt.dll");
    if (crt == nullptr) {
        error = "msvcrt.dll is not loaded";
        return false;
    }
    Find(heap.malloc, crt, "malloc");
    Find(heap.calloc, crt, "calloc");
    Find(heap.realloc, crt, "realloc");
    Find(heap.free, crt, "free");
    Find(heap.size, crt, "_msize");
    return heap.malloc && heap.calloc && heap.realloc && heap.free && heap.size;
}

// Import slots may lie in read-only pages, so the page is made writable for the store and then put
// back. The last call passes previous twice because VirtualProtect fails without a place for the
// old protection.
void Point(ULONG_PTR& slot, void* function) {
    DWORD previous = 0;
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &previous);
    slot = reinterpret_cast<ULONG_PTR>(function);
    VirtualProtect(&slot, sizeof slot, previous, &previous);
}

// Points the module's import slots for msvcrt's heap functions at the stand-ins; how many it found.
int PatchImports(HMODULE module) {
    // A module handle is the address where the image is mapped, and the offsets in its headers
    // count from there.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return 0;
    }
    int patched = 0;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0; ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "msvcrt.dll") != 0) {
            continue;
        }
        const DWORD namesAt = dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        // Both arrays advance together: the n-th name says which function the n-th slot calls. A
        // zero entry ends the names.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const StandIn& standIn : kStandIns) {
                if (std::strcmp(reinterpret_cast<const char*>(name->Name), standIn.name) == 0) {
                    Point(slots->u1.Function, standIn.function);
                    ++patched;
                }
            }
        }
    }
    return patched;
}

AllocationTally* Watch(const SharedLibrary& library, std::string& error) {
    if (!FindHeap(error)) {
        return nullptr;
    }
    // With no slot patched, every count would stay 0 and a check would prove nothing, so this is
    // an error. Patching the same module again only stores the same pointers.
    if (PatchImports(static_cast<HMODULE>(library.Handle())) == 0) {
        error = "the library imports no heap function from msvcrt.dll";
        return nullptr;
    }
    return &tally;
}
#else
TamrixAllocationTallyFn FindTally() {
    return reinterpret_cast<TamrixAllocationTallyFn>(dlsym(RTLD_DEFAULT, "TamrixAllocationTally"));
}

// The library is not needed here, because the preloaded functions serve every module of the
// process.
AllocationTally* Watch(const SharedLibrary&, std::string& error) {
    const auto find = FindTally();
    if (find == nullptr) {
        error = "the process was not started with " + AllocationShimFile().string() + " preloaded";
        return nullptr;
    }
    return find();
}
#endif

}  // namespace

#if !defined(_WIN32)
// Prefers the file beside the program, else the installed place: from /usr/bin that is
// /usr/lib/tamrix. The second path is returned without a look, so the caller has to test that it
// exists.
std::filesystem::path AllocationShimFile() {
    constexpr char kName[] = "tamrix-allocations.so";
    std::filesystem::path beside = ExecutableDirectory() / kName;
    std::error_code ignored;
    if (std::filesystem::exists(beside, ignored)) {
        return beside;
    }
    return ExecutableDirectory().parent_path() / "lib" / "tamrix" / kName;
}

bool AllocationShimLoaded() {
    return FindTally() != nullptr;
}

// Returns only on failure, with the reason in error; on success execv replaces the process.
void RestartWithAllocationShim(std::string& error) {
    const std::filesystem::path shim = AllocationShimFile();
    std::error_code missing;
    if (!std::filesystem::exists(shim, missing)) {
        error = "there is no " + shim.string();
        return;
    }
    // The arguments as this process got them, NUL after each.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<char*> arguments;
    std::vector<std::string> words;
    // For "a", NUL, "b", NUL the words start at 0 and 2, and the next start, 4, equals the size
    // and ends the loop. That relies on the last word having its NUL too.
    for (std::size_t at = 0; at < line.size(); at = line.find('\0', at) + 1) {
        words.emplace_back(line.c_str() + at);
    }
    arguments.reserve(words.size() + 1);
    // Pointers are taken only once words is complete, since a growing vector moves its strings and
    // short ones keep their bytes inside themselves.
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    const char* before = std::getenv("LD_PRELOAD");
    std::string preload = shim.string();
    // Libraries already preloaded are kept, after ours so that its malloc is found first. An empty
    // value is skipped to avoid a stray colon.
    if (before != nullptr && *before != '\0') {
        preload.append(":").append(before);
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's run-time then comes second among the libraries, which it would refuse.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string more = options != nullptr ? options : "";
    more.append(more.empty() ? "" : ":").append("verify_asan_link_order=0");
    setenv("ASAN_OPTIONS", more.c_str(), 1);
#endif
    // Starts the same binary even when the first argument is a relative path or a bare name.
    execv("/proc/self/exe", arguments.data());
    error = "cannot start again with " + shim.string() + ": " + std::strerror(errno);
}
#endif

std::unique_ptr<AllocationWatch> AllocationWatch::Attach(const std::filesystem::path& library, std::string& error) {
    auto loaded = SharedLibrary::Load(library, error);
    if (!loaded) {
        return nullptr;
    }
    AllocationTally* tally = Watch(*loaded, error);
    if (tally == nullptr) {
        return nullptr;
    }
    // The watch takes over the loaded library along with the tally.
    return std::unique_ptr<AllocationWatch>(new AllocationWatch(tally, std::move(loaded)));
}

void AllocationWatch::Start(std::uint64_t failAt) {
    tally_->armed = false;
    tally_->allocations = 0;
    tally_->refused = 0;
    tally_->liveBlocks = 0;
    tally_->liveBytes = 0;
    tally_->failAt = failAt;
    tally_->armed = true;
}

// Leaves the counts readable until the next Start. Blocks freed after this are no longer
// subtracted.
void AllocationWatch::Stop() {
    tally_->armed = false;
}

}  // namespace tamrix::host::check
