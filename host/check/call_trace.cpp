#include "call_trace.h"

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "child_protocol.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#endif

namespace tamrix::host::check {
namespace {

constexpr std::array<std::string_view, 3> kExportNames{"GetTitle", "ProcessBuffer", "FreeBuffer"};

// The texts saved; the oldest file goes when more are kept, which only a check that makes texts by
// the thousand (fuzzed texts) ever does, long after the call that passed it has returned.
constexpr std::size_t kMostTexts = 64;

struct SavedText {
    const void* at = nullptr;
    unsigned number = 0;
};

struct Trace {
    std::filesystem::path dir;
    std::mutex mutex;  // guards the texts
    std::array<SavedText, kMostTexts> texts{};
    unsigned textsSaved = 0;
    std::atomic<std::uint64_t> calls{0};
};
Trace* trace = nullptr;  // set once, before any call is traced

// The call each thread is in, for a crash handler, which may neither lock nor allocate.
struct Running {
    std::atomic<std::uintptr_t> thread{0};
    std::atomic<std::uint64_t> call{0};
};
std::array<Running, 64> running;

std::uintptr_t ThisThread() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#else
    return static_cast<std::uintptr_t>(pthread_self());
#endif
}

Running* Slot(bool claim) {
    const std::uintptr_t self = ThisThread();
    for (Running& slot : running) {
        if (slot.thread.load() == self) {
            return &slot;
        }
    }
    for (Running& slot : running) {
        std::uintptr_t free = 0;
        if (claim && slot.thread.compare_exchange_strong(free, self)) {
            return &slot;
        }
    }
    return nullptr;
}

// Digits of `value` at the end of `buffer`, which they end; returns where they begin.
char* Digits(std::uint64_t value, char* end) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

// Appends to a record's words in a fixed buffer, so that tracing allocates nothing.
class Words {
public:
    Words& Add(std::string_view words) {
        const std::size_t room = sizeof bytes_ - length_;
        const std::size_t taken = words.size() < room ? words.size() : room;
        std::memcpy(bytes_ + length_, words.data(), taken);
        length_ += taken;
        return *this;
    }
    Words& Add(std::uint64_t number) {
        char digits[24];
        char* end = digits + sizeof digits;
        const char* start = Digits(number, end);
        return Add(std::string_view(start, static_cast<std::size_t>(end - start)));
    }
    std::string_view get() const { return {bytes_, length_}; }

private:
    char bytes_[96];
    std::size_t length_ = 0;
};

unsigned SavedNumber(const void* text) {
    if (text == nullptr) {
        return 0;
    }
    const std::lock_guard<std::mutex> lock(trace->mutex);
    for (const SavedText& saved : trace->texts) {
        if (saved.at == text) {
            return saved.number;
        }
    }
    return 0;
}

std::filesystem::path TextFile(unsigned number) {
    return trace->dir / (std::string(kTextFile) + "-" + std::to_string(number));
}

#if !defined(_WIN32)
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
std::array<struct sigaction, kCrashSignals.size()> previous{};

// Notes the call, then lets the crash go on as it would have: to the handler there was before
// (a sanitizer's), or to the default end of the process when the fault comes again.
void OnCrash(int signal, siginfo_t* info, void* context) {
    TraceFault();
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        if (kCrashSignals[i] != signal) {
            continue;
        }
        sigaction(signal, &previous[i], nullptr);
        if ((previous[i].sa_flags & SA_SIGINFO) != 0 && previous[i].sa_sigaction != nullptr) {
            previous[i].sa_sigaction(signal, info, context);
        } else if (previous[i].sa_handler != SIG_DFL && previous[i].sa_handler != SIG_IGN) {
            previous[i].sa_handler(signal);
        }
    }
}

void NoteCrashes() {
    // A stack of its own for the handler, so that a stack overflow of the child's main thread is
    // noted too; it lives as long as the process.
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &action, &previous[i]);
    }
}
#endif

class TracingWatch : public CallWatch {
public:
    std::uint64_t Before(Export call, const void* argument) const override { return TraceCallStart(call, argument); }
    void After(std::uint64_t call) const override { TraceCallEnd(call); }
};
const TracingWatch tracing;

}  // namespace

void StartTrace(const std::filesystem::path& dir) {
    static Trace started;
    started.dir = dir;
    trace = &started;
#if !defined(_WIN32)
    NoteCrashes();
#endif
}

const CallWatch* TraceWatch() {
    return trace != nullptr ? &tracing : nullptr;
}

void KeepText(std::string_view text) {
    if (trace == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> lock(trace->mutex);
    SavedText* slot = &trace->texts[trace->textsSaved % kMostTexts];
    for (SavedText& saved : trace->texts) {
        if (saved.at == text.data()) {
            slot = &saved;
        }
    }
    if (slot->number != 0) {
        std::error_code ignored;
        std::filesystem::remove(TextFile(slot->number), ignored);
    }
    const unsigned number = ++trace->textsSaved;
    std::ofstream(TextFile(number), std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    *slot = {text.data(), number};
    WriteRecord("text", Words().Add(number).get());
}

std::uint64_t TraceCallStart(CallWatch::Export call, const void* argument) {
    if (trace == nullptr) {
        return 0;
    }
    const std::uint64_t number = ++trace->calls;
    Words words;
    words.Add(number).Add(" ").Add(kExportNames[static_cast<std::size_t>(call)]);
    if (call == CallWatch::Export::ProcessBuffer) {
        if (const unsigned text = SavedNumber(argument); text != 0) {
            words.Add(" ").Add(text);
        }
    }
    WriteRecord("call", words.get());
    if (Running* slot = Slot(true)) {
        slot->call = number;
    }
    return number;
}

void TraceCallEnd(std::uint64_t call) {
    if (trace == nullptr) {
        return;
    }
    if (Running* slot = Slot(false)) {
        slot->call = 0;
        slot->thread = 0;
    }
    WriteRecord("done", Words().Add(call).get());
}

void TracePhase(std::string_view phase) {
    if (trace != nullptr) {
        WriteRecord("phase", phase);
    }
}

void TraceContext(std::string_view words) {
    if (trace != nullptr) {
        WriteRecord("context", words);
    }
}

void TraceFault() {
    if (trace == nullptr) {
        return;
    }
    const std::uintptr_t self = ThisThread();
    for (const Running& slot : running) {
        if (slot.thread.load() == self && slot.call.load() != 0) {
            WriteRecord("fault", Words().Add(slot.call.load()).get());
        }
    }
}

}  // namespace tamrix::host::check
