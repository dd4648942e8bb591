// The three exported functions of TamrixPluginSQL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "contract/heap.h"
#include "contract/large_pages.h"
#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"
#include "contract/text_length.h"
#include "format_sql.h"
#include "normalise.h"

namespace {

constexpr char kTitle[] =
    "Marlune plugin. Lays out SQL text: a new line before each clause keyword, join conditions "
    "indented with TABs, known keywords in upper case.";

struct FreeBlock {
    void operator()(void* block) const noexcept { tamrix::contract::HeapRelease(block); }
};

// Notes on where the breaks lie let the second step copy instead of looking words up again. Most
// take a byte, so 8 MB of them hold some 8 million breaks: 1.4 MB for the benchmark corpus, 5 MB
// for 32 MB of nothing but break keywords, which take 101 ms so and 132 ms with 2 MB, the rest
// looked up again. Past that the second step looks the rest up; pages of the notes never written
// cost no memory.
constexpr std::size_t kMostNoteBytes = (std::size_t{8} << 20) - 4096;

// The block for a text of `length` bytes, with room to grow into before the result's length is
// known: half as much again, which most SQL stays within (the benchmark corpus grows by a third),
// so that the block seldom has to grow once measured; pages of it never written cost nothing.
// Where the heap cannot give that much, as near the end of a 32-bit process's address space, it
// takes an eighth of the text less at a time, down to none; `size` is what it took.
char* TakeBlock(std::size_t length, std::size_t& size) noexcept {
    const std::size_t fixed = tamrix::sqlformat::kWorkingLead + tamrix::sqlformat::kWorkingSlack;
    for (std::size_t eighths = 4;; --eighths) {
        const std::size_t growth = std::min(length / 8 * eighths, SIZE_MAX - fixed - length);
        size = fixed + length + growth;
        auto* block = static_cast<char*>(tamrix::contract::HeapAllocate(size));
        if (block != nullptr || eighths == 0) {
            return block;
        }
    }
}

// The text is read three times (normalised, measured, written) in one block, which becomes the
// result: normalised into it, measured there, then laid out over itself, since the breaks only add
// bytes. So a call holds the result and the notes, and no copy of the text besides; a result too
// long to exist is refused once measured.
char* LayOut(const char* text) noexcept {
    using namespace tamrix::sqlformat;
    namespace contract = tamrix::contract;
    const std::string_view input(text, contract::TextLength(text));
    const std::size_t noteBytes = std::min(input.size() + BreakNotes::kLongestNote, kMostNoteBytes);
    const std::unique_ptr<unsigned char, FreeBlock> room(
        static_cast<unsigned char*>(contract::HeapAllocate(noteBytes + 1)));
    if (!room) {
        return nullptr;
    }
    std::size_t size = 0;
    std::unique_ptr<char, FreeBlock> block(TakeBlock(input.size(), size));
    if (!block) {
        return nullptr;
    }
    contract::AdviseLargePages(block.get(), size);
    std::memset(block.get(), 0, kWorkingLead);
    BreakNotes notes{room.get(), noteBytes};
    const std::string_view indent = LeadingIndentOf(input);
    const std::size_t normalised = NormaliseInto(input, block.get() + kWorkingLead);
    const std::uint64_t length = MeasureLayout(block.get() + kWorkingLead, normalised, indent, notes);
    if (length > contract::kLongestResult) {
        return nullptr;
    }
    const std::size_t needed = kWorkingLead + kWorkingSlack + static_cast<std::size_t>(length);
    if (needed > size) {
        char* grown = static_cast<char*>(contract::HeapResize(block.get(), needed));
        if (grown == nullptr) {
            return nullptr;
        }
        static_cast<void>(block.release());
        block.reset(grown);
        size = needed;
        contract::AdviseLargePages(block.get(), size);
    }
    if (!WriteLayoutInBlock(block.get(), normalised, indent, notes, length)) {
        return nullptr;  // the two steps disagree on the length: no result rather than a wrong one
    }
    block.get()[length] = '\0';
    // The room the result does not take goes back to the heap; where it cannot, the block stays as
    // large as it is.
    char* result = block.release();
    char* fitted = static_cast<char*>(contract::HeapResize(result, static_cast<std::size_t>(length) + 1));
    return fitted != nullptr ? fitted : result;
}

}  // namespace

extern "C" {

TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return kTitle;
}

TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    return text == nullptr ? nullptr : LayOut(text);
}

TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    tamrix::contract::ReleaseResultBuffer(buffer);
}

}  // extern "C"
