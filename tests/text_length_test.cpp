// TextLength against strlen: every start within a 64-byte round, lengths across several rounds,
// bytes of every value, and texts that end at the last byte before a page that may not be read.
#include "contract/text_length.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tamrix::contract {
namespace {

TEST(TextLength, AgreesWithStrlenAtEveryStartAndLength) {
    alignas(64) char block[64 + 300 + 64];
    for (std::size_t start = 0; start < 64; ++start) {
        for (std::size_t length = 0; length <= 300; ++length) {
            // NULs before the text and none after its own: a scan that starts early or reads on
            // past the end gives a wrong length.
            std::memset(block, 0, sizeof block);
            for (std::size_t i = 0; i < length; ++i) {
                block[start + i] = static_cast<char>(1 + (start + i * 37) % 255);
            }
            std::memset(block + start + length + 1, 0xFF, sizeof block - start - length - 1);
            ASSERT_EQ(TextLength(block + start), length) << "start " << start << ", length " << length;
        }
    }
}

// Two pages, the second made unreadable; a text ends at the first page's last byte.
class GuardedPage {
public:
    GuardedPage() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_ = info.dwPageSize;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + size_, size_, PAGE_NOACCESS, &old);
#else
        size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        base_ =
            static_cast<char*>(mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + size_, size_, PROT_NONE);
#endif
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    ~GuardedPage() {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * size_);
#endif
    }
    char* PageEnd() const {
        return base_ + size_;
    }

private:
    std::size_t size_ = 0;
    char* base_ = nullptr;
};

TEST(TextLength, ReadsNothingPastThePageOfTheNul) {
    GuardedPage page;
    for (std::size_t length = 0; length <= 200; ++length) {
        char* text = page.PageEnd() - length - 1;
        std::memset(text, 'x', length);
        text[length] = '\0';
        ASSERT_EQ(TextLength(text), length) << "length " << length;
    }
}

}  // namespace
}  // namespace tamrix::contract
