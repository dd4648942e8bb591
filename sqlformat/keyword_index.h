// The index that tells, with one lookup per word, which of the four keyword lists of word_lists.h
// a word is in: a perfect hash, built at compile time from the lists. Each of its limits is checked
// as it is built, with a message that says what to change.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "separators.h"
#include "word_lists.h"

namespace tamrix::sqlformat {

// What a word is, as bits: a word in no list is 0.
enum KeywordClass : std::uint8_t {
    kSqlKeyword = 1,
    kBreakKeyword = 2,
    kIndentKeyword = 4,
    kOutdentKeyword = 8,
};

// The classes a formatting step asks about, each as 0 or 1 so that it can count with them.
constexpr std::size_t BreaksLine(std::uint32_t classes) noexcept {
    return (classes & kBreakKeyword) != 0;
}
constexpr std::size_t RaisesDepth(std::uint32_t classes) noexcept {
    return (classes & kIndentKeyword) != 0;
}
constexpr std::size_t LowersDepth(std::uint32_t classes) noexcept {
    return (classes & kOutdentKeyword) != 0;
}

// The four lists an index is made from, each one text in which every entry stands between blanks.
struct KeywordLists {
    std::string_view sql;
    std::string_view breaks;
    std::string_view indents;
    std::string_view outdents;
};

inline constexpr KeywordLists kKeywordLists{SqlKeywords, BreakKeywords, IndentKeywords, OutdentKeywords};

namespace detail {

template <class Visit>
constexpr void ForEachEntry(std::string_view list, Visit visit) {
    for (std::size_t start = 1; start < list.size();) {
        const std::size_t end = list.find(' ', start);
        visit(list.substr(start, end - start));
        start = end + 1;
    }
}

constexpr std::size_t CountEntries(std::string_view list) {
    std::size_t count = 0;
    ForEachEntry(list, [&](std::string_view) { ++count; });
    return count;
}

constexpr std::size_t LongestEntry(std::string_view list) {
    std::size_t longest = 0;
    ForEachEntry(list, [&](std::string_view entry) { longest = std::max(longest, entry.size()); });
    return longest;
}

constexpr bool Contains(std::string_view list, std::string_view entry) {
    for (std::size_t at = list.find(entry); at != std::string_view::npos; at = list.find(entry, at + 1)) {
        if (list[at - 1] == ' ' && list[at + entry.size()] == ' ') {
            return true;
        }
    }
    return false;
}

template <class Rule>
constexpr bool EveryEntry(std::string_view list, Rule rule) {
    bool all = true;
    ForEachEntry(list, [&](std::string_view entry) { all = all && rule(entry); });
    return all;
}

// A blank, then each entry followed by one blank.
constexpr bool IsListText(std::string_view list) {
    if (list.empty() || list.front() != ' ' || list.back() != ' ') {
        return false;
    }
    return list.find("  ") == std::string_view::npos;
}

constexpr bool IsAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Upper case, since a lookup upper-cases the word, and no separator, since one would end the word.
constexpr bool CanMatch(std::string_view entry) {
    return std::none_of(entry.begin(), entry.end(), [](char c) { return (c >= 'a' && c <= 'z') || IsSeparator(c); });
}

constexpr bool BeginsWithTwoLetters(std::string_view entry) {
    return entry.size() >= 2 && IsAsciiUpper(entry[0]) && IsAsciiUpper(entry[1]);
}

// What a lookup reads of a word: 8 bytes from its start, the 8 that end it, and for a word of more
// than 16 bytes the 8 after the first 8.
inline constexpr std::size_t kLongestLookup = 24;

// Clearing 0x20 makes a letter's two cases one byte; other bytes may meet too, which only the hash
// sees. The comparison clears it only where the keyword has a letter.
inline constexpr std::uint64_t kFoldCase = 0xDFDFDFDFDFDFDFDFu;

// What a lookup reads of a word, as little-endian words: bytes 0 to 7, the eight that end the
// word (for a shorter word, the bytes before it come first), and bytes 8 to 15, which only a word
// of more than 16 bytes needs. Bytes outside the word may be anything.
struct WordBytes {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::uint64_t middle = 0;
    std::size_t length = 0;
};

constexpr WordBytes BytesOf(std::string_view word) noexcept {
    WordBytes bytes;
    bytes.length = word.size();
    for (std::size_t i = 0; i < word.size(); ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(word[i]);
        if (i < 16) {
            (i < 8 ? bytes.head : bytes.middle) |= byte << (8 * (i % 8));
        }
        if (word.size() - i <= 8) {
            bytes.tail |= byte << (8 * (8 - (word.size() - i)));
        }
    }
    return bytes;
}

// The hash works in the width of a register: 64 bits, or 32 on a 32-bit build, where a 64-bit
// multiply takes three.
using HashWord = std::conditional_t<sizeof(std::size_t) >= 8, std::uint64_t, std::uint32_t>;

// What the hash sees: the first two and the last two bytes without case, and the length. Every
// keyword has at least two bytes, so these are its own, and for a shorter word the bytes around it
// only send it to a slot whose keyword it cannot match. In 32 bits the length is mixed into the
// four bytes; HashInputsDiffer checks that no two keywords then look alike.
constexpr HashWord HashInput(const WordBytes& word) noexcept {
    const std::uint64_t ends = ((word.head & 0xFFFF) | ((word.tail >> 32) & 0xFFFF0000)) & kFoldCase;
    if constexpr (sizeof(HashWord) == 8) {
        return ends | std::uint64_t{word.length} << 32;
    } else {
        return static_cast<std::uint32_t>(ends) ^ (static_cast<std::uint32_t>(word.length) * 0x9E3779B1u);
    }
}

template <unsigned kSlotBits>
constexpr std::size_t SlotOf(const WordBytes& word, HashWord seed) noexcept {
    return static_cast<std::size_t>(static_cast<HashWord>(HashInput(word) * seed) >>
                                    (8 * sizeof(HashWord) - kSlotBits));
}

// No two keywords look alike to the hash, or no seed could part them.
template <std::size_t kCount>
constexpr bool HashInputsDiffer(std::string_view list) {
    std::array<HashWord, kCount> inputs{};
    std::size_t count = 0;
    ForEachEntry(list, [&](std::string_view entry) { inputs[count++] = HashInput(BytesOf(entry)); });
    std::sort(inputs.begin(), inputs.end());
    return std::adjacent_find(inputs.begin(), inputs.end()) == inputs.end();
}

// A keyword in the form a word is compared with: its upper-case bytes where WordBytes reads them,
// and for each byte a mask that clears 0x20 under a letter and keeps every bit under a digit or
// an underscore; both are 0 outside the keyword. Head and tail cover a keyword of up to 16 bytes;
// a longer one (`long_`) needs the middle too. An entry fills one cache line and starts on one,
// so that a lookup reads a single line of the index.
struct alignas(64) Entry {
    WordBytes bytes;
    std::uint64_t headMask = 0;
    std::uint64_t tailMask = 0;
    std::uint64_t middleMask = 0;
    std::uint8_t length = 0;  // 0 for the empty entry, which no word matches
    std::uint8_t classes = 0;
    bool long_ = false;
};

static_assert(sizeof(Entry) == 64, "an entry fills one cache line");

constexpr Entry EntryOf(std::string_view keyword, std::uint8_t classes) {
    Entry entry;
    entry.bytes = BytesOf(keyword);
    entry.length = static_cast<std::uint8_t>(keyword.size());
    entry.classes = classes;
    entry.long_ = keyword.size() > 16;
    // A fixed array rather than a string: clang's constant evaluation does not take libstdc++'s
    // std::string.
    std::array<char, kLongestLookup> masks{};
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        masks[i] = IsAsciiUpper(keyword[i]) ? '\xDF' : '\xFF';
    }
    const WordBytes maskBytes = BytesOf(std::string_view(masks.data(), keyword.size()));
    entry.headMask = maskBytes.head;
    entry.tailMask = maskBytes.tail;
    entry.middleMask = maskBytes.middle;
    return entry;
}

// Head, tail and length; for a long keyword the caller compares the middle as well.
constexpr bool HeadAndTailMatch(const Entry& entry, const WordBytes& word) noexcept {
    return (entry.length == word.length) & ((word.head & entry.headMask) == entry.bytes.head) &
           ((word.tail & entry.tailMask) == entry.bytes.tail);
}

constexpr bool MiddleMatches(const Entry& entry, std::uint64_t middle) noexcept {
    return (middle & entry.middleMask) == entry.bytes.middle;
}

// Slots enough that a seed of the search gives every keyword a slot of its own within some 150
// tries, as it would for a random hash: at least ten for every keyword squared, 4096 for 202.
constexpr unsigned SlotBitsFor(std::size_t keywords) {
    unsigned bits = 1;
    while ((std::size_t{1} << bits) * 10 < keywords * keywords) {
        ++bits;
    }
    return bits;
}

// The seeds the search tries before it gives up: some twenty times what a random hash needs.
inline constexpr std::size_t kMostSeeds = 3000;

// A pair of letters, ASCII case aside: the low five bits of each byte, which tell A to Z apart.
inline constexpr std::size_t kLetterPairs = std::size_t{32} * 32;

constexpr std::size_t PairOf(char first, char second) noexcept {
    return (static_cast<unsigned char>(first) & 31u) | (static_cast<unsigned char>(second) & 31u) << 5;
}

// A perfect hash: every keyword has a slot of its own, so a lookup reads one slot and compares one
// entry, with no probing. The multiplier is the first of a fixed sequence that gives this.
template <std::size_t kCount>
struct KeywordIndex {
    static constexpr unsigned kSlotBits = SlotBitsFor(kCount);
    // Entry numbers, 0 for the empty entry: one byte while they fit.
    using Slot = std::conditional_t<(kCount <= std::numeric_limits<std::uint8_t>::max()), std::uint8_t, std::uint16_t>;
    static_assert(kCount <= std::numeric_limits<Slot>::max(),
                  "a slot holds entry numbers up to 65535: for more keywords, widen Slot");

    HashWord seed = 0;
    bool complete = false;  // every keyword has a slot of its own
    std::array<Entry, kCount + 1> entries{};
    std::array<Slot, std::size_t{1} << kSlotBits> slots{};
    // For each pair of first letters, case aside (PairOf), the lengths of the keywords that begin
    // with it, as bits: a word whose pair and length fit no keyword needs no lookup.
    std::array<std::uint32_t, kLetterPairs> lengthsByPair{};
    static_assert(kLongestLookup < 32, "a keyword's length is a bit of 32");
};

// Places every entry in its slot for the index's seed; on the first clash, takes them out again.
template <class Index>
constexpr bool TrySeed(Index& index) {
    const auto slotOf = [&](std::size_t number) {
        return SlotOf<Index::kSlotBits>(index.entries[number].bytes, index.seed);
    };
    for (std::size_t number = 1; number < index.entries.size(); ++number) {
        if (index.slots[slotOf(number)] != 0) {
            for (std::size_t placed = 1; placed < number; ++placed) {
                index.slots[slotOf(placed)] = 0;
            }
            return false;
        }
        index.slots[slotOf(number)] = static_cast<typename Index::Slot>(number);
    }
    return true;
}

template <std::size_t kCount>
constexpr KeywordIndex<kCount> BuildIndex(const KeywordLists& lists) {
    KeywordIndex<kCount> index;
    std::size_t number = 1;
    ForEachEntry(lists.sql, [&](std::string_view word) {
        std::uint8_t classes = kSqlKeyword;
        classes |= Contains(lists.breaks, word) ? kBreakKeyword : 0;
        classes |= Contains(lists.indents, word) ? kIndentKeyword : 0;
        classes |= Contains(lists.outdents, word) ? kOutdentKeyword : 0;
        index.entries[number++] = EntryOf(word, classes);
        index.lengthsByPair[PairOf(word[0], word[1])] |= std::uint32_t{1} << word.size();
    });
    index.seed = static_cast<HashWord>(0x9E3779B97F4A7C15u);
    for (std::size_t tried = 1; !(index.complete = TrySeed(index)) && tried < kMostSeeds; ++tried) {
        index.seed += static_cast<HashWord>(0x2545F4914F6CDD1Eu);  // stays odd
    }
    return index;
}

// The index of `kLists`, with every rule the lists and the index must keep checked on the way.
template <const KeywordLists& kLists>
constexpr auto MakeIndex() {
    static_assert(IsListText(kLists.sql) && IsListText(kLists.breaks) && IsListText(kLists.indents) &&
                      IsListText(kLists.outdents),
                  "a keyword list is one blank, then each entry followed by one blank");
    static_assert(EveryEntry(kLists.sql, CanMatch),
                  "a keyword is written in upper case and holds no separator, or no word would match it");
    static_assert(EveryEntry(kLists.sql, BeginsWithTwoLetters),
                  "a keyword begins with two letters A to Z: the formatting pass looks up only words that do");
    static_assert(LongestEntry(kLists.sql) <= kLongestLookup,
                  "a keyword is at most kLongestLookup bytes long, all that a lookup reads of a word: for longer "
                  "ones, WordBytes and LookUpInText must read more");
    static_assert(EveryEntry(kLists.breaks, [](std::string_view word) { return Contains(kLists.sql, word); }),
                  "every break keyword is in SqlKeywords too, so that it is written in upper case");
    static_assert(EveryEntry(kLists.indents, [](std::string_view word) { return Contains(kLists.breaks, word); }) &&
                      EveryEntry(kLists.outdents, [](std::string_view word) { return Contains(kLists.breaks, word); }),
                  "the indent and outdent words are break keywords too: the depth changes only at a break");
    static_assert(EveryEntry(kLists.indents, [](std::string_view word) { return !Contains(kLists.outdents, word); }),
                  "no word both raises and lowers the depth");
    constexpr std::size_t kCount = CountEntries(kLists.sql);
    static_assert(HashInputsDiffer<kCount>(kLists.sql),
                  "two keywords have the same length and the same first two and last two bytes, which is all "
                  "HashInput reads (or one is listed twice): make HashInput read more of a word");
    constexpr KeywordIndex<kCount> index = BuildIndex<kCount>(kLists);
    static_assert(index.complete,
                  "no seed of the search gives every keyword a slot of its own: raise kMostSeeds or the slots "
                  "per keyword in SlotBitsFor");
    return index;
}

inline constexpr auto Keywords = MakeIndex<kKeywordLists>();

// The longest keyword: a longer word is never looked up.
inline constexpr std::size_t kLongestKeyword = LongestEntry(SqlKeywords);

}  // namespace detail

// The lists a word is in, ASCII case aside, and the length of the keyword it matches. Whether a
// word is a keyword is as good as random, so the answer is picked arithmetically: a branch on it
// would be mispredicted a third of the time. Only a word that looks like one of the few keywords
// of more than 16 bytes takes a branch, to compare its middle; `middle` reads those bytes.
struct KeywordMatch {
    std::uint32_t classes;  // 0 for a word in no list
    std::uint32_t length;   // of the keyword, so 0 for a word in no list
};

template <const auto& kIndex, class ReadMiddle>
constexpr KeywordMatch LookUp(const detail::WordBytes& word, ReadMiddle middle) noexcept {
    using Index = std::remove_cvref_t<decltype(kIndex)>;
    const detail::Entry& entry = kIndex.entries[kIndex.slots[detail::SlotOf<Index::kSlotBits>(word, kIndex.seed)]];
    bool matches = detail::HeadAndTailMatch(entry, word);
    if (matches & entry.long_) {
        matches = detail::MiddleMatches(entry, middle());
    }
    const std::uint32_t keep = 0 - std::uint32_t{matches};
    return {entry.classes & keep, entry.length & keep};
}

// The classes of a word, found by ASCII-case-insensitive whole-word match; 0 for a word in no list.
// `kIndex` is the formatter's own unless a test builds another.
template <const auto& kIndex = detail::Keywords>
constexpr std::uint8_t ClassifyWord(std::string_view word) noexcept {
    const detail::WordBytes bytes = detail::BytesOf(word);
    return static_cast<std::uint8_t>(LookUp<kIndex>(bytes, [&] { return bytes.middle; }).classes);
}

// The same lookup for a word in a working text, reading the 16 bytes from its start and the 8 up
// to its end whatever its length: the text must have 16 readable bytes past its end and 8 before
// its start.
template <const auto& kIndex = detail::Keywords>
inline KeywordMatch LookUpInText(const char* word, std::size_t length) noexcept {
    detail::WordBytes bytes;
    bytes.length = length;
    std::memcpy(&bytes.head, word, 8);
    std::memcpy(&bytes.tail, word + length - 8, 8);
    return LookUp<kIndex>(bytes, [word] {
        std::uint64_t middle;
        std::memcpy(&middle, word + 8, 8);
        return middle;
    });
}

// The lookup on the words the formatter's rules are told with, checked as it is compiled.
static_assert(ClassifyWord("on") == (kSqlKeyword | kBreakKeyword | kIndentKeyword), "on breaks and raises the depth");
static_assert(ClassifyWord("Straight_Join") == (kSqlKeyword | kBreakKeyword), "case does not matter, '_' does");
static_assert(ClassifyWord("where") == (kSqlKeyword | kBreakKeyword | kOutdentKeyword), "where lowers the depth");
static_assert(ClassifyWord("join") == kSqlKeyword, "join is upper-cased but breaks no line");
static_assert(ClassifyWord("ONE") == 0 && ClassifyWord("t.on") == 0, "only whole words match");
static_assert(ClassifyWord("sql_low_priority_updates") == kSqlKeyword && ClassifyWord("Varchar2") == kSqlKeyword,
              "the longest keyword and one with a digit match");
static_assert(ClassifyWord("sql_low_priority_updatez") == 0 && ClassifyWord("current_timestamp_") == 0,
              "a long word that differs at its end or is one byte longer does not match");
static_assert(ClassifyWord("Sql_Log_Off") == kSqlKeyword && ClassifyWord("SQL_LOG_OF") == 0,
              "a word one byte shorter does not match");
static_assert(ClassifyWord("SQL\x7FLOG_OFF") == 0 && ClassifyWord("\x7FQL_LOG_OFF") == 0 &&
                  ClassifyWord("VARCHAR\x12") == 0,
              "bytes that fold like '_' or a digit under the case mask do not match them");
static_assert(std::endian::native == std::endian::little, "words are read low byte first");

}  // namespace tamrix::sqlformat
