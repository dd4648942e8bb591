/*
 * Finds the handlers that still point into a library's memory after it was unloaded, names them
 * and replaces them. The order of use matters: the constructor records every handler before the
 * load, Loaded notes the library's address range while it is still mapped, and AfterUnload
 * compares the handlers of that moment with the range. Addresses are only compared here, never
 * called. Windows looks at the signal handlers of each C run-time and the unhandled-exception
 * filter, the other branch at the process's signal actions.
 */
#include "handlers_left.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace tamrix::host::check {
namespace {

#if defined(_WIN32)
// Stands in the place of a signal number for the filter, which is no signal; it has to differ from
// every number in kSignals.
constexpr int kExceptionFilter = -1;

// The signals of the C run-times' signal(), and what they are called.
struct Signal {
    int number;
    std::string_view name;
};
constexpr std::array<Signal, 7> kSignals{{{SIGINT, "SIGINT"},
                                          {SIGILL, "SIGILL"},
                                          {SIGFPE, "SIGFPE"},
                                          {SIGSEGV, "SIGSEGV"},
                                          {SIGTERM, "SIGTERM"},
                                          {21, "SIGBREAK"},
                                          {SIGABRT, "SIGABRT"}}};

using SignalFn = void(__cdecl*)(int);
using SetSignalFn = SignalFn(__cdecl*)(int, SignalFn);

// The signal() of each C run-time in the process that a plug-in may have set a handler with.
std::vector<SetSignalFn> SignalFunctions() {
    std::vector<SetSignalFn> found;
    // A slot's runTime is an index into this list, whose order is fixed, with a run-time that is
    // not loaded left out. GetModuleHandleW loads nothing and adds no reference.
    for (const wchar_t* name : {L"msvcrt.dll", L"ucrtbase.dll"}) {
        if (const HMODULE module = GetModuleHandleW(name)) {
            if (auto* set = reinterpret_cast<SetSignalFn>(reinterpret_cast<void*>(GetProcAddress(module, "signal")))) {
                found.push_back(set);
            }
        }
    }
    return found;
}

// What a handler points at now, read by setting it and setting it back.
std::uintptr_t Current(int number, std::size_t runTime) {
    // Neither interface has a plain read, but both setters return the previous value. For a moment
    // the default is in force, so a signal or exception arriving just then would get the default
    // treatment.
    if (number == kExceptionFilter) {
        const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
        SetUnhandledExceptionFilter(filter);
        return reinterpret_cast<std::uintptr_t>(filter);
    }
    const SetSignalFn set = SignalFunctions()[runTime];
    const SignalFn handler = set(number, SIG_DFL);
    set(number, handler);
    return reinterpret_cast<std::uintptr_t>(handler);
}

// The handler must go back through the run-time it was read from, as each keeps its own table. A
// value of 0 sets the default in both branches.
void Restore(int number, std::size_t runTime, std::uintptr_t before) {
    if (number == kExceptionFilter) {
        SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(before));
    } else {
        SignalFunctions()[runTime](number, reinterpret_cast<SignalFn>(before));
    }
}

std::string Name(int number) {
    if (number == kExceptionFilter) {
        return "the unhandled-exception filter";
    }
    for (const Signal& signal : kSignals) {
        if (signal.number == number) {
            return "the C run-time's handler of " + std::string(signal.name);
        }
    }
    return "a handler";
}
#else
std::uintptr_t Current(int number, std::size_t) {
    // Zeroed first, so that a number sigaction refuses, such as those the C library keeps for
    // itself, reads as address 0 and not as garbage.
    struct sigaction action {};
    sigaction(number, nullptr, &action);
    // The two fields may share storage, and SA_SIGINFO tells which of them holds the handler.
    return (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<std::uintptr_t>(action.sa_sigaction)
                                               : reinterpret_cast<std::uintptr_t>(action.sa_handler);
}

// The default: what it was is lost, and anything is better than a handler that is gone.
void Restore(int number, std::size_t, std::uintptr_t) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(number, &action, nullptr);
}

std::string Name(int number) {
    // The abbreviation comes without its prefix: 11 gives "SEGV" and so "the handler of SIGSEGV"
    // on Linux. Real-time signals have none and are named by number.
    const char* name = sigabbrev_np(number);
    return "the handler of " + (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(number));
}

// The span of the loaded object whose load address is `base`.
struct Span {
    std::uintptr_t base;
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};

// A callback of dl_iterate_phdr: 0 goes on to the next object, 1 stops at the one that matched.
// The span runs from the lowest segment to the end of the highest, gaps included: segments at base
// with size 0x1000 and at base + 0x2000 with size 0x800 give base to base + 0x2800.
int SpanOf(dl_phdr_info* info, std::size_t, void* data) {
    auto* span = static_cast<Span*>(data);
    if (info->dlpi_addr != span->base) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        span->low = span->low == 0 ? start : std::min(span->low, start);
        // The size in memory, not in the file, so that zero-filled data is covered too.
        span->high = std::max(span->high, start + segment.p_memsz);
    }
    return 1;
}
#endif

// Every handler a library could leave, as (number, run-time) pairs in one list.
struct Slot {
    int number;
    std::size_t runTime;
};

std::vector<Slot> Slots() {
    std::vector<Slot> slots;
#if defined(_WIN32)
    slots.push_back({kExceptionFilter, 0});
    for (std::size_t runTime = 0; runTime < SignalFunctions().size(); ++runTime) {
        for (const Signal& signal : kSignals) {
            slots.push_back({signal.number, runTime});
        }
    }
#else
    for (int number = 1; number < NSIG; ++number) {
        // The system lets no one change the action of these two.
        if (number != SIGKILL && number != SIGSTOP) {
            slots.push_back({number, 0});
        }
    }
#endif
    return slots;
}

}  // namespace

HandlersLeft::HandlersLeft() {
    for (const Slot& slot : Slots()) {
        before_.push_back({slot.number, slot.runTime, Current(slot.number, slot.runTime)});
    }
}

void HandlersLeft::Loaded(const SharedLibrary& library) {
#if defined(_WIN32)
    // A module handle is the address the DLL is mapped at, so its headers can be read there; this
    // works only while the DLL is loaded.
    const auto* base = static_cast<const BYTE*>(library.Handle());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    low_ = reinterpret_cast<std::uintptr_t>(base);
    high_ = low_ + nt->OptionalHeader.SizeOfImage;
#else
    link_map* map = nullptr;
    if (dlinfo(library.Handle(), RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        // If no object matches, the span stays 0 to 0, an empty range that no handler is inside.
        Span span{map->l_addr};
        dl_iterate_phdr(SpanOf, &span);
        low_ = span.low;
        high_ = span.high;
    }
#endif
}

std::string HandlersLeft::AfterUnload() {
    std::string left;
    const auto inside = [this](std::uintptr_t address) { return address >= low_ && address < high_; };
    for (const Handler& handler : before_) {
        // Whatever it was before: a library loaded again where it was may find its old handler there.
        if (!inside(Current(handler.number, handler.runTime))) {
            continue;
        }
        left += (left.empty() ? "" : ", ") + Name(handler.number);
        // An earlier handler inside the range is gone as well, so 0, the default, takes its place.
        // With a range of 0x7000 to 0x9000, a handler now at 0x7400 is reported; if it was at
        // 0x5000 before, Windows gets 0x5000 back, and if at 0x7200, the default.
        Restore(handler.number, handler.runTime, inside(handler.before) ? 0 : handler.before);
    }
    return left;
}

}  // namespace tamrix::host::check
