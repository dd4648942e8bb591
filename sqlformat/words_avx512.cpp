#include "words_avx512.h"

#include "contract/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <string_view>

#include "block_masks.h"
#include "keyword_index.h"
#include "separators.h"
#include "word_lists.h"

namespace tamrix::sqlformat {
namespace {

#define TAMRIX_AVX512_WORDS __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi2")))

using Table = std::array<char, 128>;

// The class of each byte below 0x80: kSeparator, kLetter or 0. Bytes from 0x80 up are word bytes
// and no letters.
constexpr char kSeparator = 1;
constexpr char kLetter = 2;

inline constexpr Table kClasses = [] {
    Table table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const auto byte = static_cast<char>(c);
        table[c] = static_cast<char>((IsSeparator(byte) ? kSeparator : 0) | (IsLetter(byte) ? kLetter : 0));
    }
    return table;
}();

// Which keyword lengths have a byte at one place, case aside: bit length % 8 of entry
// (byte & 31) * 4 + length / 8, the low five bits telling the letters apart (and a letter from the
// byte that it meets there, which only lets a word through to its lookup). The place is the
// keyword's first byte, its second or its last.
enum class Place { kFirst, kSecond, kLast };

template <Place kPlace>
inline constexpr Table kLengthsWith = [] {
    Table table{};
    detail::ForEachEntry(SqlKeywords, [&](std::string_view word) {
        const char byte = kPlace == Place::kFirst ? word[0] : kPlace == Place::kSecond ? word[1] : word.back();
        char& entry = table[std::size_t{static_cast<unsigned char>(byte) & 31u} * 4 + word.size() / 8];
        entry = static_cast<char>(entry | 1 << (word.size() % 8));
    });
    return table;
}();

static_assert(detail::kLongestKeyword < 32, "a keyword's length is a bit of four table bytes");

TAMRIX_AVX512_WORDS inline __m512i Half(const Table& table, int half) {
    return _mm512_loadu_si512(table.data() + std::ptrdiff_t{64} * half);
}

// The lanes whose byte some keyword of the lane's length has at the table's place; `lengths` at
// most 31.
TAMRIX_AVX512_WORDS inline __mmask64 LengthFits(const Table& table, __m512i bytes, __m512i lengths) {
    const __m512i row = _mm512_slli_epi16(_mm512_and_si512(bytes, _mm512_set1_epi8(31)), 2);
    const __m512i column = _mm512_and_si512(_mm512_srli_epi16(lengths, 3), _mm512_set1_epi8(3));
    const __m512i entries = _mm512_permutex2var_epi8(Half(table, 0), _mm512_or_si512(row, column), Half(table, 1));
    const __m512i bit =
        _mm512_shuffle_epi8(_mm512_set1_epi64(std::bit_cast<long long>(std::uint64_t{0x8040201008040201})),
                            _mm512_and_si512(lengths, _mm512_set1_epi8(7)));
    return _mm512_test_epi8_mask(entries, bit);
}

TAMRIX_AVX512_WORDS inline __m512i Classes(__m512i bytes) {
    return _mm512_maskz_permutex2var_epi8(_knot_mask64(_mm512_movepi8_mask(bytes)), Half(kClasses, 0), bytes,
                                          Half(kClasses, 1));
}

TAMRIX_AVX512_WORDS inline std::uint64_t Having(__m512i classes, char which) {
    return _cvtmask64_u64(_mm512_test_epi8_mask(classes, _mm512_set1_epi8(which)));
}

// Stores the first 32 byte offsets of `offsets` as 16-bit ones, `offset` added.
TAMRIX_AVX512_WORDS inline void Store(__m512i offsets, std::size_t offset, std::uint16_t* to) {
    // Byte k to 16-bit lane k: the odd bytes zeroed.
    const __m512i widen = _mm512_set_epi8(0, 31, 0, 30, 0, 29, 0, 28, 0, 27, 0, 26, 0, 25, 0, 24, 0, 23, 0, 22, 0, 21,
                                          0, 20, 0, 19, 0, 18, 0, 17, 0, 16, 0, 15, 0, 14, 0, 13, 0, 12, 0, 11, 0, 10,
                                          0, 9, 0, 8, 0, 7, 0, 6, 0, 5, 0, 4, 0, 3, 0, 2, 0, 1, 0, 0);
    const __m512i wide = _mm512_maskz_permutexvar_epi8(_cvtu64_mask64(0x5555555555555555u), widen, offsets);
    _mm512_storeu_si512(to, _mm512_add_epi16(wide, _mm512_set1_epi16(static_cast<short>(offset))));
}

// The block at `base` and the one after it, as the word walk sees them: nothing past `size` is a
// letter, everything there a separator.
struct Window {
    std::uint64_t separators = 0;
    std::uint64_t nextSeparators = 0;
    std::uint64_t letters = 0;
    std::uint64_t nextLetters = 0;
};

// A block's separators and letters, as its bytes give them.
struct BlockClasses {
    std::uint64_t separators = 0;
    std::uint64_t letters = 0;
};

TAMRIX_AVX512_WORDS inline BlockClasses ClassesOf(__m512i bytes) {
    const __m512i classes = Classes(bytes);
    return {Having(classes, kSeparator), Having(classes, kLetter)};
}

TAMRIX_AVX512_WORDS inline Window WindowAt(BlockClasses block, BlockClasses next, std::size_t size, std::size_t base) {
    Window window{block.separators, next.separators, block.letters, next.letters};
    const std::size_t rest = size - base;
    if (rest < 128) {
        const std::uint64_t in = LowBits<std::uint64_t>(rest);
        const std::uint64_t nextIn = rest <= 64 ? 0 : LowBits<std::uint64_t>(rest - 64);
        window.separators |= ~in;
        window.letters &= in;
        window.nextSeparators |= ~nextIn;
        window.nextLetters &= nextIn;
    }
    return window;
}

// One block's words, after the `count` before it in the batch. Each word that starts in it is
// paired with its end by order: the k-th start with the k-th separator that follows a word byte,
// leaving out the one that ends a word begun before the block. Only the last word can end in the
// next block. `classes` holds the block's classes and takes the next one's.
TAMRIX_AVX512_WORDS inline std::uint64_t BlockWordsAt(const char* text, std::size_t size, std::size_t base,
                                                      std::size_t offset, std::uint64_t wordBefore, BatchWords& words,
                                                      std::size_t& count, BlockClasses& classes) {
    const __m512i block = _mm512_loadu_si512(text + base);
    const __m512i next = _mm512_loadu_si512(text + base + 64);
    const BlockClasses nextClasses = ClassesOf(next);
    const Window window = WindowAt(classes, nextClasses, size, base);
    classes = nextClasses;
    const std::uint64_t wordBytes = ~window.separators;
    const std::uint64_t starts = wordBytes & ~((wordBytes << 1) | wordBefore);
    const std::uint64_t letters = window.letters;
    const std::uint64_t twoLetters = starts & letters & ((letters >> 1) | (window.nextLetters << 63));
    const std::size_t place = offset / 64;  // in the batch
    // A block without a word to look up, as in long runs of one kind of byte, is done at once.
    if (twoLetters == 0) {
        words.blockCount[place] = 0;
        words.startBits[place] = 0;
        words.endBits[place] = 0;
        return wordBytes >> 63;
    }
    std::uint64_t ends = window.separators & ((wordBytes << 1) | wordBefore);
    ends &= ends - wordBefore;
    const __m512i places =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i startsAt = _mm512_maskz_compress_epi8(starts, places);
    const auto endCount = static_cast<unsigned>(std::popcount(ends));
    // Within the next block, or at its last byte when it has no separator: a word far too long.
    const auto lastEnd = static_cast<char>(64 + std::countr_zero(window.nextSeparators | std::uint64_t{1} << 63));
    const __m512i endsAt = _mm512_mask_set1_epi8(_mm512_maskz_compress_epi8(ends, places),
                                                 _cvtu64_mask64(std::uint64_t{1} << (endCount & 63)), lastEnd);
    // Of the starts, those of words that begin with two letters, as lanes of the compressed starts.
    const __mmask64 chosen = _mm512_movepi8_mask(
        _mm512_maskz_compress_epi8(starts, _mm512_maskz_mov_epi8(twoLetters, _mm512_set1_epi8(-128))));
    const __m512i from = _mm512_maskz_compress_epi8(chosen, startsAt);
    const __m512i to = _mm512_maskz_compress_epi8(chosen, endsAt);
    const __m512i lengths = _mm512_sub_epi8(to, from);
    const __m512i upTo31 = _mm512_min_epu8(lengths, _mm512_set1_epi8(31));
    const __m512i first = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, from, block);
    const __m512i second = _mm512_permutex2var_epi8(block, _mm512_add_epi8(from, _mm512_set1_epi8(1)), next);
    const __m512i last = _mm512_permutex2var_epi8(block, _mm512_sub_epi8(to, _mm512_set1_epi8(1)), next);
    // Lanes past the last word hold 0 for both: a length of 0, which no keyword has.
    const __mmask64 fits =
        _mm512_cmple_epu8_mask(lengths, _mm512_set1_epi8(static_cast<char>(detail::kLongestKeyword))) &
        LengthFits(kLengthsWith<Place::kFirst>, first, upTo31) &
        LengthFits(kLengthsWith<Place::kSecond>, second, upTo31) & LengthFits(kLengthsWith<Place::kLast>, last, upTo31);
    Store(_mm512_maskz_compress_epi8(fits, from), offset, words.start.data() + count);
    _mm512_storeu_si512(words.length.data() + count, _mm512_maskz_compress_epi8(fits, lengths));
    // The same words as bits: the k-th start or end of the block's words goes to the k-th set bit
    // of the chosen words' and then of the fitting ones'. The end of a word that runs into the next
    // block has no bit here, so it drops out.
    const std::uint64_t fitting = _cvtmask64_u64(fits);
    words.startBits[place] = _pdep_u64(fitting, twoLetters);
    words.endBits[place] = _pdep_u64(fitting, _pdep_u64(_cvtmask64_u64(chosen), ends));
    const auto fitCount = static_cast<std::size_t>(std::popcount(fitting));
    words.blockCount[place] = static_cast<std::uint8_t>(fitCount);
    count += fitCount;
    return wordBytes >> 63;
}

}  // namespace

TAMRIX_AVX512_WORDS std::uint64_t FindWordsAvx512(const char* text, std::size_t size, std::size_t base,
                                                  std::size_t blocks, std::uint64_t wordBefore,
                                                  BatchWords& words) noexcept {
    // The count in a register rather than in `words`, which a store of a length, a byte, could
    // change: each block would read it back from memory.
    std::size_t count = 0;
    BlockClasses classes = ClassesOf(_mm512_loadu_si512(text + base));
    for (std::size_t i = 0; i < blocks; ++i) {
        wordBefore = BlockWordsAt(text, size, base + 64 * i, 64 * i, wordBefore, words, count, classes);
    }
    words.count = count;
    return wordBefore;
}

bool CanFindWordsAvx512() noexcept {
    return contract::HasAvx512Vbmi() && contract::HasAvx512Vbmi2() && contract::HasPopcnt() && contract::HasBmi2();
}

}  // namespace tamrix::sqlformat
#else
namespace tamrix::sqlformat {

bool CanFindWordsAvx512() noexcept {
    return false;
}

}  // namespace tamrix::sqlformat
#endif
