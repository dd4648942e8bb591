// The words and separators the SQL formatter knows: the one file to edit to change them.
//
// To add a keyword, write it in upper case into SqlKeywords, with one blank on either side like the
// others; the order does not matter. If a line break should go before it, add it to BreakKeywords
// as well, and if its line should stand one TAB deeper or shallower than the depth before, to
// IndentKeywords or OutdentKeywords too. Nothing else needs changing: the lookup index
// (keyword_index.h), the tests and the fuzz dictionary are all made from these lists, and if an
// entry breaks a rule of the index (say, it is longer than a lookup reads), the build stops with a
// message that says which rule and what to do.
//
// To add a separator, add its byte to Separators. The SSE2 form of the separator test in
// block_masks.h picks the separators out as byte ranges, and the build checks those ranges
// against this list: widen them there until it passes.
#pragma once

#include <string_view>

namespace tamrix::sqlformat {

// The bytes that end a word. Everything else, CR, '.', '_' and 0x80 up included, is a word byte.
inline constexpr std::string_view Separators = "*()-+/\\,:'\"%#[];&=<>@!\t \n";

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
// Each is in SqlKeywords too.
inline constexpr std::string_view BreakKeywords =
    " AND CREATE DECLARE DELETE DROP ELSE FROM GRANT GROUP GO HAVING IF INNER INSERT LEFT LIMIT"
    " NATURAL ON OR ORDER RIGHT SELECT SET SHOW STRAIGHT_JOIN UNION UPDATE USE USING VALUES WHERE ";

// Raise the depth by one, on the keyword's own line. Each is in BreakKeywords too.
inline constexpr std::string_view IndentKeywords = " ON ";

// Lower the depth by one (never below 0), on the keyword's own line. Each is in BreakKeywords too,
// and none in IndentKeywords.
inline constexpr std::string_view OutdentKeywords = " NATURAL GROUP ORDER LIMIT INNER LEFT RIGHT WHERE ";

}  // namespace tamrix::sqlformat
