// The rule that every export uses the C calling convention: the caller passes the argument on the
// stack and removes it, so that the stack pointer is where the caller left it after each call, and
// the callee reads nothing from the registers. A __stdcall export pops its own argument; a
// __fastcall one takes it from ECX.
#include <string>

#include "host_text.h"
#include "rules.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tamrix::host::check {
namespace {

std::string Popping(const char* name, std::ptrdiff_t popped) {
    return std::string(name) + " pops " + std::to_string(popped) + " bytes of its arguments itself (__stdcall?)";
}

constexpr char kText[] = "select a from t";

// A ProcessBuffer that keeps the contract gives NULL for NULL: one that does so for a text on the
// stack while ECX and EDX hold NULL, and a result when they hold the text too, reads a register.
std::string ProcessFromRegisters(PluginCalls& calls) {
    const HostText text(kText);
    char* onStack = calls.Process(text.get(), nullptr);
    if (onStack != nullptr) {
        calls.Free(onStack);
        return {};
    }
    char* inRegisters = calls.Process(text.get());
    if (inRegisters == nullptr) {
        return {};  // NULL whatever it is given: the rules about results say so
    }
    calls.Free(inRegisters);
    return "ProcessBuffer takes its text from the register ECX, not from the stack (__fastcall?): it gave NULL for a "
           "text on the stack with NULL in ECX and EDX, and a result with the text there too";
}

#if defined(_WIN32)
// Whether a heap of the process holds `block`, as a block in use or inside one.
bool HeapHolds(const void* block) {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    const auto* at = static_cast<const char*>(block);
    bool held = false;
    for (DWORD i = 0; i < count && i < 256 && !held; ++i) {
        if (!HeapLock(heaps[i])) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (!held && HeapWalk(heaps[i], &entry)) {
            const auto* data = static_cast<const char*>(entry.lpData);
            held = (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 && at >= data && at < data + entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return held;
}

// A FreeBuffer that frees a result from the stack leaves it in use when the result is on the stack
// and NULL in ECX and EDX only if it reads a register. Told apart only where the heap shows a
// result in use and a result freed.
std::string FreeFromRegisters(PluginCalls& calls) {
    const HostText text(kText);
    char* kept = calls.Process(text.get());
    char* freed = calls.Process(text.get());
    if (freed != nullptr) {
        calls.Free(freed);
    }
    if (kept == nullptr || freed == nullptr || !HeapHolds(kept) || HeapHolds(freed)) {
        if (kept != nullptr) {
            calls.Free(kept);
        }
        return {};
    }
    calls.Free(kept, nullptr);
    if (!HeapHolds(kept)) {
        return {};
    }
    calls.Free(kept);
    return "FreeBuffer takes its block from the register ECX, not from the stack (__fastcall?): a result on the stack "
           "with NULL in ECX and EDX stayed in use";
}
#else
std::string FreeFromRegisters(PluginCalls&) {
    return {};
}
#endif

}  // namespace

std::string ConventionBroken(PluginCalls& calls) {
    calls.Title();
    const HostText text(kText);
    // FreeBuffer(NULL) is free-any-order's: this rule frees only real results.
    calls.Free(calls.Process(text.get()));
    calls.Free(calls.Process(text.get()));
    const PluginCalls::Popped& popped = calls.StackPopped();
    if (popped.process != 0) {
        return Popping("ProcessBuffer", popped.process);
    }
    if (popped.free != 0) {
        return Popping("FreeBuffer", popped.free);
    }
    if (popped.title != 0) {
        return Popping("GetTitle", popped.title);
    }
    for (const auto& registers : {ProcessFromRegisters, FreeFromRegisters}) {
        if (std::string read = registers(calls); !read.empty()) {
            return read;
        }
    }
    return {};
}

Verdict CdeclCalls(Subject& subject) {
    const std::string broken = ConventionBroken(*subject.calls);
    return broken.empty() ? Pass() : Fail(broken);
}

}  // namespace tamrix::host::check
