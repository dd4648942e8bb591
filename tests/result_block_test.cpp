// The optional result-block helpers of the kit (contract/result_block.h), compiled as C++ here and
// as C99 in result_block_c.c: blocks of exactly length + 1 bytes, NUL-terminated, and no block for
// a result longer than the contract allows.
#include "contract/result_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" {
// These prototypes repeat the definitions in result_block_c.c by hand. C linkage carries no
// parameter types, so a signature changed on one side only would still link; change both together.
std::size_t ResultBlockSizeInC(std::size_t length);
char* NewResultBlockInC(std::size_t length);
char* CopyResultBlockInC(const char* bytes, std::size_t length);
void FreeResultBlockInC(char* block);
}

namespace {

// One build of the helpers as function pointers, so that each test runs the same checks on both;
// language tells in a failure message which build broke.
struct Helpers {
    const char* language;
    std::size_t (*size)(std::size_t);
    char* (*make)(std::size_t);
    char* (*copy)(const char*, std::size_t);
    void (*release)(char*);
};

const Helpers kHelpers[] = {
    {"C++", TamrixResultBlockSize, TamrixNewResultBlock, TamrixCopyResultBlock, TamrixFreeResultBlock},
    {"C", ResultBlockSizeInC, NewResultBlockInC, CopyResultBlockInC, FreeResultBlockInC},
};

constexpr std::size_t kLongest = TAMRIX_LONGEST_RESULT;

TEST(ResultBlock, SizeIsLengthAndNulUpToTheLongestResult) {
    const struct {
        // Size 0 means refused; it cannot be mistaken for a real size, as even length 0 needs one
        // byte for the NUL. SIZE_MAX is the length for which adding one would wrap to 0.
        std::size_t length, size;
    } cases[] = {{0, 1}, {1, 2}, {4096, 4097}, {kLongest, kLongest + 1}, {kLongest + 1, 0}, {SIZE_MAX, 0}};
    for (const Helpers& helpers : kHelpers) {
        for (const auto& c : cases) {
            EXPECT_EQ(helpers.size(c.length), c.size) << helpers.language << ", length " << c.length;
        }
    }
}

TEST(ResultBlock, NewBlockIsTerminatedAndRefusedLengthsGiveNull) {
    for (const Helpers& helpers : kHelpers) {
        for (const std::size_t length : {0u, 1u, 100u}) {
            char* block = helpers.make(length);
            ASSERT_NE(block, nullptr) << helpers.language;
            EXPECT_EQ(block[length], '\0') << helpers.language << ", length " << length;
            std::memset(block, 'x', length);  // every byte before the NUL is the plug-in's to write
            helpers.release(block);
        }
        EXPECT_EQ(helpers.make(kLongest + 1), nullptr) << helpers.language;
        EXPECT_EQ(helpers.make(SIZE_MAX), nullptr) << helpers.language;
        // The source holds only four bytes, so the length must be refused before anything is read
        // from it.
        EXPECT_EQ(helpers.copy("abc", kLongest + 1), nullptr) << helpers.language;
        helpers.release(nullptr);
    }
}

TEST(ResultBlock, CopyHoldsTheBytesAndTheNul) {
    for (const Helpers& helpers : kHelpers) {
        // The length 5 counts a, CR, LF, b and the byte A4, which is outside ASCII; the empty text
        // checks that a copy of nothing is still a block.
        for (const std::string_view text : {std::string_view(""), std::string_view("a\r\nb\xA4", 5)}) {
            char* block = helpers.copy(text.data(), text.size());
            ASSERT_NE(block, nullptr) << helpers.language;
            // The view takes in one byte past the text, so the NUL is compared too: six bytes for
            // the second text.
            EXPECT_EQ(std::string_view(block, text.size() + 1), std::string(text) + '\0') << helpers.language;
            helpers.release(block);
        }
    }
}

}  // namespace
