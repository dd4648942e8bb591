#include "file_view.h"

#include <cstdint>
#include <string>

#include "exit_status.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tamrix::cli {
namespace {

// A view saves what reading costs: the system maps the file's cached pages, many at each fault,
// where a fresh block costs a cleared page for every 4 KB and a copy of every byte. The NUL goes
// after the text in the view's last page, which is the process's own: on Windows the writing makes
// it so, and Windows refuses to cut a file in use short, which would take it back (under Wine a
// Unix program can: the filter then finds the NUL gone, or the fault handler finds the plug-in
// past the view's end); natively it is a page of its own from the start. Other programs' writes to the rest of the file
// show in the view while it is in use (the filter looks for a NUL again after the call).

// Bytes of the last page a view must leave after the text: the NUL, and room for a plug-in that
// reads a little past it, as a heap block's slack would forgive.
constexpr std::size_t kViewSlack = 64;

// The view in use, for the fault handler; tamrix reads one text at a time, on one thread. The
// message is made beforehand (on Windows in UTF-16 as well, for a console), so that the handler
// needs neither the heap nor the C run-time, whose locks the faulting code may hold.
struct WatchedView {
    const char* begin = nullptr;
    std::size_t size = 0;  // to the end of the last page: the NUL and the slack after it too
    std::size_t text = 0;  // the text's own bytes, before its NUL
    std::string line;
#if defined(_WIN32)
    std::wstring wideLine;
#endif
};
WatchedView watched;

bool InView(const void* address) {
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(watched.begin);
    return watched.begin != nullptr && offset < watched.size;
}

std::size_t PageSize();

std::size_t WholePages(std::size_t bytes) {
    return (bytes + PageSize() - 1) / PageSize() * PageSize();
}

// A page of the view that cannot be brought in (a disk or network error, or a file that another
// program cut short) faults the instruction reading it, in the NUL search or in the plug-in, which
// cannot go on: tamrix ends with the message instead of a crash. Nothing has been written for the
// text yet: the filter lets a view go before it replaces a file, and writes standard output only
// once the plug-in is done.
#if defined(_WIN32)
void WriteMessage() {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, watched.wideLine.data(), static_cast<DWORD>(watched.wideLine.size()), &written, nullptr);
    } else {
        WriteFile(err, watched.line.data(), static_cast<DWORD>(watched.line.size()), &written, nullptr);
    }
}

// Under Wine a Unix program that cuts the file short takes back even the last page's private
// copy, and one that then writes it longer brings that page back without the NUL: the plug-in
// reads on past the view. A fault in the page after it is the file's doing when the NUL is gone;
// with the NUL in its place it is the plug-in's own, and is left to crash. Reading the NUL faults
// inside the view, and so ends here too, when the last page is gone.
bool PastViewWithoutNul(const void* address) {
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(watched.begin);
    return watched.begin != nullptr && offset >= watched.size && offset < watched.size + PageSize() &&
           static_cast<const volatile char*>(watched.begin)[watched.text] != '\0';
}

// Windows raises EXCEPTION_IN_PAGE_ERROR; under Wine a file cut short by a Unix program gives an
// access violation.
LONG CALLBACK OnViewFault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD& record = *fault->ExceptionRecord;
    const bool readFailed =
        record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    const void* address =
        record.NumberParameters >= 2 ? reinterpret_cast<void*>(record.ExceptionInformation[1]) : nullptr;
    if (readFailed && address != nullptr && (InView(address) || PastViewWithoutNul(address))) {
        WriteMessage();
        TerminateProcess(GetCurrentProcess(), kTextFailed);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void WatchForFaults() {
    static const PVOID handler = AddVectoredExceptionHandler(1, OnViewFault);
    static_cast<void>(handler);
}

std::size_t PageSize() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwPageSize;
}

// A view shows the file from its start, so only a handle that has read nothing yet is mapped; its
// file pointer then goes to the end, as reading would have left it.
char* MapFromStart(NativeHandle in, std::size_t size) {
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(in, LARGE_INTEGER{}, &position, FILE_CURRENT) || position.QuadPart != 0) {
        return nullptr;
    }
    const unsigned long long wide = size;
    HANDLE section = CreateFileMappingW(in, nullptr, PAGE_WRITECOPY, static_cast<DWORD>(wide >> 32),
                                        static_cast<DWORD>(wide), nullptr);
    if (section == nullptr) {
        return nullptr;
    }
    void* view = MapViewOfFile(section, FILE_MAP_COPY, 0, 0, size);
    CloseHandle(section);  // the view keeps the file
    if (view != nullptr) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(size);
        SetFilePointerEx(in, end, nullptr, FILE_BEGIN);
    }
    return static_cast<char*>(view);
}

void Unmap(char* view, std::size_t) {
    UnmapViewOfFile(view);
}
#else
// The action SIGBUS had before the view's handler: a plug-in's own or the run-time's.
struct sigaction previousAction {};

// A fault elsewhere, or a SIGBUS sent by another process, is no business of this handler's: the
// action before it is put back, the faulting instruction runs again, and a sent signal is sent
// again, so either ends as it would have. Only faults carry a positive si_code.
void OnViewFault(int signal, siginfo_t* info, void*) {
    if (info->si_code > 0 && InView(info->si_addr)) {
        static_cast<void>(::write(STDERR_FILENO, watched.line.data(), watched.line.size()));
        ::_exit(kTextFailed);
    }
    ::sigaction(signal, &previousAction, nullptr);
    if (info->si_code <= 0) {
        ::raise(signal);
    }
}

// Installed again for each view, in case a sent signal put the one before back.
void WatchForFaults() {
    struct sigaction action {};
    action.sa_sigaction = OnViewFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    if (::sigaction(SIGBUS, &action, &before) == 0 && before.sa_sigaction != OnViewFault) {
        previousAction = before;
    }
}

std::size_t PageSize() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The file's whole pages are mapped; its last, partial page is a page of the process's own with
// the file's bytes read into it, since cutting the file short would take back even a private copy
// of a mapped page, and a longer file written after it would bring back a page without the NUL. A
// page that nothing may touch follows, so a plug-in that reads on past the slack faults there
// instead of reading whatever lies beyond.
char* MapFromStart(NativeHandle in, std::size_t size) {
    if (::lseek(in, 0, SEEK_CUR) != 0) {
        return nullptr;
    }
    const std::size_t page = PageSize(), whole = size / page * page;
    void* region = ::mmap(nullptr, WholePages(size) + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        return nullptr;
    }
    auto* view = static_cast<char*>(region);
    const bool mapped =
        (whole == 0 || ::mmap(view, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, in, 0) != MAP_FAILED) &&
        ::mprotect(view + whole, page, PROT_READ | PROT_WRITE) == 0 &&
        ::pread(in, view + whole, size - whole, static_cast<off_t>(whole)) == static_cast<ssize_t>(size - whole);
    if (!mapped) {
        ::munmap(region, WholePages(size) + page);
        return nullptr;
    }
    ::lseek(in, static_cast<off_t>(size), SEEK_SET);
    return view;
}

void Unmap(char* view, std::size_t size) {
    ::munmap(view, WholePages(size) + PageSize());
}
#endif

void Watch(const char* view, std::size_t size, std::string_view shownAs) {
    WatchForFaults();
    watched.line = "tamrix: cannot read " + std::string(shownAs) +
                   ": its file failed while in use (cut short by another program, or a disk or network error); "
                   "tamrix stops here";
#if defined(_WIN32)
    watched.line += "\r\n";
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, watched.line.data(), static_cast<int>(watched.line.size()), nullptr, 0);
    watched.wideLine.assign(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, watched.line.data(), static_cast<int>(watched.line.size()), watched.wideLine.data(),
                        wide);
#else
    watched.line += "\n";
#endif
    watched.size = WholePages(size);  // the slack after the NUL as well
    watched.text = size;
    watched.begin = view;
}

}  // namespace

// An empty text, or one that ends too near its last page's end, is read instead.
char* MapText(NativeHandle in, std::size_t size, std::string_view shownAs) {
    const std::size_t page = PageSize();
    const std::size_t inLastPage = size % page;
    if (inLastPage == 0 || inLastPage > page - kViewSlack) {
        return nullptr;
    }
    char* view = MapFromStart(in, size);
    if (view != nullptr) {
        Watch(view, size, shownAs);
        view[size] = '\0';
    }
    return view;
}

void UnmapText(char* view, std::size_t size) {
    if (watched.begin == view) {
        watched.begin = nullptr;
    }
    Unmap(view, size);
}

}  // namespace tamrix::cli
