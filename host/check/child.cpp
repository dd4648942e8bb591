#include "child.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "allocation_watch.h"
#include "call_trace.h"
#include "escaped_exception.h"
#include "handlers_left.h"
#include "host/plugin_library.h"
#include "plugin_calls.h"
#include "rule_table.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#endif
#endif

namespace tamrix::host::check {
namespace {

constexpr int kNoSuchJob = 2;

#if defined(_WIN32)
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TraceFault();
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The Windows loader catches what a library's start-up or shut-down raises and goes on, so the
// child looks at each exception first, while the library loads or unloads: an error (but a C++
// exception, which the library may catch itself) ends the child with its code.
LONG CALLBACK EndOnLoaderException(EXCEPTION_POINTERS* exception) {
    constexpr DWORD kErrorSeverity = 0xC0000000;
    constexpr DWORD kCppException = 0xE06D7363;
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if ((code & kErrorSeverity) == kErrorSeverity && code != kCppException) {
        TerminateProcess(GetCurrentProcess(), code);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
#endif

// While alive, an exception in the library's load or unload ends the child (Windows; elsewhere a
// crash there ends it anyway).
class LoaderWatch {
public:
#if defined(_WIN32)
    LoaderWatch() : handler_(AddVectoredExceptionHandler(1, EndOnLoaderException)) {}
    ~LoaderWatch() {
        RemoveVectoredExceptionHandler(handler_);
    }
    LoaderWatch(const LoaderWatch&) = delete;
    LoaderWatch& operator=(const LoaderWatch&) = delete;

private:
    PVOID handler_;
#endif
};

[[noreturn]] void EndNow(int status) {
    std::fflush(nullptr);
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    std::_Exit(status);
}

int Conclude(const Verdict& verdict) {
    std::string detail = verdict.detail;
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    std::replace(detail.begin(), detail.end(), '\r', ' ');
    WriteRecord("verdict", std::string(StatusName(verdict.status)) + " " + detail);
    return verdict.status == Status::Fail ? kChildFailed : kChildPassed;
}

std::string Hex(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

Verdict Describe(const std::filesystem::path& library, PluginCalls* calls) {
    if (calls == nullptr) {
        std::string error;
        PluginLibrary::Open(library, error);
        return Fail(error);
    }
    const char* title = calls->Title();
    if (title == nullptr) {
        return Fail("GetTitle returned NULL");
    }
    const std::optional<std::size_t> length = TitleLength(title);
    if (!length) {
        return Fail("the title has no NUL within " + std::to_string(kLongestTitle) + " bytes");
    }
    WriteRecord("title", Hex(std::string_view(title, *length)));
    return Pass();
}

// A rule that loads the library itself: the child only reports.
int RunOnUnloaded(const Rule& rule, const std::filesystem::path& library, const std::filesystem::path& dir,
                  const Settings& settings) {
    CheckingPhase();
    Subject subject{library, nullptr, nullptr, settings, dir.parent_path(), TimeLimit(rule, settings)};
    EndNow(Conclude(rule.check(subject)));
}

}  // namespace

void EndQuietlyOnCrash() {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndWithExceptionCode);
#else
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif
}

namespace {

int RunRuleChild(std::string_view job, const std::filesystem::path& library, const std::filesystem::path& dir,
                 const Settings& settings) {
    const Rule* rule = FindRule(job);
    if (rule == nullptr && job != kDescribeJob) {
        return kNoSuchJob;
    }
#if !defined(_WIN32)
    // Before anything of the report exists: the program starts again and writes it from scratch.
    std::string restart;
    if (rule != nullptr && rule->child == Child::WatchesHeap && !AllocationShimLoaded()) {
        RestartWithAllocationShim(restart);
    }
#endif
    if (!OpenReport(dir / kReportFile)) {
        return kNoSuchJob;
    }
    EndQuietlyOnCrash();
    StartTrace(dir);
#if !defined(_WIN32)
    if (!restart.empty()) {
        return Conclude({Status::Skip, "cannot watch the library's heap: " + restart});
    }
#endif
    if (rule != nullptr && rule->child == Child::LeavesLibrary) {
        return RunOnUnloaded(*rule, library, dir, settings);
    }
    WriteRecord("phase", "the load");
    std::string error;
    std::unique_ptr<SharedLibrary> loaded;
    HandlersLeft handlers;
    {
        [[maybe_unused]] const LoaderWatch watch;
        loaded = SharedLibrary::Load(library, error);
    }
    if (!loaded) {
        return Conclude(Fail("does not load: " + error));
    }
    handlers.Loaded(*loaded);
    if (rule != &Rules().front()) {
        RepairReport();  // a load that closes descriptors is library-loads' to report
    }
    CheckingPhase();
    std::optional<PluginCalls> calls = PluginCalls::Resolve(*loaded);
    int status = 0;
    if (rule == nullptr) {
        status = Conclude(Describe(library, calls ? &*calls : nullptr));
    } else if (rule->needsPlugin && !calls) {
        status = Conclude({Status::Skip, "needs all three exports"});
    } else {
        Subject subject{library,  loaded.get(),      calls ? &*calls : nullptr,
                        settings, dir.parent_path(), TimeLimit(*rule, settings)};
        status = Conclude(rule->check(subject));
    }
    if (rule != nullptr && rule == &Rules().front()) {
        WriteRecord("phase", "the unload");
        {
            [[maybe_unused]] const LoaderWatch watch;
            loaded.reset();
        }
        if (const std::string left = handlers.AfterUnload(); !left.empty()) {
            // A second verdict: the first, on the load, still lets the other rules run.
            return Conclude(Fail("the unload left " + left + " pointing into the library"));
        }
        return status;
    }
    // Only library-loads looks at the unload; the other rules end here, so that a fault there fails
    // that one rule alone.
    EndNow(status);
}

}  // namespace

int RunChild(std::string_view job, const std::filesystem::path& library, const std::filesystem::path& dir,
             const Settings& settings, long long parent) {
#if defined(__linux__)
    // Should the parent die, even by SIGKILL, so does the child; what it started goes with its
    // process group, which the parent kills. (On Windows the parent's job object does both.) A
    // parent that died before this request has left the child to another process: it ends as it
    // would have with the parent.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent != 0 && getppid() != parent) {
        _exit(kChildFailed);
    }
#else
    static_cast<void>(parent);
#endif
    // The library's calls are the only code here that may throw what nothing catches: an exception
    // that leaves an export ends the child with its description and no verdict.
    try {
        return RunRuleChild(job, library, dir, settings);
    } catch (...) {
        WriteRecord("exception", DescribeCurrentException());
        EndNow(kChildFailed);
    }
}

}  // namespace tamrix::host::check
