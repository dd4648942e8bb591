#include "process_footprint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: the snapshot and memory declarations build on it.
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

#if !defined(_WIN32) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
// The sanitizer run-time's own counts of the bytes its allocator holds for the program and from
// the system (declared in its allocator_interface.h, which not every compiler installs).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_heap_size();
#endif

namespace tamrix::host {
namespace {

#if defined(_WIN32)
std::int64_t FreeTlsSlots() {
    std::vector<DWORD> taken;
    taken.reserve(2048);
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) {
        taken.push_back(slot);
    }
    for (DWORD slot : taken) {
        TlsFree(slot);
    }
    return static_cast<std::int64_t>(taken.size());
}

std::int64_t Threads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const DWORD self = GetCurrentProcessId();
    std::int64_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == self ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

// The handles of this process, each value tried in turn. Wine answers GetProcessHandleCount with
// 0, and its server, asked for the system's whole handle table while other processes start and end,
// was seen to crash, leaving every process of the prefix waiting for it for ever. Handles closed
// leave holes below open ones, so the count steps over kHandleGap values in a row that are none
// before it ends; Wine gives a new handle the lowest free value, so a handle kept a load is found.
std::int64_t HandlesByValue() {
    constexpr ULONG_PTR kHandleGap = 1024;
    constexpr ULONG_PTR kStep = 4;  // handle values are multiples of 4
    std::int64_t count = 0;
    for (ULONG_PTR value = kStep, lastOpen = 0; value - lastOpen <= kStep * kHandleGap; value += kStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            lastOpen = value;
        }
    }
    return count;
}

std::int64_t Handles() {
    if (DWORD count = 0; GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
        return std::int64_t{count};
    }
    return HandlesByValue();
}

std::int64_t BusyBytes(HANDLE heap) {
    std::int64_t bytes = 0;
    if (!HeapLock(heap)) {
        return 0;
    }
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
            bytes += entry.cbData;
        }
    }
    HeapUnlock(heap);
    return bytes;
}

std::int64_t HeapBytes() {
    // A fixed table: allocating it would change the figure being taken.
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    if (count == 0 || count > 256) {
        return -1;
    }
    std::int64_t bytes = 0;
    for (DWORD i = 0; i < count; ++i) {
        bytes += BusyBytes(heaps[i]);
    }
    return bytes;
}

std::int64_t CommittedBytes() {
    std::int64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (auto at = std::uintptr_t{0}; VirtualQuery(reinterpret_cast<LPCVOID>(at), &region, sizeof region) != 0;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            bytes += static_cast<std::int64_t>(region.RegionSize);
        }
        const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (next <= at) {
            break;
        }
        at = next;
    }
    return bytes;
}
#else
std::int64_t FreeTlsSlots() {
    std::vector<pthread_key_t> taken;
    taken.reserve(2048);
    pthread_key_t key;
    while (pthread_key_create(&key, nullptr) == 0) {
        taken.push_back(key);
    }
    for (pthread_key_t each : taken) {
        pthread_key_delete(each);
    }
    return static_cast<std::int64_t>(taken.size());
}

// Entries of a /proc folder other than . and .., less the descriptor that reads the folder when
// it lists descriptors.
std::int64_t Entries(const char* folder, bool ownDescriptor) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    std::int64_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        count += entry->d_name[0] == '.' ? 0 : 1;
    }
    closedir(dir);
    return ownDescriptor ? count - 1 : count;
}

std::int64_t Threads() {
    return Entries("/proc/self/task", false);
}

std::int64_t Handles() {
    return Entries("/proc/self/fd", true);
}

std::int64_t HeapBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's allocator serves every block; malloc's arenas stay empty.
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

// What the C heap holds from the system: its arenas and its mapped blocks, in use or not.
std::int64_t HeapHeldBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<std::int64_t>(__sanitizer_get_heap_size());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.arena + info.hblkhd);
#else
    return -1;
#endif
}

// The sizes of the private writable mappings in /proc/self/maps ("start-end rw-p ..."), read
// without the C heap, whose figure this is compared with.
std::int64_t PrivateWritableBytes() {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return -1;
    }
    std::int64_t bytes = 0;
    char buffer[8192];
    std::size_t held = 0;
    for (ssize_t got = 0; (got = read(maps, buffer + held, sizeof buffer - held)) > 0;) {
        held += static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (std::size_t end = start; end < held; ++end) {
            if (buffer[end] != '\n') {
                continue;
            }
            buffer[end] = '\0';
            unsigned long long low = 0, high = 0;
            char perms[8] = {};
            if (std::sscanf(buffer + start, "%llx-%llx %7s", &low, &high, perms) == 3 && perms[1] == 'w' &&
                perms[3] == 'p') {
                bytes += static_cast<std::int64_t>(high - low);
            }
            start = end + 1;
        }
        std::memmove(buffer, buffer + start, held - start);
        held -= start;
    }
    close(maps);
    return bytes;
}

std::int64_t CommittedBytes() {
    const std::int64_t mapped = PrivateWritableBytes();
    const std::int64_t heap = HeapHeldBytes();
    return mapped < 0 || heap < 0 ? -1 : mapped - heap;
}
#endif

void AddGrowth(std::string& words, std::int64_t grown, const char* what) {
    if (grown <= 0) {
        return;
    }
    words += words.empty() ? "" : ", ";
    words += std::to_string(grown) + " " + what;
}

bool Known(std::int64_t earlier, std::int64_t later) {
    return earlier >= 0 && later >= 0;
}

}  // namespace

ProcessFootprint MeasureFootprint() {
    ProcessFootprint footprint;
    footprint.freeTlsSlots = FreeTlsSlots();
    footprint.threads = Threads();
    footprint.handles = Handles();
    footprint.heapBytes = HeapBytes();
    footprint.committedBytes = CommittedBytes();
    return footprint;
}

ProcessFootprint MeasureMemory() {
    ProcessFootprint footprint;
    footprint.heapBytes = HeapBytes();
    footprint.committedBytes = CommittedBytes();
    return footprint;
}

std::string FootprintGrowth(const ProcessFootprint& earlier, const ProcessFootprint& later,
                            std::int64_t heapAllowance) {
    std::string words;
    if (Known(earlier.freeTlsSlots, later.freeTlsSlots)) {
        AddGrowth(words, earlier.freeTlsSlots - later.freeTlsSlots, "free TLS slots fewer");
    }
    if (Known(earlier.threads, later.threads)) {
        AddGrowth(words, later.threads - earlier.threads, "threads more");
    }
    if (Known(earlier.handles, later.handles)) {
        AddGrowth(words, later.handles - earlier.handles, "handles more");
    }
    if (Known(earlier.heapBytes, later.heapBytes) && later.heapBytes - earlier.heapBytes > heapAllowance) {
        AddGrowth(words, later.heapBytes - earlier.heapBytes, "heap bytes more");
    }
    return words;
}

}  // namespace tamrix::host
