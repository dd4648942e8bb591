// The four keyword lists, each one text in which every entry stands between blanks, and the
// compile-time index that answers all four memberships with one lookup per word.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "to_upper.h"

namespace tamrix::sqlformat {

// Written in upper case wherever they occur as whole words.
inline constexpr std::string_view SqlKeywords =
    " ACTION ADD ALL ALTER ANALYZE AND AS ASC AUTO_INCREMENT BDB BERKELEYDB BETWEEN BIGINT BINARY BIT"
    " BLOB BOTH BY CASCADE CASE CHANGE CHAR CHARACTER COLUMN COLUMNS CONSTRAINT CREATE CROSS"
    " CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DATABASES DATE DATETIME DAY_HOUR DAY_MINUTE"
    " DAY_SECOND DEC DECIMAL DECLARE DEFAULT DELAYED DELETE DESC DESCRIBE DISTINCT DISTINCTROW DOUBLE"
    " DROP ELSE ENCLOSED ENUM ESCAPED EXISTS EXPLAIN FIELDS FLOAT FOR FOREIGN FROM FULLTEXT FUNCTION"
    " GRANT GROUP GO HAVING HIGH_PRIORITY HOUR_MINUTE HOUR_SECOND IF IGNORE IN INDEX INFILE INNER"
    " INNODB INSERT INSERT_ID INT INTEGER INTERVAL INTO IS JOIN KEY KEYS KILL LAST_INSERT_ID LEADING"
    " LEFT LIKE LIMIT LINES LOAD LOCK LONG LONGBLOB LONGTEXT LOW_PRIORITY MASTER_SERVER_ID MATCH"
    " MEDIUMBLOB MEDIUMINT MEDIUMTEXT MIDDLEINT MINUTE_SECOND MRG_MYISAM MYISAM NATURAL NO NOT NULL"
    " NUMERIC NOLOCK ON OPTIMIZE OPTION OPTIONALLY OR ORDER OUTER OUTFILE PARTIAL PRECISION PRIMARY"
    " PRIVILEGES PROCEDURE PURGE READ REAL REFERENCES REGEXP RENAME REPLACE REQUIRE RESTRICT RETURNS"
    " REVOKE RIGHT RLIKE SELECT SET SEQUENCE SHOW SMALLINT SONAME SQL_AUTO_IS_NULL SQL_BIG_RESULT"
    " SQL_BIG_SELECTS SQL_BIG_TABLES SQL_BUFFER_RESULT SQL_CALC_FOUND_ROWS SQL_LOG_BIN SQL_LOG_OFF"
    " SQL_LOG_UPDATE SQL_LOW_PRIORITY_UPDATES SQL_MAX_JOIN_SIZE SQL_QUOTE_SHOW_CREATE SQL_SAFE_UPDATES"
    " SQL_SELECT_LIMIT SQL_SLAVE_SKIP_COUNTER SQL_SMALL_RESULT SQL_WARNINGS SSL STARTING STRAIGHT_JOIN"
    " STRIPED TABLE TABLES TERMINATED TEXT THEN TIME TIMESTAMP TINYBLOB TINYINT TINYTEXT TO TOP"
    " TRAILING TRIGGER TYPE UNION UNIQUE UNLOCK UNSIGNED UPDATE USAGE USE USING VALUES VARBINARY"
    " VARCHAR VARCHAR2 VARYING WHEN WHERE WITH WRITE YEAR_MONTH ZEROFILL ";

// A line break, the leading indentation and the current depth of TABs go before each of these.
inline constexpr std::string_view BreakKeywords =
    " AND CREATE DECLARE DELETE DROP ELSE FROM GRANT GROUP GO HAVING IF INNER INSERT LEFT LIMIT"
    " NATURAL ON OR ORDER RIGHT SELECT SET SHOW STRAIGHT_JOIN UNION UPDATE USE USING VALUES WHERE ";

// Raise the depth by one, on the keyword's own line.
inline constexpr std::string_view IndentKeywords = " ON ";

// Lower the depth by one (never below 0), on the keyword's own line.
inline constexpr std::string_view OutdentKeywords = " NATURAL GROUP ORDER LIMIT INNER LEFT RIGHT WHERE ";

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

namespace detail {

constexpr std::size_t CountEntries(std::string_view list) {
    std::size_t count = 0;
    for (std::size_t i = 1; i < list.size(); ++i) {
        count += list[i] == ' ';
    }
    return count;
}

constexpr bool Contains(std::string_view list, std::string_view entry) {
    for (std::size_t at = list.find(entry); at != std::string_view::npos; at = list.find(entry, at + 1)) {
        if (list[at - 1] == ' ' && list[at + entry.size()] == ' ') {
            return true;
        }
    }
    return false;
}

inline constexpr std::size_t kLongestKeyword = 24;

// ASCII upper-casing of eight bytes at once: a byte from 'a' to 'z' loses 0x20, every other byte,
// 0x80 up included, stays. The low seven bits are compared by adding, which cannot carry across
// bytes, and a set top bit keeps a byte out.
constexpr std::uint64_t UpperBytes(std::uint64_t x) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = x & (0x7F * kOnes);
    const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = (atLeastA ^ pastZ) & ~x & (0x80 * kOnes);
    return x ^ (lower >> 2);
}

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

inline constexpr std::size_t kSlotBits = 12;
inline constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;  // some twenty times the entries

// The hash sees the first two and the last two bytes without case, and the length: every
// keyword has at least two bytes, so these are its own, and for a shorter word the bytes around
// it only send it to a slot whose keyword it cannot match.
constexpr std::size_t SlotOf(const WordBytes& word, std::uint64_t seed) noexcept {
    const std::uint64_t ends = ((word.head & 0xFFFF) | ((word.tail >> 32) & 0xFFFF0000)) & kFoldCase;
    return static_cast<std::size_t>(((ends | std::uint64_t{word.length} << 32) * seed) >> (64 - kSlotBits));
}

// A keyword in the form a word is compared with: its upper-case bytes where WordBytes reads them,
// and for each byte a mask that clears 0x20 under a letter and keeps every bit under a digit or
// an underscore; both are 0 outside the keyword. Head and tail cover a keyword of up to 16 bytes;
// a longer one (`long_`) needs the middle too.
struct Entry {
    WordBytes bytes;
    std::uint64_t headMask = 0;
    std::uint64_t tailMask = 0;
    std::uint64_t middleMask = 0;
    std::uint8_t length = 0;  // 0 for the empty entry, which no word matches
    std::uint8_t classes = 0;
    bool long_ = false;
};

constexpr Entry EntryOf(std::string_view keyword, std::uint8_t classes) {
    Entry entry;
    entry.bytes = BytesOf(keyword);
    entry.length = static_cast<std::uint8_t>(keyword.size());
    entry.classes = classes;
    entry.long_ = keyword.size() > 16;
    // A fixed array rather than a string: clang's constant evaluation does not take libstdc++'s
    // std::string.
    std::array<char, kLongestKeyword> masks{};
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        masks[i] = (keyword[i] >= 'A' && keyword[i] <= 'Z') ? '\xDF' : '\xFF';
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

inline constexpr std::size_t kEntries = CountEntries(SqlKeywords) + 1;

// A perfect hash: every keyword has a slot of its own, so a lookup reads one slot and compares one
// entry, with no probing. The multiplier is the first of a fixed sequence that gives this.
struct KeywordIndex {
    std::uint64_t seed = 0;
    std::array<Entry, kEntries> entries{};
    std::array<std::uint8_t, kSlots> slots{};  // entry numbers; 0 is the empty entry
};

constexpr std::array<Entry, kEntries> BuildEntries() {
    std::array<Entry, kEntries> entries{};
    std::size_t number = 1;
    for (std::size_t start = 1; start < SqlKeywords.size(); ++number) {
        const std::size_t end = SqlKeywords.find(' ', start);
        const std::string_view word = SqlKeywords.substr(start, end - start);
        std::uint8_t classes = kSqlKeyword;
        classes |= Contains(BreakKeywords, word) ? kBreakKeyword : 0;
        classes |= Contains(IndentKeywords, word) ? kIndentKeyword : 0;
        classes |= Contains(OutdentKeywords, word) ? kOutdentKeyword : 0;
        entries[number] = EntryOf(word, classes);
        start = end + 1;
    }
    return entries;
}

constexpr bool TrySeed(KeywordIndex& index) {
    index.slots = {};
    for (std::size_t number = 1; number < kEntries; ++number) {
        const std::size_t slot = SlotOf(index.entries[number].bytes, index.seed);
        if (index.slots[slot] != 0) {
            return false;
        }
        index.slots[slot] = static_cast<std::uint8_t>(number);
    }
    return true;
}

constexpr KeywordIndex BuildIndex() {
    KeywordIndex index;
    index.entries = BuildEntries();
    index.seed = 0x9E3779B97F4A7C15u;
    while (!TrySeed(index)) {
        index.seed += 0x2545F4914F6CDD1Eu;  // stays odd
    }
    return index;
}

inline constexpr KeywordIndex Keywords = BuildIndex();

constexpr bool AllIn(std::string_view subset, std::string_view list) {
    std::size_t start = 1;
    while (start < subset.size()) {
        const std::size_t end = subset.find(' ', start);
        if (!Contains(list, subset.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

constexpr std::size_t LongestEntry(std::string_view list) {
    std::size_t longest = 0;
    for (std::size_t start = 1; start < list.size();) {
        const std::size_t end = list.find(' ', start);
        longest = end - start > longest ? end - start : longest;
        start = end + 1;
    }
    return longest;
}

constexpr bool BeginWithTwoLetters(std::string_view list) {
    for (std::size_t start = 1; start < list.size();) {
        const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
        if (!letter(list[start]) || !letter(list[start + 1])) {
            return false;
        }
        start = list.find(' ', start) + 1;
    }
    return true;
}

static_assert(CountEntries(SqlKeywords) == 202);
static_assert(BeginWithTwoLetters(SqlKeywords), "the walk looks up only words that begin with two letters");
static_assert(LongestEntry(SqlKeywords) == kLongestKeyword);
static_assert(CountEntries(BreakKeywords) == 31);
static_assert(CountEntries(IndentKeywords) == 1);
static_assert(CountEntries(OutdentKeywords) == 8);
static_assert(AllIn(BreakKeywords, SqlKeywords), "every break keyword is written in upper case");
static_assert(AllIn(IndentKeywords, BreakKeywords) && AllIn(OutdentKeywords, BreakKeywords));

}  // namespace detail

// The lists a word is in, ASCII case aside, and the length of the keyword it matches. Whether a
// word is a keyword is as good as random, so the answer is picked arithmetically: a branch on it
// would be mispredicted a third of the time. Only a word that looks like one of the few keywords
// of more than 16 bytes takes a branch, to compare its middle; `middle` reads those bytes.
struct KeywordMatch {
    std::uint32_t classes;  // 0 for a word in no list
    std::uint32_t length;   // of the keyword, so 0 for a word in no list
};

template <class ReadMiddle>
constexpr KeywordMatch LookUp(const detail::WordBytes& word, ReadMiddle middle) noexcept {
    const detail::Entry& entry =
        detail::Keywords.entries[detail::Keywords.slots[detail::SlotOf(word, detail::Keywords.seed)]];
    bool matches = detail::HeadAndTailMatch(entry, word);
    if (matches & entry.long_) {
        matches = detail::MiddleMatches(entry, middle());
    }
    const std::uint32_t keep = 0 - std::uint32_t{matches};
    return {entry.classes & keep, entry.length & keep};
}

// The classes of a word, found by ASCII-case-insensitive whole-word match; 0 for a word in no list.
constexpr std::uint8_t ClassifyWord(std::string_view word) noexcept {
    const detail::WordBytes bytes = detail::BytesOf(word);
    return static_cast<std::uint8_t>(LookUp(bytes, [&] { return bytes.middle; }).classes);
}

// The same lookup for a word in a working text, reading the 16 bytes from its start and the 8 up
// to its end whatever its length: the text must have 16 readable bytes past its end and 8 before
// its start.
inline KeywordMatch LookUpInText(const char* word, std::size_t length) noexcept {
    detail::WordBytes bytes;
    bytes.length = length;
    std::memcpy(&bytes.head, word, 8);
    std::memcpy(&bytes.tail, word + length - 8, 8);
    return LookUp(bytes, [word] {
        std::uint64_t middle;
        std::memcpy(&middle, word + 8, 8);
        return middle;
    });
}

static_assert(ClassifyWord("on") == (kSqlKeyword | kBreakKeyword | kIndentKeyword));
static_assert(ClassifyWord("Straight_Join") == (kSqlKeyword | kBreakKeyword));
static_assert(ClassifyWord("where") == (kSqlKeyword | kBreakKeyword | kOutdentKeyword));
static_assert(ClassifyWord("join") == kSqlKeyword);
static_assert(ClassifyWord("ONE") == 0 && ClassifyWord("t.on") == 0);
static_assert(ClassifyWord("sql_low_priority_updates") == kSqlKeyword && ClassifyWord("Varchar2") == kSqlKeyword);
static_assert(ClassifyWord("sql_low_priority_updatez") == 0 && ClassifyWord("current_timestamp_") == 0);
static_assert(ClassifyWord("Sql_Log_Off") == kSqlKeyword && ClassifyWord("SQL_LOG_OF") == 0);
static_assert(ClassifyWord("SQL\x7FLOG_OFF") == 0 && ClassifyWord("\x7FQL_LOG_OFF") == 0 &&
              ClassifyWord("VARCHAR\x12") == 0);
static_assert(detail::UpperBytes(0x7B7A61602F41E1FFu) == 0x7B5A41602F41E1FFu, "only a to z change");
static_assert(std::endian::native == std::endian::little, "words are read low byte first");

}  // namespace tamrix::sqlformat
