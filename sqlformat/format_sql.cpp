#include "format_sql.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "block_masks.h"
#include "block_words.h"
#include "contract/cpu_features.h"
#include "keyword_index.h"
#include "keyword_lookup_avx512.h"
#include "line_break.h"
#include "normalise.h"
#include "to_upper.h"
#include "words_avx512.h"

namespace tamrix::sqlformat {
namespace {

// Whether the word of `length` bytes at `word`, which begins with two letters, may be a keyword:
// some keyword has its length and its first two letters.
inline std::size_t MayBeKeyword(const char* word, std::size_t length) {
    const std::uint32_t lengths = detail::Keywords.lengthsByPair[detail::PairOf(word[0], word[1])];
    return (length <= detail::kLongestKeyword) & (lengths >> (length & 31u)) & 1u;
}

// The word walks hand the words of a text that may be keywords to a pass, a block at a time and in
// order: pass.Words(words, base) with words that lie within the block at `base` and the one before
// it, and with every word that the next calls hand over lying past the block before `base`. Every
// word that is a keyword is among them, and perhaps words that are not.
//
// This walk hands over the words that end in the block at `base`. A word is a maximal run of bytes
// that are not separators, and every keyword is 2 to 24 bytes long and begins with two letters: the
// masks pick out such starts, so that most other words cost nothing, and a word still open at the
// end of a block is either closed by the next one or too long. Beyond its end the text counts as
// separators, and the walk runs one block past the last whole one so that every word ends; it
// reads the slack after the text.
template <class Mask, class Masks, class Pass>
void Walk(const char* text, std::size_t size, Pass& pass) {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    constexpr unsigned kTop = kBytes - 1;
    static_assert(detail::kLongestKeyword < kBytes,
                  "a keyword ends in the block after the one it starts in at the latest");
    Mask wordBefore = 0;  // 1: the byte before the block is a word byte
    std::size_t open = BreakNotes::kNone;
    BlockWords<Mask> words;
    for (std::size_t base = 0; base <= size; base += kBytes) {
        const WordMasks<Mask> masks = Masks::template Of<Mask>(text + base);
        Mask separators = masks.separators;
        Mask letters = masks.letters;
        if (size - base < kBytes) {
            separators |= static_cast<Mask>(~LowBits<Mask>(size - base));
            letters &= LowBits<Mask>(size - base);
        }
        const Mask wordBytes = ~separators;
        const Mask starts = wordBytes & ~static_cast<Mask>((wordBytes << 1) | wordBefore);
        wordBefore = wordBytes >> kTop;
        const Mask nextLetter = IsLetter(text[base + kBytes]) ? 1 : 0;
        Mask candidates = starts & letters & static_cast<Mask>((letters >> 1) | (nextLetter << kTop));
        // Offsets in the list count from the block before: a bit's offset is kBytes past it.
        words.count = 0;
        if (open != BreakNotes::kNone) {
            const unsigned end = LowestBit(separators) + kBytes;  // a block past it: far too long
            words.start[0] = static_cast<std::uint8_t>(open - (base - kBytes));
            words.end[0] = static_cast<std::uint8_t>(end);
            words.count = MayBeKeyword(text + open, end - words.start[0]);
            open = BreakNotes::kNone;
        }
        for (; candidates != 0; candidates &= candidates - 1) {
            const unsigned first = LowestBit(candidates);
            const Mask after = separators & static_cast<Mask>(~Mask{1} << first);
            const unsigned end = LowestBit(after);
            open = after == 0 ? base + first : open;
            words.start[words.count] = static_cast<std::uint8_t>(first + kBytes);
            words.end[words.count] = static_cast<std::uint8_t>(end + kBytes);
            words.count += (after != 0) & MayBeKeyword(text + base + first, end - first);
        }
        pass.Words(words, base);
    }
}

// Where the word walk takes its masks from: the build's own builders, or the AVX2 ones where the
// processor has them (contract/cpu_features.h). The walk is compiled again, whole, for AVX2, so
// that their instructions are inlined into it rather than called for every block.
struct BuildMasks {
    template <class Mask>
    static WordMasks<Mask> Of(const char* p) noexcept {
        return {SeparatorMask<Mask>(p), LetterMask<Mask>(p)};
    }
};

#if defined(__x86_64__) || defined(__i386__)
struct Avx2Masks {
    template <class Mask>
    TAMRIX_AVX2 static WordMasks<Mask> Of(const char* p) noexcept {
        return {SeparatorMaskAvx2<Mask>(p), LetterMaskAvx2<Mask>(p)};
    }
};

template <class Mask, class Pass>
TAMRIX_AVX2 __attribute__((flatten)) void WalkAvx2(const char* text, std::size_t size, Pass& pass) {
    Walk<Mask, Avx2Masks>(text, size, pass);
}
#endif

#if defined(__x86_64__)
// What the AVX-512 walk and the parts of its passes that are its own are compiled for: the walk
// is taken only where the processor has all of it (WordWalkFor, CanFindWordsAvx512).
#define TAMRIX_AVX512_PASS __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2")))

// The AVX-512 walk hands a pass the words of a batch of blocks at a time instead, so that a pass
// loops once over many blocks' words: pass.Batch(words, base, blocks) with the words that start in
// the `blocks` blocks from `base`, in order.
template <class Pass>
TAMRIX_AVX512_PASS __attribute__((flatten)) void WalkAvx512(const char* text, std::size_t size, Pass& pass) {
    BatchWords words;
    std::uint64_t wordBefore = 0;
    for (std::size_t base = 0; base <= size; base += BatchWords::kMostBlocks * 64) {
        const std::size_t blocks = std::min(BatchWords::kMostBlocks, (size - base) / 64 + 1);
        wordBefore = FindWordsAvx512(text, size, base, blocks, wordBefore, words);
        pass.Batch(words, base, blocks);
    }
}
#endif

template <class Mask, class Pass>
void WalkIn(Forms forms, const char* text, std::size_t size, Pass& pass) {
    switch (WordWalkFor(forms, kBytesOf<Mask>, contract::HasAvx2(), CanFindWordsAvx512())) {
        case WordWalk::kAvx512:
#if defined(__x86_64__)
            if constexpr (std::is_same_v<Mask, std::uint64_t>) {
                WalkAvx512(text, size, pass);
                return;
            }
#endif
            break;
        case WordWalk::kAvx2Masks:
#if defined(__x86_64__) || defined(__i386__)
            WalkAvx2<Mask>(text, size, pass);
            return;
#endif
            break;
        case WordWalk::kBuildMasks:
            break;
    }
    Walk<Mask, BuildMasks>(text, size, pass);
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

std::uint64_t SaturatingAdd(std::uint64_t total, std::uint64_t bytes) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    return bytes > kMost - total ? kMost : total + bytes;
}

// The first step: counts the bytes that the break keywords add, notes where the breaks are, and
// writes the keywords in upper case in place. A keyword's bytes are marked in the masks of the
// two blocks its list was handed over with, the block at `base` and the one before (for a batch, of
// the block it starts in and the next), and a block is upper-cased once no later word can touch
// it, which is when the next list's words are done. What a word is decides no branch.
template <class Mask>
class Measure {
public:
    Measure(char* text, std::size_t size, std::size_t indent, BreakNotes& notes)
        : text_(text), total_(size), indent_(indent), notes_(notes.notes), capacity_(notes.capacity) {}

    void Words(const BlockWords<Mask>& words, std::size_t base) {
        std::array<KeywordMatch, kMostWordsIn<Mask>> found;
        const char* const from = text_ + base - kBytes;
        for (std::size_t i = 0; i < words.count; ++i) {
            found[i] = LookUpInText(from + words.start[i], words.end[i] - words.start[i]);
        }
        if (Roomy(words.count, base + kBytes)) {
            Count<false>(words, found, base - kBytes);
        } else {
            Count<true>(words, found, base - kBytes);
        }
        EndOfBlock(base);
    }

#if defined(__x86_64__)
    // The words of a batch of 64-byte blocks: a loop looks every word up, the breaks are gathered
    // from them, a second loop counts and notes the breaks alone, and the keywords' bytes are then
    // marked a block at a time (MarkBlock). The lookups, which carry nothing from one word to the
    // next, run fastest in a loop of their own, and most words are no break.
    TAMRIX_AVX512_PASS void Batch(const BatchWords& words, std::size_t base, std::size_t blocks) {
        static_assert(kBytes == 64, "a batch is of 64-byte blocks");
        // Room for the last 32 words' compresses past the breaks before them.
        std::array<std::uint16_t, BatchWords::kRoom + 32> breakStarts;
        std::array<std::uint8_t, BatchWords::kRoom + 32> breakClasses;
        std::array<std::uint8_t, BatchWords::kRoom> classes;
        std::array<std::uint8_t, BatchWords::kRoom> lengths;  // of the keyword each word is, or 0
        std::size_t breaks = 0;
        const char* const from = text_ + base;
        for (std::size_t i = 0; i < words.count; ++i) {
            const KeywordMatch found = LookUpInTextAvx512(from + words.start[i], words.length[i]);
            classes[i] = static_cast<std::uint8_t>(found.classes);
            lengths[i] = static_cast<std::uint8_t>(found.length);
        }
        // The breaks' starts and classes, gathered from the words' by compresses, 32 words at a time.
        for (std::size_t i = 0; i < words.count; i += 32) {
            const __mmask32 in = _cvtu32_mask32(LowBits<std::uint32_t>(words.count - i));
            const __m256i found = _mm256_maskz_loadu_epi8(in, classes.data() + i);
            const __mmask32 isBreak = _mm256_mask_test_epi8_mask(in, found, _mm256_set1_epi8(kBreakKeyword));
            _mm512_storeu_si512(
                breakStarts.data() + breaks,
                _mm512_maskz_compress_epi16(isBreak, _mm512_maskz_loadu_epi16(in, words.start.data() + i)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(breakClasses.data() + breaks),
                                _mm256_maskz_compress_epi8(isBreak, found));
            breaks += static_cast<std::size_t>(std::popcount(_cvtmask32_u32(isBreak)));
        }
        if (Roomy(breaks, base + kBytes * (blocks + 1))) {
            CountBreaks<false>(breakStarts.data(), breakClasses.data(), breaks, base);
        } else {
            CountBreaks<true>(breakStarts.data(), breakClasses.data(), breaks, base);
        }
        std::array<Mask, BatchWords::kMostBlocks> marks;
        Mask carried = state_.beforeMask;  // of the block at `base`, from the batch before
        std::size_t first = 0;             // the block's first word
        for (std::size_t block = 0; block < blocks; ++block) {
            carried = MarkBlock(words, lengths.data(), block, first, carried, marks[block]);
            first += words.blockCount[block];
        }
        UpperCaseMarkedAvx512(text_ + base, marks.data(), blocks);
        before_ = base + kBytes * blocks;
        state_.beforeMask = carried;
    }

    // The keyword bytes of a batch's block from its words' start and end bits: the keywords' bits
    // deposited where the block's words start and where they end, the bytes of each keyword are
    // ends - starts as numbers. The last word may end in the next block, and what it marks there
    // is returned, for that block, with what `carried` from the block before goes into `marks`.
    TAMRIX_AVX512_PASS static Mask MarkBlock(const BatchWords& words, const std::uint8_t* lengths, std::size_t block,
                                             std::size_t first, Mask carried, Mask& marks) {
        const std::size_t count = words.blockCount[block];
        const __mmask32 in = _cvtu32_mask32(LowBits<std::uint32_t>(count));
        const __m256i found = _mm256_maskz_loadu_epi8(in, lengths + first);
        const std::uint64_t keywords = _cvtmask32_u32(_mm256_test_epi8_mask(found, found));
        const Mask starts = _pdep_u64(keywords, words.startBits[block]);
        const Mask ends = _pdep_u64(keywords, words.endBits[block]);
        Mask beyond = 0;  // the end of a keyword that runs into the next block, as a bit of it
        if (count != 0) {
            const std::size_t last = first + count - 1;
            const std::size_t end = words.start[last] + lengths[last];
            beyond = end >= kBytes * (block + 1) ? Mask{1} << (end - kBytes * (block + 1)) : 0;
        }
        marks = (ends - starts) | carried;
        return beyond - Mask{ends < starts};
    }
#endif

    std::uint64_t Finish(BreakNotes& notes) {
        UpperCase(before_, state_.beforeMask);
        notes.size = state_.size;
        notes.resumeAt = state_.resumeAt;
        notes.resumeDepth = state_.resumeDepth;
        notes.lastStart = state_.noted;
        notes.lastDepth = state_.depth;
        return total_;
    }

private:
    static constexpr std::size_t kBytes = kBytesOf<Mask>;

    // What the words change. A block's words work on a local copy: the notes are bytes, and a
    // store through a byte pointer could change any member, so members would be read again after
    // every note.
    struct State {
        std::size_t depth = 0;
        std::size_t size = 0;   // note bytes taken
        std::size_t noted = 0;  // where the last noted break starts
        std::size_t resumeAt = BreakNotes::kNone;
        std::size_t resumeDepth = 0;
        Mask beforeMask = 0;  // the keyword bytes of the block before the current one
        Mask mask = 0;        // and of the current one
    };

    // Whether a list of `count` words that lie before `end` can note all its breaks without a check
    // per word: there is room for as many breaks as words, and no distance in it can be too long.
    bool Roomy(std::size_t count, std::size_t end) const {
        return (state_.resumeAt == BreakNotes::kNone) & (state_.size + count * BreakNotes::kLongestNote <= capacity_) &
               (end - state_.noted <= BreakNotes::kLongestDistance);
    }

    // A block's words, at offsets from `from`, with what their lookups found.
    template <bool kCheckNotes>
    void Count(const BlockWords<Mask>& words, const std::array<KeywordMatch, kMostWordsIn<Mask>>& found,
               std::size_t from) {
        State state = state_;
        const std::size_t indent = indent_;
        std::uint64_t added = 0;  // a list has few breaks: no wrap here
        for (std::size_t i = 0; i < words.count; ++i) {
            const std::uint32_t classes = found[i].classes;
            added += Step<kCheckNotes>(state, indent, from + words.start[i], classes, BreaksLine(classes));
            Mark(state, words.start[i], found[i].length);
        }
        total_ = SaturatingAdd(total_, added);
        state_ = state;
    }

    // The same for a list of breaks alone.
    template <bool kCheckNotes>
    void CountBreaks(const std::uint16_t* starts, const std::uint8_t* classes, std::size_t count, std::size_t from) {
        State state = state_;
        const std::size_t indent = indent_;
        std::uint64_t added = 0;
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

    void EndOfBlock(std::size_t base) {
        UpperCase(before_, state_.beforeMask);
        before_ = base;
        state_.beforeMask = state_.mask;
        state_.mask = 0;
    }

    // Marks `length` bytes from bit `from` of the two blocks; a length of 0 marks nothing, wherever
    // `from` is.
    static void Mark(State& state, std::size_t from, std::size_t length) {
        const Mask bits = static_cast<Mask>((Mask{1} << length) - 1);
        const std::size_t shift = from & (kBytes - 1);
        const Mask inBefore = static_cast<Mask>(Mask{0} - Mask{from < kBytes});
        state.beforeMask |= static_cast<Mask>(bits << shift) & inBefore;
        state.mask |= (static_cast<Mask>(bits << shift) & static_cast<Mask>(~inBefore)) |
                      (((bits >> 1) >> (kBytes - 1 - shift)) & inBefore);
    }

    void UpperCase(std::size_t base, Mask mask) {
        if (mask != 0) {
            UpperCaseMarked(text_ + base, mask);
        }
    }

    char* text_;
    std::uint64_t total_;
    std::size_t indent_;    // the leading indentation's length
    unsigned char* notes_;  // room for capacity_ + 1 bytes: the last takes the writes for non-breaks
    std::size_t capacity_;
    State state_;
    // The block before the current one starts at before_: one block before 0 at first, which the
    // unsigned arithmetic above handles, since nothing is marked there.
    std::size_t before_ = std::size_t{0} - kBytes;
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
// a block are collected as its words go by and written when the block is done, so that no branch
// depends on what a word is.
template <class Mask>
class FindBreaks {
public:
    FindBreaks(const char* text, std::size_t from, std::size_t depth, Writer& writer)
        : text_(text + from), from_(from), depth_(depth), writer_(writer) {}

    void Words(const BlockWords<Mask>& words, std::size_t base) {
        Find<kMostWordsIn<Mask>>(words.start.data(), words.count, base - kBytesOf<Mask>,
                                 [&words](std::size_t i) { return words.end[i] - words.start[i]; });
    }

    void Batch(const BatchWords& words, std::size_t base, std::size_t) {
        Find<BatchWords::kRoom>(words.start.data(), words.count, base,
                                [&words](std::size_t i) { return words.length[i]; });
    }

private:
    struct Break {
        std::size_t start;
        std::size_t depth;
    };

    // The `count` words at offsets `starts` from `from`, at most kRoom, and the length of each.
    template <std::size_t kRoom, class Offset, class LengthOf>
    void Find(const Offset* starts, std::size_t count, std::size_t from, LengthOf lengthOf) {
        std::array<std::uint32_t, kRoom> classes;
        std::array<Break, kRoom> breaks;
        for (std::size_t i = 0; i < count; ++i) {
            classes[i] = LookUpInText(text_ + from + starts[i], lengthOf(i)).classes;
        }
        std::size_t breakCount = 0;
        for (std::size_t i = 0; i < count; ++i) {
            depth_ = NextDepth(depth_, classes[i]);
            breaks[breakCount] = {from_ + from + starts[i], depth_};
            breakCount += BreaksLine(classes[i]);
        }
        for (std::size_t i = 0; i < breakCount; ++i) {
            writer_.BreakAt(breaks[i].start, breaks[i].depth);
        }
    }

    const char* text_;  // the text from `from_` on, where the walk starts
    std::size_t from_;
    std::size_t depth_;
    Writer& writer_;
};

}  // namespace

template <class Mask>
std::uint64_t MeasureLayoutIn(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes,
                              Forms forms) noexcept {
    Measure<Mask> measure(text, size, leadingIndent.size(), notes);
    WalkIn<Mask>(forms, text, size, measure);
    return measure.Finish(notes);
}

namespace {

// Writes the breaks of the notes up to `last` (not past it) forward, from the text's start.
void WriteNotedBreaks(const BreakNotes& notes, const unsigned char* last, Writer& writer) {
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
bool LayOutBackward(char* block, std::size_t size, std::string_view indent, const BreakNotes& notes,
                    std::uint64_t length) {
    const char* const text = block + kWorkingLead;
    std::uint64_t outEnd = length;  // the result is written below here
    std::size_t inEnd = size;       // and the text is read below here
    std::size_t start = notes.lastStart;
    std::size_t depth = notes.lastDepth;
    const unsigned char* end = notes.notes + notes.size;
    while (end != notes.notes) {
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
template <class Mask>
bool LayOutForward(char* block, std::size_t size, std::string_view indent, const BreakNotes& notes,
                   std::uint64_t length, Forms forms) {
    char* const text = block + kWorkingLead + static_cast<std::size_t>(length - size);
    std::memmove(text, block + kWorkingLead, size);
    std::memset(text + size, 0, kWorkingSlack);
    Writer writer(text, indent, block, length);
    WriteNotedBreaks(notes, notes.notes + notes.size, writer);
    FindBreaks<Mask> find(text, notes.resumeAt, notes.resumeDepth, writer);
    WalkIn<Mask>(forms, text + notes.resumeAt, size - notes.resumeAt, find);
    writer.CopyTo(size);
    return writer.EndedAtLength();
}

}  // namespace

template <class Mask>
bool WriteLayoutInBlockIn(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                          std::uint64_t length, Forms forms) noexcept {
    if (length < size) {
        return false;  // breaks only add bytes
    }
    return notes.resumeAt == BreakNotes::kNone ? LayOutBackward(block, size, leadingIndent, notes, length)
                                               : LayOutForward<Mask>(block, size, leadingIndent, notes, length, forms);
}

template std::uint64_t MeasureLayoutIn<std::uint32_t>(char*, std::size_t, std::string_view, BreakNotes&,
                                                      Forms) noexcept;
template std::uint64_t MeasureLayoutIn<std::uint64_t>(char*, std::size_t, std::string_view, BreakNotes&,
                                                      Forms) noexcept;
template bool WriteLayoutInBlockIn<std::uint32_t>(char*, std::size_t, std::string_view, const BreakNotes&,
                                                  std::uint64_t, Forms) noexcept;
template bool WriteLayoutInBlockIn<std::uint64_t>(char*, std::size_t, std::string_view, const BreakNotes&,
                                                  std::uint64_t, Forms) noexcept;

}  // namespace tamrix::sqlformat
