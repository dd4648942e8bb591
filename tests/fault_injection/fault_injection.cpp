// The heap of the fault-injection build, linked in place of heap.cpp. Result blocks come through
// HeapAllocate, and the storage of the library's strings and containers through the replacement
// operator new and delete below, which are the library's own: its exports list hides them from the
// host. So every allocation the plug-in makes is counted here, and the one a test names fails.
#include "fault_injection.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "contract/heap.h"

namespace {

std::atomic<std::uint64_t> made{0};
std::atomic<std::uint64_t> failing{0};
std::atomic<std::int64_t> live{0};

void* Take(std::size_t size) noexcept {
    if (made.fetch_add(1) + 1 == failing.load()) {
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        live.fetch_add(1);
    }
    return block;
}

void Give(void* block) noexcept {
    if (block != nullptr) {
        live.fetch_sub(1);
        std::free(block);
    }
}

void* TakeOrThrow(std::size_t size) {
    void* block = Take(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// An over-aligned block lies inside a larger plain one, whose start is kept just before it.
void* TakeAligned(std::size_t size, std::align_val_t alignment) noexcept {
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t extra = align + sizeof(void*);
    if (size > SIZE_MAX - extra) {
        return nullptr;
    }
    void* plain = Take(size + extra);
    if (plain == nullptr) {
        return nullptr;
    }
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(plain) + extra - 1) & ~std::uintptr_t{align - 1};
    // An aligned address inside the block, made from its number.
    reinterpret_cast<void**>(at)[-1] = plain;  // NOLINT(performance-no-int-to-ptr)
    return reinterpret_cast<void*>(at);        // NOLINT(performance-no-int-to-ptr)
}

void* TakeAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    void* block = TakeAligned(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void GiveAligned(void* block) noexcept {
    if (block != nullptr) {
        Give(static_cast<void**>(block)[-1]);
    }
}

}  // namespace

namespace tamrix::contract {

void* HeapAllocate(std::size_t size) noexcept {
    return Take(size);
}

// A resize counts as an allocation, which a test can make fail like any other.
void* HeapResize(void* block, std::size_t size) noexcept {
    if (made.fetch_add(1) + 1 == failing.load()) {
        return nullptr;
    }
    return std::realloc(block, size == 0 ? 1 : size);
}

void HeapRelease(void* block) noexcept {
    Give(block);
}

}  // namespace tamrix::contract

void* operator new(std::size_t size) {
    return TakeOrThrow(size);
}
void* operator new[](std::size_t size) {
    return TakeOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Take(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return TakeAlignedOrThrow(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return TakeAlignedOrThrow(size, a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return TakeAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return TakeAligned(size, a);
}

void operator delete(void* block) noexcept {
    Give(block);
}
void operator delete[](void* block) noexcept {
    Give(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Give(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Give(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Give(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Give(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    GiveAligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    GiveAligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    GiveAligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    GiveAligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    GiveAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    GiveAligned(block);
}

extern "C" {

TAMRIX_EXPORT void TAMRIX_CALL FailAllocation(uint64_t nth) {
    failing.store(nth);
    made.store(0);
}

TAMRIX_EXPORT uint64_t TAMRIX_CALL CountAllocations(void) {
    return made.load();
}

TAMRIX_EXPORT int64_t TAMRIX_CALL CountLiveBlocks(void) {
    return live.load();
}

}  // extern "C"
