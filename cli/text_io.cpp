#include "text_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "file_view.h"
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
    : bytes_(other.bytes_),
      size_(other.size_),
      capacity_(other.capacity_),
      mapped_(other.mapped_),
      stamp_(other.stamp_) {
    other.bytes_ = nullptr;
    other.mapped_ = false;
}

Text::~Text() {
    if (mapped_) {
        UnmapText(bytes_, size_);
        return;
    }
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

    // The file's bytes through a view of it, when the system gives one; its NUL is there.
    bool Map(NativeHandle in, std::size_t size, std::string_view shownAs) {
        char* view = MapText(in, size, shownAs);
        if (view == nullptr) {
            return false;
        }
        text_.bytes_ = view;
        text_.size_ = size;
        text_.mapped_ = true;
        return true;
    }

    // Taken before the first byte is read, so that any change while reading shows against it.
    void TakeStamp(NativeHandle in) { text_.stamp_ = StampOf(in); }

    Text Finish() {
        if (!text_.mapped_) {
            text_.bytes_[text_.size_] = '\0';
        }
        return std::move(text_);
    }

private:
    Text text_;
};

namespace {

std::optional<Text> ReadAllOf(NativeHandle in, std::string_view shownAs, std::string& error) {
    TextReader reader;
    reader.TakeStamp(in);
    const std::optional<std::size_t> size = RegularSize(in);
    if (size && reader.Map(in, *size, shownAs)) {
        return reader.Finish();
    }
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
