// The four keyword lists, each one text in which every entry stands between blanks, and the
// compile-time index that answers all four memberships with one lookup per word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "to_upper.h"

namespace tamrix::sql {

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

// Hash of the upper-cased bytes; the index below is built with the same function.
constexpr std::uint32_t HashUpper(std::string_view word) {
    std::uint32_t h = 2166136261u;
    for (char c : word) {
        h = (h ^ static_cast<unsigned char>(ToUpper(c))) * 16777619u;
    }
    return h;
}

inline constexpr std::size_t kSlots = 1024;  // a power of two, about five times the entries
inline constexpr std::size_t kLongestKeyword = 24;

struct Slot {
    std::string_view word;
    std::uint8_t classes = 0;
};

constexpr std::array<Slot, kSlots> BuildIndex() {
    std::array<Slot, kSlots> slots{};
    std::size_t start = 1;
    while (start < SqlKeywords.size()) {
        const std::size_t end = SqlKeywords.find(' ', start);
        const std::string_view word = SqlKeywords.substr(start, end - start);
        std::uint8_t classes = kSqlKeyword;
        classes |= Contains(BreakKeywords, word) ? kBreakKeyword : 0;
        classes |= Contains(IndentKeywords, word) ? kIndentKeyword : 0;
        classes |= Contains(OutdentKeywords, word) ? kOutdentKeyword : 0;
        std::size_t at = HashUpper(word) & (kSlots - 1);
        while (!slots[at].word.empty()) {
            at = (at + 1) & (kSlots - 1);
        }
        slots[at] = {word, classes};
        start = end + 1;
    }
    return slots;
}

inline constexpr std::array<Slot, kSlots> KeywordIndex = BuildIndex();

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

static_assert(CountEntries(SqlKeywords) == 202);
static_assert(LongestEntry(SqlKeywords) == kLongestKeyword);
static_assert(CountEntries(BreakKeywords) == 31);
static_assert(CountEntries(IndentKeywords) == 1);
static_assert(CountEntries(OutdentKeywords) == 8);
static_assert(AllIn(BreakKeywords, SqlKeywords), "every break keyword is written in upper case");
static_assert(AllIn(IndentKeywords, BreakKeywords) && AllIn(OutdentKeywords, BreakKeywords));

}  // namespace detail

// The classes of a word, found by ASCII-case-insensitive whole-word match; 0 for a word in no list.
constexpr std::uint8_t ClassifyWord(std::string_view word) noexcept {
    if (word.size() < 2 || word.size() > detail::kLongestKeyword) {
        return 0;
    }
    for (std::size_t at = detail::HashUpper(word) & (detail::kSlots - 1);; at = (at + 1) & (detail::kSlots - 1)) {
        const detail::Slot& slot = detail::KeywordIndex[at];
        if (slot.word.empty()) {
            return 0;
        }
        if (slot.word.size() == word.size()) {
            std::size_t i = 0;
            while (i < word.size() && ToUpper(word[i]) == slot.word[i]) {
                ++i;
            }
            if (i == word.size()) {
                return slot.classes;
            }
        }
    }
}

static_assert(ClassifyWord("on") == (kSqlKeyword | kBreakKeyword | kIndentKeyword));
static_assert(ClassifyWord("Straight_Join") == (kSqlKeyword | kBreakKeyword));
static_assert(ClassifyWord("where") == (kSqlKeyword | kBreakKeyword | kOutdentKeyword));
static_assert(ClassifyWord("join") == kSqlKeyword);
static_assert(ClassifyWord("ONE") == 0 && ClassifyWord("t.on") == 0);

}  // namespace tamrix::sql
