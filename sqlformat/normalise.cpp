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
template <class Mask>
struct Carry {
    Mask foldedRun = 0;  // 1: the white stretch going on has had its CR LF folded
    Mask foldedCr = 0;   // 1: the last byte was a folded CR, so the next one is its LF
    Mask blank = 0;      // 1: the last byte written was a SPACE
};

// The bytes of one block that the normalisation drops, and the ones it turns into SPACE.
template <class Mask>
struct BlockEdit {
    Mask drop = 0;
    Mask toSpace = 0;
};

// Line breaks are folded per white stretch (a maximal run of SPACE, TAB, CR and LF): its first
// CR LF pair becomes one SPACE and every later one stays. Adding the pairs' bits to the stretch's
// bits sends a carry from the first pair to the end of the stretch, so the pairs that receive no
// carry are the first ones. The carry out of the block continues the stretch into the next.
template <class Mask>
BlockEdit<Mask> EditBlock(const WhiteMasks<Mask>& w, bool lfFollows, Carry<Mask>& carry) {
    constexpr unsigned kTop = kBytesOf<Mask> - 1;
    const Mask white = w.space | w.tab | w.cr | w.lf;
    const Mask crlf = w.cr & static_cast<Mask>((w.lf >> 1) | (Mask{lfFollows} << kTop));
    const Mask sum = white + crlf;
    const Mask total = sum + carry.foldedRun;
    const Mask carried = total ^ white ^ crlf;
    carry.foldedRun = (sum < white || total < sum) ? 1 : 0;
    const Mask folded = crlf & static_cast<Mask>(~carried);

    // The LF of a folded pair goes; the SPACE its CR became counts as the byte before the next.
    const Mask foldedLf = static_cast<Mask>(folded << 1) | carry.foldedCr;
    carry.foldedCr = folded >> kTop;
    const Mask blank = w.space | w.tab | folded;
    const Mask blankBefore = static_cast<Mask>((blank | foldedLf) << 1) | carry.blank;
    carry.blank = (blank | foldedLf) >> kTop;
    return {static_cast<Mask>(foldedLf | (blank & blankBefore)), static_cast<Mask>(w.tab | folded)};
}

// Writes the bytes of `block` that `keep` marks, a run of kept bytes at a time, as whole-block
// copies that the next ones overlap; `block` holds two blocks and `out` has a block's bytes of
// room past what is kept.
template <class Mask>
char* Compact(const char* block, Mask keep, char* out) {
    while (keep != 0) {
        const unsigned from = LowestBit(keep);
        const auto run = static_cast<unsigned>(std::countr_one(static_cast<Mask>(keep >> from)));
        std::memcpy(out, block + from, kBytesOf<Mask>);
        out += run;
        keep &= static_cast<Mask>(~LowBits<Mask>(from + run));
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

template <class Mask>
std::size_t NormaliseIntoIn(std::string_view input, char* const out) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    static_assert(kBytes <= kWorkingSlack, "a block's copy fits the slack after the text");
    alignas(16) char block[2 * kBytes] = {};
    Carry<Mask> carry;
    char* end = out;
    for (std::size_t at = 0; at < input.size(); at += kBytes) {
        const std::size_t length = std::min(kBytes, input.size() - at);
        if (length == kBytes) {
            std::memcpy(block, input.data() + at, kBytes);
        } else {
            std::memset(block, 0, kBytes);
            std::memcpy(block, input.data() + at, length);
        }
        const bool lfFollows = at + kBytes < input.size() && input[at + kBytes] == '\n';
        const BlockEdit<Mask> edit = EditBlock(WhiteMasksOf<Mask>(block), lfFollows, carry);
        for (Mask bits = edit.toSpace; bits != 0; bits &= bits - 1) {
            block[LowestBit(bits)] = ' ';
        }
        end = Compact(block, static_cast<Mask>(~edit.drop & LowBits<Mask>(length)), end);
    }
    std::memset(end, 0, kWorkingSlack);
    return static_cast<std::size_t>(end - out);
}

template std::size_t NormaliseIntoIn<std::uint32_t>(std::string_view, char*) noexcept;
template std::size_t NormaliseIntoIn<std::uint64_t>(std::string_view, char*) noexcept;

std::size_t NormaliseInto(std::string_view input, char* const out) noexcept {
    return NormaliseIntoIn<BlockMask>(input, out);
}

}  // namespace tamrix::sqlformat
