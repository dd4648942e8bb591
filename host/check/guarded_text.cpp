#include "guarded_text.h"

#include <cstring>

#include "child_protocol.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace tamrix::host::check {
namespace {

std::size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// What the fault handler knows of the watched text; set before the call, read in the handler.
struct Watched {
    const char* text = nullptr;    // its first byte
    const char* region = nullptr;  // the first byte of its first page
    const char* guard = nullptr;   // the first byte of the page after it
    std::size_t page = 0;
};
volatile Watched* watched = nullptr;
Watched watchedText;

// Digits of `value` at the end of `out`, which holds 24 bytes; returns the first digit.
char* Digits(unsigned long long value, char* end) {
    *--end = '\0';
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

// Writes the verdict for a fault at `address` and ends the child, or returns when the fault is not
// at the watched text. Only async-signal-safe calls.
void ReportFault(const char* address, bool write) {
    if (watched == nullptr) {
        return;
    }
    const Watched& w = watchedText;
    if (address < w.region || address >= w.guard + w.page) {
        return;
    }
    char message[192] = "fail ";
    char number[24];
    if (address >= w.guard) {
        std::strcat(message, write ? "wrote past the NUL of the input text, at offset "
                                   : "read past the NUL of the input text, at offset ");
        std::strcat(message, Digits(static_cast<unsigned long long>(address - w.text), number + sizeof number));
        std::strcat(message, " of a text of ");
        std::strcat(message, Digits(static_cast<unsigned long long>(w.guard - 1 - w.text), number + sizeof number));
        std::strcat(message, " bytes");
    } else if (address >= w.text) {
        std::strcat(message, "wrote into the input text at offset ");
        std::strcat(message, Digits(static_cast<unsigned long long>(address - w.text), number + sizeof number));
    } else {
        std::strcat(message, "wrote ");
        std::strcat(message, Digits(static_cast<unsigned long long>(w.text - address), number + sizeof number));
        std::strcat(message, " bytes before the input text");
    }
    WriteRecord("verdict", message);
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), kChildFailed);
#else
    _exit(kChildFailed);
#endif
}

#if defined(_WIN32)
PVOID handler = nullptr;

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        ReportFault(reinterpret_cast<const char*>(record.ExceptionInformation[1]), record.ExceptionInformation[0] == 1);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
struct sigaction previous {};

void OnFault(int signal, siginfo_t* info, void* context) {
    bool write = false;
#if defined(__x86_64__)
    // The page fault's error code: bit 1 is set for a write.
    write = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
#endif
    ReportFault(static_cast<const char*>(info->si_addr), write);
    // Not the text: the fault is the plug-in's own, and the child ends on it as it would have.
    sigaction(signal, &previous, nullptr);
}
#endif

}  // namespace

GuardedText::GuardedText(std::string_view text) {
    const std::size_t page = PageSize();
    textPages_ = (text.size() + 1 + page - 1) / page;
    const std::size_t bytes = (textPages_ + 1) * page;
#if defined(_WIN32)
    region_ = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    region_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
#endif
    if (region_ == nullptr) {
        return;
    }
    char* start = region_ + textPages_ * page - (text.size() + 1);
    std::memcpy(start, text.data(), text.size());
    start[text.size()] = '\0';
    text_ = start;
#if defined(_WIN32)
    DWORD old = 0;
    VirtualProtect(region_, textPages_ * page, PAGE_READONLY, &old);
    VirtualProtect(region_ + textPages_ * page, page, PAGE_NOACCESS, &old);
#else
    mprotect(region_, textPages_ * page, PROT_READ);
    mprotect(region_ + textPages_ * page, page, PROT_NONE);
#endif
}

GuardedText::~GuardedText() {
    if (region_ == nullptr) {
        return;
    }
#if defined(_WIN32)
    VirtualFree(region_, 0, MEM_RELEASE);
#else
    munmap(region_, (textPages_ + 1) * PageSize());
#endif
}

bool GuardedText::Unchanged(std::string_view text) const {
    return text_ != nullptr && std::memcmp(text_, text.data(), text.size()) == 0 && text_[text.size()] == '\0';
}

FaultWatch::FaultWatch(const GuardedText& text) {
    const std::size_t page = PageSize();
    watchedText = Watched{text.get(), text.region(), text.region() + text.textPages() * page, page};
    watched = &watchedText;
#if defined(_WIN32)
    handler = AddVectoredExceptionHandler(1, OnException);
#else
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous);
#endif
}

FaultWatch::~FaultWatch() {
#if defined(_WIN32)
    RemoveVectoredExceptionHandler(handler);
#else
    sigaction(SIGSEGV, &previous, nullptr);
#endif
    watched = nullptr;
}

}  // namespace tamrix::host::check
