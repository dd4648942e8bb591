#include "heap_imports.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tamrix::host::check {
namespace {

AllocationTally tally;

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using Free = void(__cdecl*)(void*);
using BlockSize = std::size_t(__cdecl*)(void*);

// One C run-time's heap functions, which its stand-ins call: a plug-in frees what it allocated
// through the same run-time, so each run-time a plug-in imports from gets stand-ins of its own.
struct RunTime {
    // Null marks a free entry. The pointers below hold only while this module stays loaded.
    HMODULE module = nullptr;
    Malloc malloc = nullptr;
    Calloc calloc = nullptr;
    Realloc realloc = nullptr;
    Free free = nullptr;
    // The run-time's _msize: a free is given no size, so both taking and giving back are counted
    // by what the heap itself reports.
    BlockSize size = nullptr;
};
// Also RunTimeOf's answer for "none". Each number below it needs its own set in kRunTimeStandIns.
constexpr std::size_t kMostRunTimes = 4;
std::array<RunTime, kMostRunTimes> runTimes{};

template <std::size_t N>
struct RunTimeStandIns {
    static std::size_t SizeOf(void* block) { return block != nullptr ? runTimes[N].size(block) : 0; }
    // Hands the block through unchanged; a null, from a failed call or a realloc to 0, counts as
    // nothing.
    static void* Counted(void* block) {
        if (block != nullptr) {
            tally.Took(SizeOf(block));
        }
        return block;
    }
    // A refusal looks to the plug-in like a heap that is out of memory, and the real heap is not
    // touched.
    static void* __cdecl Malloc(std::size_t size) {
        return tally.Admit() ? Counted(runTimes[N].malloc(size)) : nullptr;
    }
    static void* __cdecl Calloc(std::size_t count, std::size_t size) {
        // Count and size go on unmultiplied, which leaves an overflowing product to the run-time's
        // own calloc.
        return tally.Admit() ? Counted(runTimes[N].calloc(count, size)) : nullptr;
    }
    static void __cdecl Free(void* block) {
        if (block != nullptr) {
            // The size must be asked before the free; afterwards the block can no longer be
            // measured.
            tally.Gave(SizeOf(block));
            runTimes[N].free(block);
        }
    }
    static void* __cdecl Realloc(void* block, std::size_t size) {
        if (!tally.Admit()) {
            return nullptr;
        }
        // Read now, because a successful realloc may free the old block.
        const std::size_t before = SizeOf(block);
        void* moved = runTimes[N].realloc(block, size);
        // Null for a size other than 0 is a failure: the old block lives on and the tally stays as
        // it was. Null for size 0 means the block was freed, so its size is given back and Counted
        // adds nothing. Growing a block from 100 to 300 bytes gives back 100 and takes 300.
        if (moved != nullptr || size == 0) {
            if (block != nullptr) {
                tally.Gave(before);
            }
            Counted(moved);
        }
        return moved;
    }
};

// KERNEL32's heap functions, which a run-time linked into the plug-in calls.
struct KernelHeap {
    decltype(&HeapAlloc) alloc = nullptr;
    decltype(&HeapReAlloc) realloc = nullptr;
    decltype(&HeapFree) free = nullptr;
    decltype(&HeapSize) size = nullptr;
};
// Filled by FindKernelHeap before the first slot is pointed at a Watched function.
KernelHeap kernel{};

std::size_t KernelSizeOf(HANDLE heap, LPCVOID block) {
    const SIZE_T size = block != nullptr ? kernel.size(heap, 0, block) : 0;
    // HeapSize reports failure as the largest SIZE_T; counted as it stands, that would swamp the
    // tally.
    return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

LPVOID WINAPI WatchedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (!tally.Admit()) {
        return nullptr;
    }
    LPVOID block = kernel.alloc(heap, flags, size);
    if (block != nullptr) {
        tally.Took(KernelSizeOf(heap, block));
    }
    return block;
}

LPVOID WINAPI WatchedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    if (!tally.Admit()) {
        return nullptr;
    }
    const std::size_t before = KernelSizeOf(heap, block);
    LPVOID moved = kernel.realloc(heap, flags, block, size);
    // HeapReAlloc leaves the old block valid when it fails, so only a success changes the tally.
    if (moved != nullptr) {
        tally.Gave(before);
        tally.Took(KernelSizeOf(heap, moved));
    }
    return moved;
}

BOOL WINAPI WatchedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    if (block != nullptr) {
        tally.Gave(KernelSizeOf(heap, block));
    }
    return kernel.free(heap, flags, block);
}

// Which functions of an imported DLL the watch stands in for.
enum class Heap { None, RunTime, Kernel };

// The DLLs by the start of their names, in any case, as the import table spells them.
struct HeapDll {
    std::string_view start;
    Heap heap;
};
// "msvcr" covers msvcrt.dll as well as names such as msvcr120.dll, while "vcruntime140.dll"
// matches no entry and is passed over.
constexpr std::array<HeapDll, 6> kHeapDlls{{
    {"msvcr", Heap::RunTime},
    {"ucrtbase", Heap::RunTime},
    {"api-ms-win-crt-heap-", Heap::RunTime},
    {"kernel32.dll", Heap::Kernel},
    {"kernelbase.dll", Heap::Kernel},
    {"api-ms-win-core-heap-", Heap::Kernel},
}};

Heap HeapOf(const char* dll) {
    for (const HeapDll& known : kHeapDlls) {
        // Compares only as many characters as the entry has, so whatever follows in the DLL's name
        // is ignored.
        if (_strnicmp(dll, known.start.data(), known.start.size()) == 0) {
            return known.heap;
        }
    }
    return Heap::None;
}

struct StandIn {
    Heap heap;
    std::string_view name;
    std::size_t runTime;  // for Heap::RunTime: which one's stand-in
    void* function;
};

template <std::size_t N>
constexpr std::array<StandIn, 4> RunTimeStandInsOf() {
    using S = RunTimeStandIns<N>;
    return {{{Heap::RunTime, "malloc", N, reinterpret_cast<void*>(&S::Malloc)},
             {Heap::RunTime, "calloc", N, reinterpret_cast<void*>(&S::Calloc)},
             {Heap::RunTime, "realloc", N, reinterpret_cast<void*>(&S::Realloc)},
             {Heap::RunTime, "free", N, reinterpret_cast<void*>(&S::Free)}}};
}

// Set N must stand at index N: Patch picks the set by the number RunTimeOf gives, and its
// functions forward to runTimes[N]. In another order, a block would be freed through a run-time
// that did not allocate it.
const std::array<std::array<StandIn, 4>, kMostRunTimes> kRunTimeStandIns{
    RunTimeStandInsOf<0>(), RunTimeStandInsOf<1>(), RunTimeStandInsOf<2>(), RunTimeStandInsOf<3>()};

const std::array<StandIn, 3> kKernelStandIns{{
    {Heap::Kernel, "HeapAlloc", 0, reinterpret_cast<void*>(&WatchedHeapAlloc)},
    {Heap::Kernel, "HeapReAlloc", 0, reinterpret_cast<void*>(&WatchedHeapReAlloc)},
    {Heap::Kernel, "HeapFree", 0, reinterpret_cast<void*>(&WatchedHeapFree)},
}};

// Whether `function` is one of the stand-ins, which a slot patched before already holds.
bool IsStandIn(ULONG_PTR function) {
    const auto is = [function](const StandIn& standIn) {
        return reinterpret_cast<ULONG_PTR>(standIn.function) == function;
    };
    return std::any_of(kKernelStandIns.begin(), kKernelStandIns.end(), is) ||
           std::any_of(kRunTimeStandIns.begin(), kRunTimeStandIns.end(),
                       [&](const auto& set) { return std::any_of(set.begin(), set.end(), is); });
}

template <class Fn>
void Find(Fn& fn, HMODULE module, const char* name) {
    // Leaves null when the module exports no such name; the callers test for that.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The run-time whose module holds `function`, which a slot of the plug-in resolved to; its number,
// or kMostRunTimes when there is no room or it lacks a heap function.
std::size_t RunTimeOf(ULONG_PTR function) {
    HMODULE module = nullptr;
    // Goes by the address in the slot, not the DLL's imported name, so an api-ms-win-crt-heap
    // import and a ucrtbase one that lead to the same module share an entry. The flag leaves the
    // module's reference count alone, so there is nothing to release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(function), &module)) {
        return kMostRunTimes;
    }
    for (std::size_t n = 0; n < kMostRunTimes; ++n) {
        RunTime& runTime = runTimes[n];
        if (runTime.module == module) {
            return n;
        }
        // Entries fill from the front, so the first free one means the module has not been met
        // before.
        if (runTime.module == nullptr) {
            Find(runTime.malloc, module, "malloc");
            Find(runTime.calloc, module, "calloc");
            Find(runTime.realloc, module, "realloc");
            Find(runTime.free, module, "free");
            Find(runTime.size, module, "_msize");
            if (!runTime.malloc || !runTime.calloc || !runTime.realloc || !runTime.free || !runTime.size) {
                return kMostRunTimes;
            }
            // Set last, so that an entry whose lookup failed still counts as free and is filled
            // afresh by the next run-time.
            runTime.module = module;
            return n;
        }
    }
    return kMostRunTimes;
}

bool FindKernelHeap() {
    const HMODULE module = GetModuleHandleW(L"kernel32.dll");
    Find(kernel.alloc, module, "HeapAlloc");
    Find(kernel.realloc, module, "HeapReAlloc");
    Find(kernel.free, module, "HeapFree");
    Find(kernel.size, module, "HeapSize");
    return kernel.alloc && kernel.realloc && kernel.free && kernel.size;
}

void Point(ULONG_PTR& slot, void* function) {
    DWORD previous = 0;
    // The loader may have left the import table read-only, so the slot is made writable for the
    // one store and then given its former protection.
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &previous);
    slot = reinterpret_cast<ULONG_PTR>(function);
    VirtualProtect(&slot, sizeof slot, previous, &previous);
}

// Points one import slot, named `name`, of a DLL of the kind `heap` at its stand-in; whether it
// was one the watch stands in for.
bool Patch(Heap heap, const char* name, ULONG_PTR& slot) {
    if (IsStandIn(slot)) {
        return true;
    }
    if (heap == Heap::Kernel) {
        for (const StandIn& standIn : kKernelStandIns) {
            // The name is compared first, so the real functions are looked up only for a slot that
            // is about to be patched.
            if (standIn.name == name && FindKernelHeap()) {
                Point(slot, standIn.function);
                return true;
            }
        }
        return false;
    }
    // Set 0 serves only for its names, which are the same in each set. Matching them before
    // RunTimeOf keeps a DLL's other imports from using up an entry.
    for (const StandIn& standIn : kRunTimeStandIns[0]) {
        if (standIn.name != name) {
            continue;
        }
        const std::size_t runTime = RunTimeOf(slot);
        if (runTime == kMostRunTimes) {
            return false;
        }
        for (const StandIn& own : kRunTimeStandIns[runTime]) {
            if (own.name == name) {
                Point(slot, own.function);
            }
        }
        return true;
    }
    return false;
}

// Patches every slot the module imports a heap function through; how many.
int PatchImports(HMODULE module) {
    // A module's handle is the address of its image, and the offsets in its headers count from
    // there.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return 0;
    }
    int patched = 0;
    // A descriptor whose Name is 0 ends the table.
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0; ++dll) {
        const Heap heap = HeapOf(reinterpret_cast<const char*>(base + dll->Name));
        if (heap == Heap::None) {
            continue;
        }
        const DWORD namesAt = dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        // Names and slots run in parallel: entry i of one names the function whose address is in
        // entry i of the other. A zero entry ends the list.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by number carries no name to compare, so its slot is left alone.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            patched += Patch(heap, reinterpret_cast<const char*>(name->Name), slots->u1.Function) ? 1 : 0;
        }
    }
    return patched;
}

}  // namespace

AllocationTally* WatchHeapImports(void* module, std::string& error) {
    if (PatchImports(static_cast<HMODULE>(module)) == 0) {
        error =
            "the library imports no heap function the watch knows (malloc, calloc, realloc or free from msvcrt.dll, "
            "ucrtbase.dll or api-ms-win-crt-heap-*, or HeapAlloc, HeapReAlloc or HeapFree from KERNEL32.dll)";
        return nullptr;
    }
    // The tally is this file's own static object; the caller must not delete it.
    return &tally;
}

}  // namespace tamrix::host::check
