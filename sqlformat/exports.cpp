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
// take a byte: 1.4 MB for the benchmark corpus, 5 MB for 32 MB of nothing but break keywords,
// which take 101 ms so and 132 ms with 2 MB of notes, the rest looked up again. A text's notes
// never take more bytes than the text, and their block only holds the pages they write: 64-bit
// builds give every text room for all its notes, so that the second step never looks a word up
// again (2.7 % of the text for the corpus, 28 MB for 1 GB of it). A 32-bit process has the address
// space for neither, and stops its notes at 8 MB, some 8 million breaks; past them the second step
// looks the rest up.
constexpr std::size_t kMostNoteBytes = sizeof(std::size_t) >= 8 ? ~std::size_t{0} - 16 : (std::size_t{8} << 20) - 4096;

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

// The notes past their first large page take large pages too: a text with a break every seven
// bytes notes 4.8 MB for 32 MB, and its call took 64.3 ms with them paged in 4 KB at a time and
// takes 61.5 ms so. Their first large page is left as it is, so that the notes of most texts (1.4 MB
// for the benchmark corpus) take no more memory than the pages they write.
void AdviseLargePagesForNotes(unsigned char* notes, std::size_t size) noexcept {
    if (size > tamrix::contract::kLargePage) {
        tamrix::contract::AdviseLargePages(notes + tamrix::contract::kLargePage, size - tamrix::contract::kLargePage);
    }
}

// With glibc's heap, the results of editor-sized texts are copied into a block of their own size,
// and the working block given back whole, after the notes (taken after it, and given back before
// the copy is taken, so that the copy can take their place). Shrinking the working block in place,
// where the heap had mapped it for itself, leaves the heap's mapping threshold at the shrunk size,
// just under the next call's working block, which is then mapped afresh, its pages faulted in, at
// every call: 1 MB of the corpus cost 1.9 times a byte what 8 KB did, and costs 1.15 times so.
// Larger results are the working block itself, shrunk: a copy of them would cost more than the
// mapping, and hold twice the memory. Other heaps map such blocks at every call in any case.
// The result block, of exactly `size` bytes, from the working block that holds it at its start.
char* FittedResult(std::unique_ptr<char, FreeBlock> block, std::size_t size) noexcept {
#if defined(__GLIBC__)
    constexpr std::size_t kLeastCopiedResult = std::size_t{64} << 10;
    constexpr std::size_t kMostCopiedResult = std::size_t{2} << 20;
    if (size >= kLeastCopiedResult && size <= kMostCopiedResult) {
        if (auto* copy = static_cast<char*>(tamrix::contract::HeapAllocate(size)); copy != nullptr) {
            std::memcpy(copy, block.get(), size);
            return copy;
        }
    }
#endif
    // The room the result does not take goes back to the heap; where it cannot, the block stays as
    // large as it is.
    char* result = block.release();
    char* fitted = static_cast<char*>(tamrix::contract::HeapResize(result, size));
    return fitted != nullptr ? fitted : result;
}

// The text is read three times (normalised, measured, written) in one block, which becomes the
// result: normalised into it, measured there, then laid out over itself, since the breaks only add
// bytes. So a call holds the result and the notes, and no copy of the text besides; a result too
// long to exist is refused once measured.
char* LayOut(const char* text) noexcept {
    using namespace tamrix::sqlformat;
    namespace contract = tamrix::contract;
    const std::string_view input(text, contract::TextLength(text));
    std::size_t size = 0;
    std::unique_ptr<char, FreeBlock> block(TakeBlock(input.size(), size));
    if (!block) {
        return nullptr;
    }
    const std::size_t noteBytes = std::min(input.size() + BreakNotes::kLongestNote, kMostNoteBytes);
    std::unique_ptr<unsigned char, FreeBlock> room(static_cast<unsigned char*>(contract::HeapAllocate(noteBytes + 1)));
    if (!room) {
        return nullptr;
    }
    contract::AdviseLargePages(block.get(), size);
    AdviseLargePagesForNotes(room.get(), noteBytes + 1);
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
    room.reset();  // before the result is taken: FittedResult
    return FittedResult(std::move(block), static_cast<std::size_t>(length) + 1);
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
