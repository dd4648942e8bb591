#include "normalise.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "block_masks.h"

namespace tamrix::sqlformat {
namespace {

constexpr bool IsIndentByte(char c) {
    return c == ' ' || c == '\t';
}

// What one block leaves for the next.
struct Carry {
    std::uint64_t foldedRun = 0;  // 1: the white stretch going on has had its CR LF folded
    std::uint64_t foldedCr = 0;   // 1: the last byte was a folded CR, so the next one is its LF
    std::uint64_t blank = 0;      // 1: the last byte written was a SPACE
};

// The bytes of one block that the normalisation drops, and the ones it turns into SPACE.
struct BlockEdit {
    std::uint64_t drop = 0;
    std::uint64_t toSpace = 0;
};

// Line breaks are folded per white stretch (a maximal run of SPACE, TAB, CR and LF): its first
// CR LF pair becomes one SPACE and every later one stays. Adding the pairs' bits to the stretch's
// bits sends a carry from the first pair to the end of the stretch, so the pairs that receive no
// carry are the first ones. The carry out of the block continues the stretch into the next.
BlockEdit EditBlock(const WhiteMasks& w, bool lfFollows, Carry& carry) {
    const std::uint64_t white = w.space | w.tab | w.cr | w.lf;
    const std::uint64_t crlf = w.cr & ((w.lf >> 1) | (std::uint64_t{lfFollows} << 63));
    const std::uint64_t sum = white + crlf;
    const std::uint64_t total = sum + carry.foldedRun;
    const std::uint64_t carried = total ^ white ^ crlf;
    carry.foldedRun = (sum < white || total < sum) ? 1 : 0;
    const std::uint64_t folded = crlf & ~carried;

    // The LF of a folded pair goes; the SPACE its CR became counts as the byte before the next.
    const std::uint64_t foldedLf = (folded << 1) | carry.foldedCr;
    carry.foldedCr = folded >> 63;
    const std::uint64_t blank = w.space | w.tab | folded;
    const std::uint64_t blankBefore = ((blank | foldedLf) << 1) | carry.blank;
    carry.blank = (blank | foldedLf) >> 63;
    return {foldedLf | (blank & blankBefore), w.tab | folded};
}

// Writes the bytes of `block` that `keep` marks, a run of kept bytes at a time, as whole 64-byte
// copies that the next ones overlap; `block` holds 2 * kBlockSize bytes and `out` has kBlockSize
// bytes of room past what is kept.
char* Compact(const char* block, std::uint64_t keep, char* out) {
    while (keep != 0) {
        const unsigned from = LowestBit(keep);
        const auto run = static_cast<unsigned>(std::countr_one(keep >> from));
        std::memcpy(out, block + from, kBlockSize);
        out += run;
        keep &= ~LowBits(from + run);
    }
    return out;
}

}  // namespace

std::string_view LeadingIndentOf(std::string_view input) noexcept {
    std::size_t end = 0;
    while (end < input.size() && IsIndentByte(input[end])) {
        ++end;
    }
    // A text made only of blanks has no indentation to repeat.
    return end == input.size() ? std::string_view{} : input.substr(0, end);
}

std::size_t NormaliseInto(std::string_view input, char* const out) noexcept {
    alignas(16) char block[2 * kBlockSize] = {};
    Carry carry;
    char* end = out;
    for (std::size_t at = 0; at < input.size(); at += kBlockSize) {
        const std::size_t length = std::min(kBlockSize, input.size() - at);
        if (length == kBlockSize) {
            std::memcpy(block, input.data() + at, kBlockSize);
        } else {
            std::memset(block, 0, kBlockSize);
            std::memcpy(block, input.data() + at, length);
        }
        const bool lfFollows = at + kBlockSize < input.size() && input[at + kBlockSize] == '\n';
        const BlockEdit edit = EditBlock(WhiteMasksOf(block), lfFollows, carry);
        for (std::uint64_t bits = edit.toSpace; bits != 0; bits &= bits - 1) {
            block[LowestBit(bits)] = ' ';
        }
        end = Compact(block, ~edit.drop & LowBits(length), end);
    }
    std::memset(end, 0, kWorkingSlack);
    return static_cast<std::size_t>(end - out);
}

}  // namespace tamrix::sqlformat
