// The three exported functions of TamrixPluginSQL.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "contract/heap.h"
#include "contract/large_pages.h"
#include "contract/plugin_contract.h"
#include "contract/result_buffer.h"
#include "format_sql.h"
#include "normalise.h"

namespace {

constexpr char kTitle[] =
    "Marlune plugin. Lays out SQL text: a new line before each clause keyword, join conditions "
    "indented with TABs, known keywords in upper case.";

struct FreeBlock {
    void operator()(char* block) const noexcept { tamrix::contract::HeapRelease(block); }
};

// Notes on where the breaks lie let the second step copy instead of looking words up again. A
// break takes at least two bytes of working text, and past some 4 MB of notes the second step
// looks the rest up.
constexpr std::size_t kMostNotes = std::size_t{1} << 20;

// The text is read three times (normalised into a working copy, measured, written), and held twice
// at most: the working copy, no longer than the input, and the result block, allocated once at its
// exact size after measuring, so that a result too long to exist is refused before any of it is
// written. The break notes share the working copy's block.
char* LayOut(const char* text) noexcept {
    using namespace tamrix::sqlformat;
    const std::string_view input(text, std::strlen(text));
    const std::size_t capacity = std::min(input.size() / 2 + 1, kMostNotes);
    const std::size_t textRoom = (kWorkingLead + input.size() + kWorkingSlack + 3) & ~std::size_t{3};
    const std::size_t room = textRoom + (capacity + 1) * sizeof(std::uint32_t);
    const std::unique_ptr<char, FreeBlock> block(static_cast<char*>(tamrix::contract::HeapAllocate(room)));
    if (!block) {
        return nullptr;
    }
    tamrix::contract::AdviseLargePages(block.get(), room);
    std::memset(block.get(), 0, kWorkingLead);
    char* const working = block.get() + kWorkingLead;
    BreakNotes notes{reinterpret_cast<std::uint32_t*>(block.get() + textRoom), capacity};
    const std::string_view indent = LeadingIndentOf(input);
    const std::size_t size = NormaliseInto(input, working);
    const std::uint64_t length = MeasureLayout(working, size, indent, notes);
    char* result = tamrix::contract::NewResultBuffer(length);
    if (result != nullptr && !WriteLayout(working, size, indent, notes, result, length)) {
        // The two steps disagree on the length: no result rather than a wrong one.
        tamrix::contract::ReleaseResultBuffer(result);
        return nullptr;
    }
    return result;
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
