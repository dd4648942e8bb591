#include "text_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "exit_status.h"
#include "host/os_error.h"
#include "host/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tamrix::cli {

// What one read or write call may move: large enough that the calls cost nothing beside the
// bytes, small enough for every kind of handle.
constexpr std::size_t kChunk = std::size_t{1} << 24;
// The first block for a text of unknown length, doubled as it fills.
constexpr std::size_t kFirstBlock = std::size_t{1} << 20;

#if defined(_WIN32)
NativeHandle StandardInput() {
    return GetStdHandle(STD_INPUT_HANDLE);
}
NativeHandle StandardOutput() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

namespace {

// The size of a disk file; nothing for pipes, consoles and devices.
std::optional<std::size_t> RegularSize(NativeHandle in) {
    LARGE_INTEGER size{};
    if (GetFileType(in) != FILE_TYPE_DISK || !GetFileSizeEx(in, &size)) {
        return std::nullopt;
    }
    // More than a 32-bit process can hold with its NUL: no block could take it.
    if (static_cast<unsigned long long>(size.QuadPart) >= SIZE_MAX) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(size.QuadPart);
}

// Bytes read into `into`: 0 at the end, -1 on failure. A closed pipe is the end of its text.
long long ReadSome(NativeHandle in, char* into, std::size_t room) {
    DWORD got = 0;
    if (!::ReadFile(in, into, static_cast<DWORD>(std::min(room, kChunk)), &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return got;
}

// Bytes written from `bytes`, 0 when the output is full for now, -1 on failure.
// Older consoles refuse a write of more than some 64 KB at once.
constexpr std::size_t kConsoleChunk = std::size_t{1} << 15;

long long WriteSome(NativeHandle out, std::string_view bytes) {
    const std::size_t limit = GetFileType(out) == FILE_TYPE_CHAR ? kConsoleChunk : kChunk;
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), limit)), &written, nullptr)) {
        return -1;
    }
    return written;
}

void WaitUntilWritable(NativeHandle) {
    Sleep(1);
}

char* GrowBlock(char* block, std::size_t old, std::size_t& capacity) {
    char* grown = static_cast<char*>(std::realloc(block, capacity));
    if (grown != nullptr) {
        // One write to each new page before ReadFile fills it: under Wine the read would otherwise
        // fault every page twice, once to check that it is there and once to write it.
        for (std::size_t page = old; page < capacity; page += 4096) {
            grown[page] = '\0';
        }
    }
    return grown;
}

void FreeBlock(char* block, std::size_t) {
    std::free(block);
}

// Bytes of the last page a view must leave after the text: the NUL, and room for a plug-in that
// reads a little past it, as a heap block's slack would forgive.
constexpr std::size_t kViewSlack = 64;

// A disk file's text is seen through a copy-on-write view of the file rather than read into a
// fresh block: the system then maps the file's cached pages, many at each fault, where a fresh
// block costs a cleared page for every 4 KB, which under Wine costs more than the reading. The NUL
// goes after the text in the view's last page, which the writing makes the process's own, so no
// other program's write can take it away; an empty text, or one that ends too near its last
// page's end, is read instead. Other programs' writes to the rest of the file show in the view
// while it is in use. A view shows the file from its start, so only a handle that has read nothing
// yet is mapped; its file pointer is then moved to the end, as reading would have left it.
char* MapForCopy(NativeHandle in, std::size_t size) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t inLastPage = size % system.dwPageSize;
    LARGE_INTEGER position{};
    if (inLastPage == 0 || inLastPage > system.dwPageSize - kViewSlack ||
        !SetFilePointerEx(in, LARGE_INTEGER{}, &position, FILE_CURRENT) || position.QuadPart != 0) {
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
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (view != nullptr) {
        SetFilePointerEx(in, end, nullptr, FILE_BEGIN);
    }
    return static_cast<char*>(view);
}

// The view in use, for the handler below; tamrix reads one text at a time, on one thread. The
// message is made beforehand, in UTF-8 for a file or pipe and UTF-16 for a console, so that the
// handler needs neither the heap nor the C run-time, whose locks the faulting code may hold.
struct WatchedView {
    const char* begin = nullptr;
    std::size_t size = 0;  // the NUL's byte included: writing it may fault as well
    std::string line;
    std::wstring wideLine;
};
WatchedView watched;

void WriteStandardError(const std::string& line, const std::wstring& wideLine) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, wideLine.data(), static_cast<DWORD>(wideLine.size()), &written, nullptr);
    } else {
        WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

// A page of the view that cannot be brought in (a disk or network error; under Wine, a file that a
// Unix program cut short) faults the instruction reading it, in the NUL search or in the plug-in,
// which cannot go on: tamrix ends with a message instead of a crash. Nothing has been written for
// the text yet, since a view is let go of before its result goes out.
LONG CALLBACK OnViewFault(EXCEPTION_POINTERS* fault) {
    const EXCEPTION_RECORD& record = *fault->ExceptionRecord;
    const bool readFailed =
        record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    if (!readFailed || record.NumberParameters < 2 || watched.begin == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const ULONG_PTR offset = record.ExceptionInformation[1] - reinterpret_cast<ULONG_PTR>(watched.begin);
    if (offset >= watched.size) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    WriteStandardError(watched.line, watched.wideLine);
    TerminateProcess(GetCurrentProcess(), kTextFailed);
    return EXCEPTION_CONTINUE_SEARCH;
}

void Watch(const char* view, std::size_t size, std::string_view shownAs) {
    static const PVOID handler = AddVectoredExceptionHandler(1, OnViewFault);
    static_cast<void>(handler);
    watched.line = "tamrix: cannot read " + std::string(shownAs) +
                   ": its file failed while in use (cut short by another program, or a disk or network error); "
                   "tamrix stops here\r\n";
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, watched.line.data(), static_cast<int>(watched.line.size()), nullptr, 0);
    watched.wideLine.assign(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, watched.line.data(), static_cast<int>(watched.line.size()), watched.wideLine.data(),
                        wide);
    watched.size = size + 1;
    watched.begin = view;
}

void ReleaseView(char* view) {
    if (watched.begin == view) {
        watched.begin = nullptr;
    }
    UnmapViewOfFile(view);
}
}  // namespace
#else
NativeHandle StandardInput() {
    return STDIN_FILENO;
}
NativeHandle StandardOutput() {
    return STDOUT_FILENO;
}

namespace {

std::optional<std::size_t> RegularSize(NativeHandle in) {
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(info.st_size);
}

long long ReadSome(NativeHandle in, char* into, std::size_t room) {
    for (;;) {
        const ssize_t got = ::read(in, into, std::min(room, kChunk));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

long long WriteSome(NativeHandle out, std::string_view bytes) {
    const ssize_t written = ::write(out, bytes.data(), std::min(bytes.size(), kChunk));
    if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return 0;
    }
    return written;
}

// A non-blocking output that is full: wait for room instead of spinning.
void WaitUntilWritable(NativeHandle out) {
    pollfd ready{out, POLLOUT, 0};
    ::poll(&ready, 1, -1);
}

// Texts live in blocks of whole huge pages: the kernel then maps and clears a large text in a few
// dozen steps instead of one for every 4 KB, which costs more than reading the bytes. A block
// grows by moving its pages, not its bytes.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

char* GrowBlock(char* block, std::size_t old, std::size_t& capacity) {
    capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    void* grown = block == nullptr
                      ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(block, old, capacity, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
        return nullptr;
    }
    ::madvise(grown, capacity, MADV_HUGEPAGE);  // a hint; without it the block works as well
    return static_cast<char*>(grown);
}

void FreeBlock(char* block, std::size_t capacity) {
    ::munmap(block, capacity);
}
}  // namespace
#endif

Text::Text(Text&& other) noexcept
    : bytes_(other.bytes_), size_(other.size_), capacity_(other.capacity_), mapped_(other.mapped_) {
    other.bytes_ = nullptr;
    other.mapped_ = false;
}

Text::~Text() {
#if defined(_WIN32)
    if (mapped_) {
        ReleaseView(bytes_);
        return;
    }
#endif
    if (bytes_ != nullptr) {
        FreeBlock(bytes_, capacity_);
    }
}

class TextReader {
public:
    // Room for at least `capacity` bytes, the NUL included.
    bool Reserve(std::size_t capacity) {
        char* grown = GrowBlock(text_.bytes_, text_.capacity_, capacity);
        if (grown == nullptr) {
            return false;
        }
        text_.bytes_ = grown;
        text_.capacity_ = capacity;
        return true;
    }

    // False on a read error; runs out of memory as std::bad_alloc, as a std::string would.
    bool ReadToEnd(NativeHandle in) {
        for (;;) {
            if (text_.size_ + 1 == text_.capacity_) {
                // Full: the end may be here already, as for a regular file read whole.
                char probe = 0;
                const long long got = ReadSome(in, &probe, 1);
                if (got <= 0) {
                    return got == 0;
                }
                if (text_.capacity_ > (SIZE_MAX - 1) / 2 || !Reserve(text_.capacity_ * 2)) {
                    throw std::bad_alloc();
                }
                text_.bytes_[text_.size_++] = probe;
                continue;
            }
            const long long got = ReadSome(in, text_.bytes_ + text_.size_, text_.capacity_ - 1 - text_.size_);
            if (got <= 0) {
                return got == 0;
            }
            text_.size_ += static_cast<std::size_t>(got);
        }
    }

#if defined(_WIN32)
    // The file's bytes through a view of it, when the system gives one.
    bool Map(NativeHandle in, std::size_t size, std::string_view shownAs) {
        char* view = MapForCopy(in, size);
        if (view == nullptr) {
            return false;
        }
        Watch(view, size, shownAs);
        text_.bytes_ = view;
        text_.size_ = size;
        text_.mapped_ = true;
        return true;
    }
#endif

    Text Finish() {
        text_.bytes_[text_.size_] = '\0';
        return std::move(text_);
    }

private:
    Text text_;
};

namespace {

std::optional<Text> ReadAllOf(NativeHandle in, [[maybe_unused]] std::string_view shownAs, std::string& error) {
    const std::optional<std::size_t> size = RegularSize(in);
    TextReader reader;
#if defined(_WIN32)
    if (size && reader.Map(in, *size, shownAs)) {
        return reader.Finish();
    }
#endif
    if (!reader.Reserve(size && *size < SIZE_MAX ? *size + 1 : kFirstBlock)) {
        throw std::bad_alloc();
    }
    if (!reader.ReadToEnd(in)) {
        error = host::LastOsError();
        return std::nullopt;
    }
    return reader.Finish();
}

}  // namespace

std::optional<Text> ReadAll(NativeHandle in, std::string& error) {
    return ReadAllOf(in, "standard input", error);
}

std::optional<Text> ReadFile(const std::filesystem::path& file, std::string& error) {
    // Windows refuses to open a folder with "Access is denied"; say what it is on every platform.
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        error = std::generic_category().message(EISDIR);
        return std::nullopt;
    }
#if defined(_WIN32)
    HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        error = host::LastOsError();
        return std::nullopt;
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{in};
#else
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = host::LastOsError();
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
#endif
    return ReadAllOf(in, host::Utf8Name(file), error);
}

bool WriteAll(NativeHandle out, std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
        const long long written = WriteSome(out, bytes);
        if (written < 0) {
            error = host::LastOsError();
            return false;
        }
        if (written == 0) {
            WaitUntilWritable(out);
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace tamrix::cli
