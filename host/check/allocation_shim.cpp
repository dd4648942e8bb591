// The allocation watch of Linux: a library that a check's child process starts with (LD_PRELOAD),
// so that its malloc family and operator new stand in for the C library's in every module of the
// process, a plug-in's included, without rebuilding it. Each forwards to the function it hides
// (libc's, or a sanitizer's), counting and refusing as the tally says while a check arms it.
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "allocation_tally.h"

namespace {

using tamrix::host::check::AllocationTally;

AllocationTally tally;

struct Heap {
    void* (*malloc)(std::size_t);
    void* (*calloc)(std::size_t, std::size_t);
    void* (*realloc)(void*, std::size_t);
    void (*free)(void*);
    void* (*memalign)(std::size_t, std::size_t);
    int (*posixMemalign)(void**, std::size_t, std::size_t);
    void* (*alignedAlloc)(std::size_t, std::size_t);
    std::size_t (*usableSize)(void*);
};
Heap heap{};
bool resolving = false;

// While dlsym looks the hidden functions up it may allocate itself; those few blocks come from
// here and are never given back.
alignas(16) char early[64 * 1024];
std::size_t earlyUsed = 0;

bool IsEarly(const void* block) {
    return block >= early && block < early + sizeof early;
}

void* EarlyBlock(std::size_t size) {
    const std::size_t rounded = (size + 15) & ~std::size_t{15};
    if (rounded > sizeof early - earlyUsed) {
        return nullptr;
    }
    void* block = early + earlyUsed;
    earlyUsed += rounded;
    return block;
}

template <class Fn>
void Find(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The first allocation of the process comes before any second thread exists.
bool Resolved() {
    if (heap.free != nullptr) {
        return true;
    }
    if (resolving) {
        return false;
    }
    resolving = true;
    Find(heap.malloc, "malloc");
    Find(heap.calloc, "calloc");
    Find(heap.realloc, "realloc");
    Find(heap.memalign, "memalign");
    Find(heap.posixMemalign, "posix_memalign");
    Find(heap.alignedAlloc, "aligned_alloc");
    Find(heap.usableSize, "malloc_usable_size");
    Find(heap.free, "free");
    resolving = false;
    return true;
}

// Sizes are asked for only while armed: a sanitizer's heap answers no question before it has
// started, and the C library's first calls come earlier.
bool Watching() {
    return tally.armed.load(std::memory_order_relaxed);
}

void* Counted(void* block) {
    if (block != nullptr && Watching()) {
        tally.Took(heap.usableSize(block));
    }
    return block;
}

void Released(void* block) {
    if (Watching()) {
        tally.Gave(heap.usableSize(block));
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) AllocationTally* TamrixAllocationTally(void) {
    return &tally;
}

// The C library declares these with reserved parameter names; ours are plain.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
__attribute__((visibility("default"))) void* malloc(std::size_t size) {
    if (!Resolved()) {
        return EarlyBlock(size);
    }
    return tally.Admit() ? Counted(heap.malloc(size)) : nullptr;
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) {
    if (!Resolved()) {
        return size != 0 && count > sizeof early / size ? nullptr : EarlyBlock(count * size);
    }
    return tally.Admit() ? Counted(heap.calloc(count, size)) : nullptr;
}

__attribute__((visibility("default"))) void free(void* block) {
    if (block == nullptr || IsEarly(block)) {
        return;
    }
    Released(block);
    heap.free(block);
}

__attribute__((visibility("default"))) void* realloc(void* block, std::size_t size) {
    if (block == nullptr) {
        return malloc(size);
    }
    if (IsEarly(block)) {
        void* moved = malloc(size);
        if (moved != nullptr) {
            std::memcpy(moved, block, std::min<std::size_t>(size, early + sizeof early - static_cast<char*>(block)));
        }
        return moved;
    }
    if (!tally.Admit()) {
        return nullptr;
    }
    const std::size_t before = Watching() ? heap.usableSize(block) : 0;
    void* moved = heap.realloc(block, size);
    if (Watching() && (moved != nullptr || size == 0)) {
        tally.Gave(before);
        Counted(moved);
    }
    return moved;
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size) {
    return Resolved() && tally.Admit() ? Counted(heap.memalign(alignment, size)) : nullptr;
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Resolved() && tally.Admit() ? Counted(heap.alignedAlloc(alignment, size)) : nullptr;
}

__attribute__((visibility("default"))) int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    if (!Resolved() || !tally.Admit()) {
        return ENOMEM;
    }
    const int failed = heap.posixMemalign(block, alignment, size);
    if (failed == 0) {
        Counted(*block);
    }
    return failed;
}

}  // extern "C"

// operator new and delete through the functions above, so that a sanitizer's own operator new,
// which bypasses malloc, is counted too.
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

__attribute__((visibility("default"))) void* operator new(std::size_t size) {
    void* block = malloc(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size) {
    return operator new(size);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return malloc(size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return malloc(size);
}
__attribute__((visibility("default"))) void operator delete(void* block) noexcept {
    free(block);
}
__attribute__((visibility("default"))) void operator delete[](void* block) noexcept {
    free(block);
}
__attribute__((visibility("default"))) void operator delete(void* block, std::size_t) noexcept {
    free(block);
}
__attribute__((visibility("default"))) void operator delete[](void* block, std::size_t) noexcept {
    free(block);
}
__attribute__((visibility("default"))) void operator delete(void* block, const std::nothrow_t&) noexcept {
    free(block);
}
__attribute__((visibility("default"))) void operator delete[](void* block, const std::nothrow_t&) noexcept {
    free(block);
}
