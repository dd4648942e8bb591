// The formatting pass, for the kernels (kernels/*.cpp) to compile with their own instructions: the
// measure step and the write step of format_sql.h over a kernel's word walk and its parts. In an
// unnamed namespace: each kernel's file compiles its own copy for its processor, and an inline
// function shared between such files could be the copy compiled for another.
//
// A kernel K gives the pass, for blocks of Mask:
//   K::FindWords<Mask>(text, size, base, blocks, wordBefore, words): the words of the `blocks`
//       blocks from `base` (at most BatchWords<Mask>::kMostBlocks) that may be keywords, into
//       `words`: every word that begins with two letters and has a keyword's length, and perhaps a
//       few more; `wordBefore` is 1 when the byte before `base` is a word byte, and the same comes
//       back for the batch's last byte. A word is a maximal run of bytes that are not separators,
//       and the text ends at `size`. It reads the two blocks from each block on, so the text needs
//       kWorkingSlack bytes past its end.
//   K::LookUp(word, length): LookUpInText's answer.
//   K::GatherBreaks<Mask>(words, classes, starts, breakClasses): the starts and classes of the
//       words whose classes break the line, in order; returns how many. It may write 32 entries
//       past the last.
//   K::Mark<Mask>(words, lengths, blocks, carried, marks): the keyword bytes of the batch's
//       `blocks` blocks (`lengths` the keyword length of each word, or 0), with `carried` from the
//       batch before in the first, into marks[0] to marks[blocks - 1]; returns what the batch's last
//       keyword marks in the block after it. marks[blocks] is the kernel's to use.
//   K::UpperCase<Mask>(p, marks, blocks): the marked bytes of `blocks` blocks from `p` in upper case.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "block_masks.h"
#include "block_words.h"
#include "format_sql.h"
#include "keyword_index.h"
#include "line_break.h"
#include "normalise.h"

namespace tamrix::sqlformat {
namespace {

// Whether the word of `length` bytes at `word`, which begins with two letters, may be a keyword:
// some keyword has its length and its first two letters.
inline std::size_t MayBeKeyword(const char* word, std::size_t length) {
    const std::uint32_t lengths = detail::Keywords.lengthsByPair[detail::PairOf(word[0], word[1])];
    return (length <= detail::kLongestKeyword) & (lengths >> (length & 31u)) & 1u;
}

// The word walk: the text a batch of blocks at a time, each handed to the pass (pass.Batch(words,
// base, blocks)) with the words that start in it, in order. Beyond its end the text counts as
// separators, and the walk runs to the block that holds the end, so that every word ends.
template <class Mask, class K, class Pass>
void Walk(const char* text, std::size_t size, Pass& pass) {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    constexpr std::size_t kMostBlocks = BatchWords<Mask>::kMostBlocks;
    static_assert(detail::kLongestKeyword < kBytes,
                  "a keyword ends in the block after the one it starts in at the latest");
    BatchWords<Mask> words;
    Mask wordBefore = 0;
    for (std::size_t base = 0; base <= size; base += kMostBlocks * kBytes) {
        const std::size_t blocks = std::min(kMostBlocks, (size - base) / kBytes + 1);
        wordBefore = K::template FindWords<Mask>(text, size, base, blocks, wordBefore, words);
        pass.Batch(words, base, blocks);
    }
}

// The masks of the block at `at` as the walk sees them: past `size` every byte is a separator and
// none a letter.
template <class Mask, class Masks>
WordMasks<Mask> MasksAt(const char* text, std::size_t size, std::size_t at) noexcept {
    WordMasks<Mask> masks = Masks::Words(text + at);
    const std::size_t rest = at < size ? size - at : 0;
    if (rest < kBytesOf<Mask>) {
        masks.separators |= static_cast<Mask>(~LowBits<Mask>(rest));
        masks.letters &= LowBits<Mask>(rest);
    }
    return masks;
}

// FindWords from the separator and letter masks of each block (Masks::Words): a word begins where
// a word byte follows a separator, and its end is the first separator after that, in its block or
// the next (a word longer than that is far too long for a keyword, and gets a length to say so).
// Each block's masks are made once, as the next block of the one before.
template <class Mask, class Masks>
Mask FindWordsByMasks(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
                      BatchWords<Mask>& words) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    constexpr unsigned kTop = kBytes - 1;
    std::size_t count = 0;
    WordMasks<Mask> block = MasksAt<Mask, Masks>(text, size, base);
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::size_t at = base + kBytes * i;
        const WordMasks<Mask> next = MasksAt<Mask, Masks>(text, size, at + kBytes);
        const Mask wordBytes = static_cast<Mask>(~block.separators);
        const Mask starts = wordBytes & static_cast<Mask>(~static_cast<Mask>((wordBytes << 1) | wordBefore));
        Mask candidates =
            starts & block.letters & static_cast<Mask>((block.letters >> 1) | static_cast<Mask>(next.letters << kTop));
        const unsigned nextEnd = kBytes + LowestBit(static_cast<Mask>(next.separators | Mask{1} << kTop));
        const std::size_t first = count;
        Mask startBits = 0;
        Mask endBits = 0;
        for (; candidates != 0; candidates &= candidates - 1) {
            const unsigned start = LowestBit(candidates);
            const Mask after = block.separators & static_cast<Mask>(~Mask{1} << start);
            const unsigned end = after != 0 ? LowestBit(after) : nextEnd;
            const std::size_t keep = MayBeKeyword(text + at + start, end - start);
            words.start[count] = static_cast<std::uint16_t>(kBytes * i + start);
            words.length[count] = static_cast<std::uint8_t>(end - start);
            startBits |= static_cast<Mask>(static_cast<Mask>(keep) << start);
            endBits |=
                static_cast<Mask>(static_cast<Mask>(keep & static_cast<std::size_t>(end < kBytes)) << (end & kTop));
            count += keep;
        }
        words.blockCount[i] = static_cast<std::uint8_t>(count - first);
        words.startBits[i] = startBits;
        words.endBits[i] = endBits;
        wordBefore = wordBytes >> kTop;
        block = next;
    }
    words.count = count;
    return wordBefore;
}

// GatherBreaks a word at a time, with no branch on what a word is.
template <class Mask>
std::size_t GatherBreaksOneByOne(const BatchWords<Mask>& words, const std::uint8_t* classes, std::uint16_t* starts,
                                 std::uint8_t* breakClasses) noexcept {
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < words.count; ++i) {
        starts[breaks] = words.start[i];
        breakClasses[breaks] = classes[i];
        breaks += BreaksLine(classes[i]);
    }
    return breaks;
}

// Mark a word at a time, in one loop over the batch: each keyword's bytes as a run of bits at its
// start, and what runs past its block as the next block's.
template <class Mask>
Mask MarkOneByOne(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                  Mask* marks) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    std::fill_n(marks, blocks + 1, Mask{0});
    marks[0] = carried;
    for (std::size_t k = 0; k < words.count; ++k) {
        const Mask bits = LowBits<Mask>(lengths[k]);
        const std::size_t block = words.start[k] / kBytes;
        const std::size_t shift = words.start[k] % kBytes;
        marks[block] |= static_cast<Mask>(bits << shift);
        marks[block + 1] |= static_cast<Mask>((bits >> 1) >> (kBytes - 1 - shift));
    }
    return marks[blocks];
}

// A block's keywords as bits of its words' start and end bits (BatchWords::startBits, endBits).
template <class Mask>
struct BlockKeywords {
    Mask starts;
    Mask ends;
};

// Mark a block at a time: `keywordsOf(block, first)` gives the BlockKeywords of each block of the
// batch, `first` being its first word. A keyword's bytes are its end bit less its start bit, as
// numbers; only a block's last word can end in the next block, and what it marks there goes to
// that block.
template <class Mask, class KeywordsOf>
Mask MarkBlockByBlock(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                      Mask* marks, KeywordsOf keywordsOf) noexcept {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    std::size_t first = 0;  // the block's first word
    for (std::size_t block = 0; block < blocks; ++block) {
        const BlockKeywords<Mask> keywords = keywordsOf(block, first);
        const std::size_t count = words.blockCount[block];
        Mask beyond = 0;  // the end of a keyword that runs into the next block, as a bit of it
        if (count != 0) {
            const std::size_t last = first + count - 1;
            const std::size_t end = words.start[last] + lengths[last];
            beyond = end >= kBytes * (block + 1) ? static_cast<Mask>(Mask{1} << (end - kBytes * (block + 1))) : 0;
        }
        marks[block] = static_cast<Mask>(keywords.ends - keywords.starts) | carried;
        carried = static_cast<Mask>(beyond - Mask{keywords.ends < keywords.starts});
        first += count;
    }
    return carried;
}

// The depth of TABs a break keyword's line gets: ON raises it, the outdent words lower it, never
// below 0, and both on the keyword's own line. Words of no list leave it as it is. `raises` and
// `lowers` are 0 or 1.
constexpr std::size_t NextDepth(std::size_t depth, std::size_t raises, std::size_t lowers) {
    depth += raises;
    return depth - (lowers & static_cast<std::size_t>(depth > 0));
}

constexpr std::size_t NextDepth(std::size_t depth, std::uint32_t classes) {
    return NextDepth(depth, RaisesDepth(classes), LowersDepth(classes));
}

// The note format: one byte for a distance of 1 to 63, the distance above two bits for the depth
// change that the break made (a lowering only where the depth was above 0, so that the change
// can be undone). A longer note begins and ends with a byte of distance 0: between them the
// distance in 16 bits, or, when that is 0 (a break at 0, or one 64 KB or more after the one
// before), 16 bits of 0 around the distance in 32: 4 or 9 bytes, little-endian, and readable
// from either end.
constexpr unsigned kNoteDistanceShift = 2;
constexpr unsigned char kNoteRaises = 1;
constexpr unsigned char kNoteLowers = 2;
constexpr std::size_t kShortestLongDistance = std::size_t{1} << (8 - kNoteDistanceShift);
constexpr std::size_t kLongestMiddleDistance = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kMiddleNote = 1 + 2 + 1;
static_assert(BreakNotes::kLongestNote == 1 + 2 + 4 + 2 + 1, "the longest note: 16 bits of 0 around 32 of distance");

// Whether a note of `distance` takes more than one byte.
constexpr bool IsLongNote(std::size_t distance) {
    return distance - 1 >= kShortestLongDistance - 1;
}

// Writes a note of more than one byte at `at`; returns its length.
inline std::size_t WriteLongNote(unsigned char* at, std::size_t distance, unsigned char change) {
    at[0] = change;
    const auto middle = static_cast<std::uint16_t>(distance <= kLongestMiddleDistance ? distance : 0);
    std::memcpy(at + 1, &middle, 2);
    if (middle != 0) {
        at[3] = change;
        return kMiddleNote;
    }
    const auto full = static_cast<std::uint32_t>(distance);
    std::memcpy(at + 3, &full, 4);
    std::memcpy(at + 7, &middle, 2);
    at[9] = change;
    return BreakNotes::kLongestNote;
}

struct Note {
    std::size_t distance;
    unsigned char change;
};

// Reads the note at `at`; returns the byte after it.
inline const unsigned char* ReadNote(const unsigned char* at, Note& note) {
    note.change = *at & (kNoteRaises | kNoteLowers);
    note.distance = *at >> kNoteDistanceShift;
    if (note.distance != 0) {
        return at + 1;
    }
    std::uint16_t middle;
    std::memcpy(&middle, at + 1, 2);
    note.distance = middle;
    if (middle != 0) {
        return at + kMiddleNote;
    }
    std::uint32_t full;
    std::memcpy(&full, at + 3, 4);
    note.distance = full;
    return at + BreakNotes::kLongestNote;
}

// Reads the note that ends at `end`; returns its first byte.
inline const unsigned char* ReadNoteBefore(const unsigned char* end, Note& note) {
    note.change = end[-1] & (kNoteRaises | kNoteLowers);
    note.distance = end[-1] >> kNoteDistanceShift;
    if (note.distance != 0) {
        return end - 1;
    }
    std::uint16_t middle;
    std::memcpy(&middle, end - 3, 2);
    note.distance = middle;
    if (middle != 0) {
        return end - kMiddleNote;
    }
    std::uint32_t full;
    std::memcpy(&full, end - 7, 4);
    note.distance = full;
    return end - BreakNotes::kLongestNote;
}

constexpr std::size_t DepthAfter(std::size_t depth, unsigned char change) {
    return depth + (change & kNoteRaises) - ((change & kNoteLowers) >> 1);
}

constexpr std::size_t DepthBefore(std::size_t depth, unsigned char change) {
    return depth - (change & kNoteRaises) + ((change & kNoteLowers) >> 1);
}

inline std::uint64_t SaturatingAdd(std::uint64_t total, std::uint64_t bytes) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    return bytes > kMost - total ? kMost : total + bytes;
}

// The first step: counts the bytes that the break keywords add, notes where the breaks are, and
// writes the keywords in upper case in place. For each batch of words, a loop looks every word up,
// the breaks are gathered from them, a second loop counts and notes the breaks alone, and the
// keywords' bytes are then marked and upper-cased a block at a time. The lookups, which carry
// nothing from one word to the next, run fastest in a loop of their own, and most words are no
// break. What a word is decides no branch.
template <class Mask, class K>
class Measure {
public:
    Measure(char* text, std::size_t size, std::size_t indent, BreakNotes& notes)
        : text_(text), total_(size), indent_(indent), notes_(notes.notes), capacity_(notes.capacity) {}

    void Batch(const BatchWords<Mask>& words, std::size_t base, std::size_t blocks) {
        constexpr std::size_t kRoom = BatchWords<Mask>::kRoom;
        // Room for the 32 entries that a gathering may write past the last break.
        std::array<std::uint16_t, kRoom + 32> breakStarts;
        std::array<std::uint8_t, kRoom + 32> breakClasses;
        std::array<std::uint8_t, kRoom> classes;
        std::array<std::uint8_t, kRoom> lengths;  // of the keyword each word is, or 0
        const char* const from = text_ + base;
        for (std::size_t i = 0; i < words.count; ++i) {
            const KeywordMatch found = K::LookUp(from + words.start[i], words.length[i]);
            classes[i] = static_cast<std::uint8_t>(found.classes);
            lengths[i] = static_cast<std::uint8_t>(found.length);
        }
        const std::size_t breaks =
            K::template GatherBreaks<Mask>(words, classes.data(), breakStarts.data(), breakClasses.data());
        if (Roomy(breaks, base + kBytes * (blocks + 1))) {
            CountBreaks<false>(breakStarts.data(), breakClasses.data(), breaks, base);
        } else {
            CountBreaks<true>(breakStarts.data(), breakClasses.data(), breaks, base);
        }
        std::array<Mask, BatchWords<Mask>::kMostBlocks + 1> marks;
        carried_ = K::template Mark<Mask>(words, lengths.data(), blocks, carried_, marks.data());
        K::template UpperCase<Mask>(text_ + base, marks.data(), blocks);
    }

    std::uint64_t Finish(BreakNotes& notes) {
        notes.size = state_.size;
        notes.resumeAt = state_.resumeAt;
        notes.resumeDepth = state_.resumeDepth;
        notes.lastStart = state_.noted;
        notes.lastDepth = state_.depth;
        return total_;
    }

private:
    static constexpr std::size_t kBytes = kBytesOf<Mask>;

    // What the breaks change. A list of breaks works on a local copy: the notes are bytes, and a
    // store through a byte pointer could change any member, so members would be read again after
    // every note.
    struct State {
        std::size_t depth = 0;
        std::size_t size = 0;   // note bytes taken
        std::size_t noted = 0;  // where the last noted break starts
        std::size_t resumeAt = BreakNotes::kNone;
        std::size_t resumeDepth = 0;
    };

    // Whether a list of `count` breaks that lie before `end` can be noted without a check per
    // break: there is room for them all, and no distance in it can be too long.
    bool Roomy(std::size_t count, std::size_t end) const {
        return (state_.resumeAt == BreakNotes::kNone) & (state_.size + count * BreakNotes::kLongestNote <= capacity_) &
               (end - state_.noted <= BreakNotes::kLongestDistance);
    }

    // A list of breaks, at offsets `starts` from `from`, with their classes.
    template <bool kCheckNotes>
    void CountBreaks(const std::uint16_t* starts, const std::uint8_t* classes, std::size_t count, std::size_t from) {
        State state = state_;
        const std::size_t indent = indent_;
        std::uint64_t added = 0;  // a batch has a few hundred breaks at most: no wrap here
        for (std::size_t i = 0; i < count; ++i) {
            added += Step<kCheckNotes>(state, indent, from + starts[i], classes[i], 1);
        }
        total_ = SaturatingAdd(total_, added);
        state_ = state;
    }

    // A word at `start` of `classes`, `isBreak` 0 or 1 as BreaksLine(classes): the depth after it,
    // its note, and the bytes its break adds, with `indent` bytes of leading indentation. The members
    // it needs come as arguments: a note is a byte, and a store through a byte pointer could change
    // any member, so members would be read again after every note.
    template <bool kCheckNotes>
    std::uint64_t Step(State& state, std::size_t indent, std::size_t start, std::uint32_t classes,
                       std::size_t isBreak) const {
        // The change the break makes, taken from the new depth: a lowering at 0 changes nothing.
        const std::size_t next = NextDepth(state.depth, classes);
        const auto change = static_cast<unsigned char>(RaisesDepth(classes) * kNoteRaises |
                                                       (state.depth + RaisesDepth(classes) - next) * kNoteLowers);
        if (!kCheckNotes || state.resumeAt == BreakNotes::kNone) {
            AddNote<kCheckNotes>(state, start, change, isBreak);
        }
        state.depth = next;
        return isBreak * BreakLength(indent, next);
    }

    // A break as the distance from the one before and its depth change, its first byte written
    // whatever the word is and kept by counting it only for a break. Notes stop when the next might
    // not fit or a distance does not fit; the second step walks the words from there.
    template <bool kCheck>
    void AddNote(State& state, std::size_t start, unsigned char change, std::size_t isBreak) const {
        const std::size_t distance = start - state.noted;
        if (kCheck) {
            const bool full =
                (state.size + BreakNotes::kLongestNote > capacity_) | (distance > BreakNotes::kLongestDistance);
            if ((isBreak != 0) & full) {
                state.resumeAt = start;
                state.resumeDepth = state.depth;
                return;
            }
        }
        if ((isBreak != 0) & IsLongNote(distance)) {
            state.size += WriteLongNote(notes_ + state.size, distance, change);
        } else {
            notes_[state.size] = static_cast<unsigned char>(distance << kNoteDistanceShift) | change;
            state.size += isBreak;
        }
        state.noted += distance & (std::size_t{0} - isBreak);
    }

    char* text_;
    std::uint64_t total_;
    std::size_t indent_;    // the leading indentation's length
    unsigned char* notes_;  // room for capacity_ + 1 bytes: the last takes the writes for non-breaks
    std::size_t capacity_;
    State state_;
    Mask carried_ = 0;  // the keyword bytes that the last batch marks in the block after it
};

// The second step: copies the text to the result, putting a break (line_break.h) before each break
// keyword. It writes only within the `length` bytes the first step measured: a write that would go
// past them is not made, nor any after it, and EndedAtLength() tells whether the result came to
// exactly that length. The result lies in the same block as the text, before it, and the text's
// start lies at least as far past the result's as the breaks add bytes: so what is written is
// always behind what is still to be read.
// The fixed size of the copies of short runs, at most the slack after the working text, which such
// a copy reads into.
constexpr std::size_t kShortRun = 64;
static_assert(kShortRun <= kWorkingSlack);

class Writer {
public:
    Writer(const char* text, std::string_view indent, char* out, std::uint64_t length)
        : text_(text), indent_(indent), out_(out), end_(out + length) {}

    void BreakAt(std::size_t start, std::size_t depth) {
        CopyTo(start);
        if (Fits(BreakLength(indent_.size(), depth))) {
            out_ = WriteBreak(out_, indent_, depth);
        }
    }

    // The text up to `end` that is not yet copied.
    void CopyTo(std::size_t end) {
        const std::size_t count = end - copied_;
        if (!Fits(count)) {
            return;
        }
        // Short runs, the most common, as one fixed-size copy while the result has room for it and
        // the copy stays clear of the text still to be read.
        const char* const from = text_ + copied_;
        if (count <= kShortRun && end_ - out_ >= static_cast<std::ptrdiff_t>(kShortRun) &&
            from - out_ >= static_cast<std::ptrdiff_t>(kShortRun)) {
            std::memcpy(out_, from, kShortRun);
        } else {
            std::memmove(out_, from, count);
        }
        out_ += count;
        copied_ = end;
    }

    bool EndedAtLength() const { return fits_ && out_ == end_; }

private:
    bool Fits(std::uint64_t bytes) {
        fits_ = fits_ && bytes <= static_cast<std::uint64_t>(end_ - out_);
        return fits_;
    }

    const char* text_;
    std::string_view indent_;
    char* out_;
    char* end_;
    std::size_t copied_ = 0;
    bool fits_ = true;
};

// Where the notes stop, the breaks are found again by walking the words from there. The breaks of
// a batch are collected as its words go by and written when the batch is done, so that no branch
// depends on what a word is.
template <class Mask, class K>
class FindBreaks {
public:
    FindBreaks(const char* text, std::size_t from, std::size_t depth, Writer& writer)
        : text_(text + from), from_(from), depth_(depth), writer_(writer) {}

    void Batch(const BatchWords<Mask>& words, std::size_t base, std::size_t) {
        constexpr std::size_t kRoom = BatchWords<Mask>::kRoom;
        std::array<std::uint32_t, kRoom> classes;
        std::array<Break, kRoom> breaks;
        const char* const from = text_ + base;
        for (std::size_t i = 0; i < words.count; ++i) {
            classes[i] = K::LookUp(from + words.start[i], words.length[i]).classes;
        }
        std::size_t breakCount = 0;
        for (std::size_t i = 0; i < words.count; ++i) {
            depth_ = NextDepth(depth_, classes[i]);
            breaks[breakCount] = {from_ + base + words.start[i], depth_};
            breakCount += BreaksLine(classes[i]);
        }
        for (std::size_t i = 0; i < breakCount; ++i) {
            writer_.BreakAt(breaks[i].start, breaks[i].depth);
        }
    }

private:
    struct Break {
        std::size_t start;
        std::size_t depth;
    };

    const char* text_;  // the text from `from_` on, where the walk starts
    std::size_t from_;
    std::size_t depth_;
    Writer& writer_;
};

// Writes the breaks of the notes up to `last` (not past it) forward, from the text's start.
inline void WriteNotedBreaks(const BreakNotes& notes, const unsigned char* last, Writer& writer) {
    std::size_t start = 0;
    std::size_t depth = 0;
    for (const unsigned char* at = notes.notes; at != last;) {
        Note note{};
        at = ReadNote(at, note);
        start += note.distance;
        depth = DepthAfter(depth, note.change);
        writer.BreakAt(start, depth);
    }
}

// Where the notes cover the whole text, it is laid out from its end back to its start, in place:
// each piece of text moves up to where it ends in the result and its break is written before it,
// which stays clear of the text still to be read while the breaks before it add at least
// kWorkingLead bytes. The few pieces before that are written forward, moving down.
inline bool LayOutBackward(char* block, std::size_t size, std::string_view indent, const BreakNotes& notes,
                           std::uint64_t length) {
    const char* const text = block + kWorkingLead;
    std::uint64_t outEnd = length;  // the result is written below here
    std::size_t inEnd = size;       // and the text is read below here
    std::size_t start = notes.lastStart;
    std::size_t depth = notes.lastDepth;
    const unsigned char* end = notes.notes + notes.size;
    while (end != notes.notes) {
        // Most pieces are short and most breaks have no leading indentation and a small depth:
        // while the result is a fixed-size copy ahead of the text still to be read, such a piece
        // is one fixed-size copy and its break one store of kStoredBreakBytes that ends where the
        // piece begins, what either writes below that being written again later.
        if (outEnd >= kShortRun + kWorkingLead + inEnd && kWorkingLead + inEnd >= kShortRun &&
            inEnd - start <= kShortRun && indent.empty() && depth <= kMostStoredDepth) {
            std::memcpy(block + outEnd - kShortRun, text + inEnd - kShortRun, kShortRun);
            outEnd -= inEnd - start;
            inEnd = start;
            std::memcpy(block + outEnd - kStoredBreakBytes, kStoredBreaks[depth].data(), kStoredBreakBytes);
            outEnd -= kLineBreak.size() + depth;
        } else {
            if (outEnd < kWorkingLead + inEnd) {
                break;  // the piece would move down: it is written forward
            }
            const std::size_t piece = inEnd - start;
            // Fixed-size copies from the piece's end down, each clear of the text still to be read:
            // what the last writes below the piece is written again later.
            const std::size_t rounded = (piece + kShortRun - 1) / kShortRun * kShortRun;
            if (outEnd >= kShortRun + kWorkingLead + inEnd && kWorkingLead + inEnd >= rounded) {
                for (std::size_t done = 0; done < piece; done += kShortRun) {
                    std::memcpy(block + outEnd - done - kShortRun, text + inEnd - done - kShortRun, kShortRun);
                }
            } else {
                std::memmove(block + outEnd - piece, text + start, piece);
            }
            outEnd -= piece;
            inEnd = start;
            const std::uint64_t breakLength = BreakLength(indent.size(), depth);
            if (breakLength > outEnd - kWorkingLead - start) {
                break;  // the break would reach the text still to be read: it is written forward
            }
            outEnd -= breakLength;
            WriteBreak(block + outEnd, indent, depth);
        }
        Note note{};
        end = ReadNoteBefore(end, note);
        start -= note.distance;
        depth = DepthBefore(depth, note.change);
    }
    Writer writer(text, indent, block, outEnd);
    WriteNotedBreaks(notes, end, writer);
    writer.CopyTo(inEnd);
    return writer.EndedAtLength();
}

// Otherwise the text moves to the end of the room, with its slack after it, so that it ends where
// the result ends and the result never catches up with it, and is laid out forward.
template <class Mask, class K>
bool LayOutForward(char* block, std::size_t size, std::string_view indent, const BreakNotes& notes,
                   std::uint64_t length) {
    char* const text = block + kWorkingLead + static_cast<std::size_t>(length - size);
    std::memmove(text, block + kWorkingLead, size);
    std::memset(text + size, 0, kWorkingSlack);
    Writer writer(text, indent, block, length);
    WriteNotedBreaks(notes, notes.notes + notes.size, writer);
    FindBreaks<Mask, K> find(text, notes.resumeAt, notes.resumeDepth, writer);
    Walk<Mask, K>(text + notes.resumeAt, size - notes.resumeAt, find);
    writer.CopyTo(size);
    return writer.EndedAtLength();
}

// MeasureLayout and WriteLayoutInBlock of format_sql.h with the kernel K.
template <class Mask, class K>
std::uint64_t MeasureLayoutWith(char* text, std::size_t size, std::string_view leadingIndent,
                                BreakNotes& notes) noexcept {
    Measure<Mask, K> measure(text, size, leadingIndent.size(), notes);
    Walk<Mask, K>(text, size, measure);
    return measure.Finish(notes);
}

template <class Mask, class K>
bool WriteLayoutInBlockWith(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                            std::uint64_t length) noexcept {
    if (length < size) {
        return false;  // breaks only add bytes
    }
    return notes.resumeAt == BreakNotes::kNone ? LayOutBackward(block, size, leadingIndent, notes, length)
                                               : LayOutForward<Mask, K>(block, size, leadingIndent, notes, length);
}

}  // namespace
}  // namespace tamrix::sqlformat
