#include "process_counters.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
//
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <malloc.h>
#include <pthread.h>

#include <climits>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TAMRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMRIX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(TAMRIX_ADDRESS_SANITIZER)
// The sanitizer's own count of the heap, whose malloc stands in for the C library's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace tamrix::host::check {
namespace {

#if defined(_WIN32)
// Every process has 64 TLS indexes and 1024 more in its expansion block.
constexpr std::int64_t kTlsSlots = TLS_MINIMUM_AVAILABLE + 1024;

// The slots still free: taken until the system has no more, then all given back.
std::int64_t FreeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot; taken.size() <= kTlsSlots && (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) {
        taken.push_back(slot);
    }
    for (const DWORD slot : taken) {
        TlsFree(slot);
    }
    return static_cast<std::int64_t>(taken.size());
}

std::int64_t Threads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    std::int64_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

// The handles that answer GetHandleInformation. A handle is a multiple of 4 and the system hands
// out the lowest free one, so the table ends where a long run of unused values begins. Counted
// one by one since Wine's GetProcessHandleCount always reports 0.
std::int64_t Handles() {
    constexpr std::uintptr_t kStep = 4;
    constexpr std::uintptr_t kEmptyRun = 1024;
    std::int64_t count = 0;
    for (std::uintptr_t value = kStep, unused = 0; unused < kEmptyRun; value += kStep) {
        DWORD flags = 0;
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
        count += open ? 1 : 0;
        unused = open ? 0 : unused + 1;
    }
    return count;
}

// The private memory committed in the address space: heaps, and blocks a library takes directly.
std::int64_t Memory() {
    std::int64_t committed = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            committed += static_cast<std::int64_t>(region.RegionSize);
        }
    }
    return committed;
}
#else
std::int64_t FreeTlsSlots() {
    std::vector<pthread_key_t> taken;
    for (pthread_key_t key; taken.size() <= PTHREAD_KEYS_MAX && pthread_key_create(&key, nullptr) == 0;) {
        taken.push_back(key);
    }
    for (const pthread_key_t key : taken) {
        pthread_key_delete(key);
    }
    return static_cast<std::int64_t>(taken.size());
}

// The entries of a folder under /proc, "." and ".." left out.
std::int64_t EntriesOf(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    std::int64_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return count;
}

std::int64_t Threads() {
    return EntriesOf("/proc/self/task");
}

// The folder's own descriptor is among them, the same on every reading.
std::int64_t Handles() {
    return EntriesOf("/proc/self/fd");
}

std::int64_t Memory() {
#if defined(TAMRIX_ADDRESS_SANITIZER)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
#endif
}
#endif

#if defined(_WIN32)
constexpr std::int64_t kThreadLocalSlots = kTlsSlots;
#else
constexpr std::int64_t kThreadLocalSlots = PTHREAD_KEYS_MAX;
#endif

}  // namespace

ProcessCounters ReadProcessCounters() {
    ProcessCounters counters{};
    counters[static_cast<std::size_t>(Counter::ThreadLocalSlots)] = kThreadLocalSlots - FreeTlsSlots();
    counters[static_cast<std::size_t>(Counter::Threads)] = Threads();
    counters[static_cast<std::size_t>(Counter::Handles)] = Handles();
    counters[static_cast<std::size_t>(Counter::Memory)] = Memory();
    return counters;
}

}  // namespace tamrix::host::check
