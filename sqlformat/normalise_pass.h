// The normalisation's pass, for the kernels (kernels/*.cpp) to compile with their own instructions:
// a block at a time, which bytes go and which become SPACE, and the kept ones written by the
// kernel's own writer. In an unnamed namespace: each kernel's file compiles its own copy for its
// processor, and an inline function shared between such files could be the copy compiled for
// another.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "block_masks.h"
#include "normalise.h"

namespace tamrix::sqlformat {
namespace {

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
    // The additions' carries out of the block come from the processor's carry flag rather than
    // from comparing the sums, which keeps the chain from one block to the next short.
    Mask sum;
    Mask total;
    const bool sumCarries = __builtin_add_overflow(white, crlf, &sum);
    const bool totalCarries = __builtin_add_overflow(sum, carry.foldedRun, &total);
    const Mask carried = total ^ white ^ crlf;
    carry.foldedRun = (sumCarries || totalCarries) ? 1 : 0;
    const Mask folded = crlf & static_cast<Mask>(~carried);

    // The LF of a folded pair goes; the SPACE its CR became counts as the byte before the next.
    const Mask foldedLf = static_cast<Mask>(folded << 1) | carry.foldedCr;
    carry.foldedCr = folded >> kTop;
    const Mask blank = w.space | w.tab | folded;
    const Mask blankBefore = static_cast<Mask>((blank | foldedLf) << 1) | carry.blank;
    carry.blank = (blank | foldedLf) >> kTop;
    return {static_cast<Mask>(foldedLf | (blank & blankBefore)), static_cast<Mask>(w.tab | folded)};
}

// The plainest writer: the bytes of `block` that `keep` marks, written at `out` a run of kept
// bytes at a time, as whole-block copies that the next ones overlap, after SPACE has gone where
// `toSpace` says, a bit at a time. `block` holds two blocks and `out` has a block's bytes of room
// past what is kept.
template <class Mask>
char* WriteRunByRun(char* block, Mask toSpace, Mask keep, char* out) {
    for (; toSpace != 0; toSpace &= toSpace - 1) {
        block[LowestBit(toSpace)] = ' ';
    }
    while (keep != 0) {
        const unsigned from = LowestBit(keep);
        const auto run = static_cast<unsigned>(std::countr_one(static_cast<Mask>(keep >> from)));
        std::memcpy(out, block + from, kBytesOf<Mask>);
        out += run;
        keep &= static_cast<Mask>(~LowBits<Mask>(from + run));
    }
    return out;
}

// The normalisation a block at a time: Writer gives each block's white masks (White<Mask>) and
// writes its kept bytes (Write). A writer that changes the block's bytes (kChangesBlock) works on a
// copy of each; the others read a whole block where it lies, and only the last, short one from a
// copy padded with zeros.
template <class Mask, class Writer>
std::size_t NormaliseBlocks(std::string_view input, char* const out) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    static_assert(kBytes <= kWorkingSlack, "a block's copy fits the slack after the text");
    alignas(64) char block[2 * kBytes] = {};
    Carry<Mask> carry;
    char* end = out;
    for (std::size_t at = 0; at < input.size(); at += kBytes) {
        const std::size_t length = std::min(kBytes, input.size() - at);
        std::conditional_t<Writer::kChangesBlock, char*, const char*> bytes = block;
        if (length < kBytes) {
            std::memset(block, 0, kBytes);
            std::memcpy(block, input.data() + at, length);
        } else if constexpr (Writer::kChangesBlock) {
            std::memcpy(block, input.data() + at, kBytes);
        } else {
            bytes = input.data() + at;
        }
        const bool lfFollows = at + kBytes < input.size() && input[at + kBytes] == '\n';
        const BlockEdit<Mask> edit = EditBlock(Writer::template White<Mask>(bytes), lfFollows, carry);
        end = Writer::Write(bytes, edit.toSpace, static_cast<Mask>(~edit.drop & LowBits<Mask>(length)), end);
    }
    std::memset(end, 0, kWorkingSlack);
    return static_cast<std::size_t>(end - out);
}

}  // namespace
}  // namespace tamrix::sqlformat
