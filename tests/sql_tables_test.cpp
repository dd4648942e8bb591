// The SQL formatter's fast tables against the plain rules: the 32- and 64-byte masks against one
// byte at a time, and the keyword lookup against a search for blank, word, blank in the list texts;
// the kernels' own forms of them over the portable twins of their primitives, which run here
// whatever the processor (and over SSE2 where there is one).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "simd/twin.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/kernels/avx2.h"
#include "sqlformat/kernels/avx512.h"
#include "sqlformat/kernels/byte_masks.h"
#include "sqlformat/kernels/upper_case.h"
#include "sqlformat/keyword_index.h"
#include "sqlformat/to_upper.h"
#include "tests/oracles/case_table.h"
#if defined(__x86_64__) || defined(__i386__)
#include "simd/sse2.h"
#endif

namespace tamrix::test {
namespace {

using sqlformat::kBytesOf;

// Each byte value at a position of the block's last byte and at one inside it.
template <class Mask>
void ExpectPortableMasksFollowTheTables() {
    constexpr std::size_t kBytes = kBytesOf<Mask>;
    for (const std::size_t at : {std::size_t{5}, kBytes - 1}) {
        for (int value = 0; value < 256; ++value) {
            std::string block(kBytes, 'x');
            block[at] = static_cast<char>(value);
            const auto c = static_cast<char>(value);
            EXPECT_EQ((sqlformat::SeparatorMaskPortable<Mask>(block.data()) >> at) & 1,
                      std::string_view(sqlformat::Separators).find(c) != std::string_view::npos ? 1u : 0u)
                << value;
            EXPECT_EQ((sqlformat::LetterMaskPortable<Mask>(block.data()) >> at) & 1,
                      (value | 0x20) >= 'a' && (value | 0x20) <= 'z' ? 1u : 0u)
                << value;
            const sqlformat::WhiteMasks<Mask> white = sqlformat::WhiteMasksPortable<Mask>(block.data());
            EXPECT_EQ((white.space >> at) & 1, value == ' ' ? 1u : 0u);
            EXPECT_EQ((white.tab >> at) & 1, value == '\t' ? 1u : 0u);
            EXPECT_EQ((white.cr >> at) & 1, value == '\r' ? 1u : 0u);
            EXPECT_EQ((white.lf >> at) & 1, value == '\n' ? 1u : 0u);
        }
    }
}

TEST(SqlTables, PortableMasksFollowTheTables) {
    ExpectPortableMasksFollowTheTables<std::uint32_t>();
    ExpectPortableMasksFollowTheTables<std::uint64_t>();
}

// Blocks that hold every byte value at every position: each value alone on a background of every
// other value, and random blocks.
std::vector<std::string> TestBlocks(std::size_t size) {
    std::vector<std::string> blocks;
    for (int value = 0; value < 256; ++value) {
        blocks.emplace_back(size, static_cast<char>(value));
        for (std::size_t at = 0; at < size; ++at) {
            std::string block(size, static_cast<char>(255 - value));
            block[at] = static_cast<char>(value);
            blocks.push_back(block);
        }
    }
    std::mt19937 random(64);
    for (int i = 0; i < 2000; ++i) {
        std::string block(size, '\0');
        for (char& c : block) {
            c = static_cast<char>(random());
        }
        blocks.push_back(block);
    }
    return blocks;
}

// One vector form of the white masks against the portable form, on one block.
template <class Mask, class White>
void ExpectPortableWhiteMasksOf(White white, const std::string& block) {
    const sqlformat::WhiteMasks<Mask> fast = white(block.data());
    const sqlformat::WhiteMasks<Mask> plain = sqlformat::WhiteMasksPortable<Mask>(block.data());
    EXPECT_EQ(fast.space, plain.space);
    EXPECT_EQ(fast.tab, plain.tab);
    EXPECT_EQ(fast.cr, plain.cr);
    EXPECT_EQ(fast.lf, plain.lf);
}

// The vector forms of the sse2 and avx2 kernels (kernels/byte_masks.h) over the primitive set I
// against the portable form, on every test block.
template <class Mask, class I>
void ExpectByteMasksFollowThePortableOnes() {
    using Masks = sqlformat::kernels::ByteMasks<Mask, I>;
    for (const std::string& block : TestBlocks(kBytesOf<Mask>)) {
        SCOPED_TRACE(EncodeBytes(block));
        ASSERT_EQ(Masks::Separators(block.data()), sqlformat::SeparatorMaskPortable<Mask>(block.data()));
        ASSERT_EQ(Masks::Letters(block.data()), sqlformat::LetterMaskPortable<Mask>(block.data()));
        ExpectPortableWhiteMasksOf<Mask>(Masks::White, block);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

template <class I>
void ExpectByteMasksOfBothFormsFollowThePortableOnes() {
    ExpectByteMasksFollowThePortableOnes<std::uint32_t, I>();
    ExpectByteMasksFollowThePortableOnes<std::uint64_t, I>();
}

// Over the twins of 16 and 32 bytes, as the sse2 and avx2 kernels' algorithms run everywhere; and
// over SSE2 itself, which every x86 processor has.
TEST(SqlTables, VectorMasksFollowThePortableOnes) {
    ExpectByteMasksOfBothFormsFollowThePortableOnes<simd::Twin<16>>();
    ExpectByteMasksOfBothFormsFollowThePortableOnes<simd::Twin<32>>();
#if defined(__x86_64__) || defined(__i386__)
    ExpectByteMasksOfBothFormsFollowThePortableOnes<simd::Sse2>();
#endif
}

// The avx512 kernel's white masks, over its twins, on the same blocks.
template <class Mask>
void ExpectAvx512WhiteMasks() {
    using Writer = sqlformat::kernels::Avx512Kernel<simd::Avx512Twin>::Writer;
    for (const std::string& block : TestBlocks(kBytesOf<Mask>)) {
        SCOPED_TRACE(EncodeBytes(block));
        ExpectPortableWhiteMasksOf<Mask>(Writer::White<Mask>, block);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(SqlTables, Avx512WhiteMasksFollowThePortableOnes) {
    ExpectAvx512WhiteMasks<std::uint32_t>();
    ExpectAvx512WhiteMasks<std::uint64_t>();
}

// Upper-casing the marked bytes of a block: every test block with all bytes marked, none, and
// random marks; each form against the byte rule: the portable one, the 16-byte one of the sse2 and
// avx2 kernels over SSE2 and over its twin, and the avx512 kernel's over its twins.
template <class Mask>
void ExpectMarkedBytesUpperCased() {
    std::mt19937 random(65);
    for (const std::string& block : TestBlocks(kBytesOf<Mask>)) {
        for (const Mask marked : {static_cast<Mask>(~Mask{0}), Mask{0}, static_cast<Mask>(random()),
                                  static_cast<Mask>(static_cast<std::uint64_t>(random()) << 32 | random())}) {
            std::string expected = block;
            for (std::size_t at = 0; at < expected.size(); ++at) {
                const bool lower = expected[at] >= 'a' && expected[at] <= 'z';
                expected[at] = static_cast<char>(expected[at] - (((marked >> at) & 1) != 0 && lower ? 0x20 : 0));
            }
            const auto upperCased = [&](auto form) {
                std::string bytes = block;
                form(bytes.data());
                return EncodeBytes(bytes);
            };
            SCOPED_TRACE(testing::Message() << "marks " << std::hex << marked);
            ASSERT_EQ(upperCased([&](char* p) { sqlformat::UpperCaseMarkedPortable(p, marked); }),
                      EncodeBytes(expected));
            ASSERT_EQ(upperCased([&](char* p) { sqlformat::kernels::UpperCaseMarkedIn16s<simd::Twin<16>>(p, marked); }),
                      EncodeBytes(expected));
#if defined(__x86_64__) || defined(__i386__)
            ASSERT_EQ(upperCased([&](char* p) { sqlformat::kernels::UpperCaseMarkedIn16s<simd::Sse2>(p, marked); }),
                      EncodeBytes(expected));
#endif
            if constexpr (kBytesOf<Mask> == 64) {
                ASSERT_EQ(upperCased([&](char* p) {
                              sqlformat::kernels::Avx512Kernel<simd::Avx512Twin>::UpperCase<Mask>(p, &marked, 1);
                          }),
                          EncodeBytes(expected));
            }
        }
    }
}

TEST(SqlTables, MarkedBytesAreUpperCased) {
    ExpectMarkedBytesUpperCased<std::uint32_t>();
    ExpectMarkedBytesUpperCased<std::uint64_t>();
}

// The lists the word is in, by the literal rule: blank, upper-cased word, blank.
std::uint8_t ListedClasses(const sqlformat::KeywordLists& lists, const std::string& word) {
    std::string needle = " ";
    for (char c : word) {
        needle += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    needle += ' ';
    const auto in = [&](std::string_view list) { return list.find(needle) != std::string_view::npos; };
    return static_cast<std::uint8_t>(
        (in(lists.sql) ? sqlformat::kSqlKeyword : 0) | (in(lists.breaks) ? sqlformat::kBreakKeyword : 0) |
        (in(lists.indents) ? sqlformat::kIndentKeyword : 0) | (in(lists.outdents) ? sqlformat::kOutdentKeyword : 0));
}

// The lookup as the formatting pass makes it: the word in a text with room before and after,
// filled with `fill`, which the lookup must not be swayed by. The avx2 and avx512 kernels' forms,
// over their twins, must answer the same.
template <const auto& kIndex>
std::uint8_t LookedUp(const std::string& word, char fill) {
    std::string text(8, fill);
    text += word;
    text += std::string(32, fill);
    const sqlformat::KeywordMatch found = sqlformat::LookUpInText<kIndex>(text.data() + 8, word.size());
    for (const auto& [kernel, wide] :
         {std::pair{"avx512",
                    sqlformat::kernels::Avx512Kernel<simd::Avx512Twin>::LookUpIn<kIndex>(text.data() + 8, word.size())},
          std::pair{"avx2",
                    sqlformat::kernels::Avx2Kernel<simd::Avx2Twin>::LookUpIn<kIndex>(text.data() + 8, word.size())}}) {
        EXPECT_EQ(wide.classes, found.classes) << kernel << " kernel's lookup of " << EncodeBytes(word);
        EXPECT_EQ(wide.length, found.length) << kernel << " kernel's lookup of " << EncodeBytes(word);
    }
    return static_cast<std::uint8_t>(found.classes);
}

std::vector<std::string> EntriesOf(std::string_view list) {
    std::vector<std::string> words;
    for (std::size_t start = 1; start < list.size();) {
        const std::size_t end = list.find(' ', start);
        words.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Every keyword in several cases and with every byte value in each place, cut short, lengthened
// at either end: the lookup in `kIndex` answers as the list texts do.
template <const auto& kIndex>
void ExpectLookupAgreesWithTheListTexts(const sqlformat::KeywordLists& lists) {
    const std::vector<std::string> keywords = EntriesOf(lists.sql);
    ASSERT_EQ(keywords.size() + 1, kIndex.entries.size()) << "one entry for each keyword and the empty one";
    std::mt19937 random(202);
    std::size_t checked = 0;
    const auto check = [&](const std::string& word) {
        const std::uint8_t expected = ListedClasses(lists, word);
        ASSERT_EQ(sqlformat::ClassifyWord<kIndex>(word), expected) << EncodeBytes(word);
        ASSERT_EQ(LookedUp<kIndex>(word, '\0'), expected) << EncodeBytes(word);
        ASSERT_EQ(LookedUp<kIndex>(word, 'E'), expected) << EncodeBytes(word);
        ++checked;
    };
    for (const std::string& keyword : keywords) {
        std::string lower = keyword;
        std::string mixed = keyword;
        for (std::size_t i = 0; i < keyword.size(); ++i) {
            if (keyword[i] >= 'A' && keyword[i] <= 'Z') {
                lower[i] = static_cast<char>(keyword[i] + 32);
                mixed[i] = random() % 2 == 0 ? keyword[i] : lower[i];
            }
        }
        for (const std::string& word : {keyword, lower, mixed, keyword.substr(1), keyword.substr(0, keyword.size() - 1),
                                        keyword + "S", "X" + keyword, keyword + "_", lower + lower}) {
            ASSERT_NO_FATAL_FAILURE(check(word));
        }
        for (std::size_t i = 0; i < keyword.size(); ++i) {
            for (int value = 1; value < 256; ++value) {
                std::string changed = keyword;
                changed[i] = static_cast<char>(value);
                ASSERT_NO_FATAL_FAILURE(check(changed));
            }
        }
    }
    EXPECT_GT(checked, 1000 * keywords.size());
}

TEST(SqlTables, KeywordLookupAgreesWithTheListTexts) {
    ExpectLookupAgreesWithTheListTexts<sqlformat::detail::Keywords>(sqlformat::kKeywordLists);
}

// A hundred keywords more than the formatter knows, three of them break keywords and one of those
// an outdent word: the same machinery builds their index, and finds every one of them.
constexpr std::string_view kMoreKeywords =
    " ABSOLUTE ALLOCATE ARE ASSERTION AT AUTHORIZATION AVG BEGIN BIT_LENGTH CASCADED CAST CATALOG"
    " CHAR_LENGTH CHARACTER_LENGTH CHECK CLOSE COALESCE COLLATE COLLATION COMMIT CONNECT CONNECTION"
    " CONSTRAINTS CONTINUE CONVERT CORRESPONDING COUNT CURRENT CURRENT_USER CURSOR DEALLOCATE"
    " DEFERRABLE DEFERRED DESCRIPTOR DIAGNOSTICS DISCONNECT DOMAIN END EXCEPT EXCEPTION EXEC EXECUTE"
    " EXTERNAL EXTRACT FALSE FETCH FIRST FOUND FULL GET GLOBAL GOTO IDENTITY IMMEDIATE INDICATOR"
    " INITIALLY INPUT INSENSITIVE INTERSECT ISOLATION LANGUAGE LAST LEVEL LOCAL LOWER MAX MIN MODULE"
    " NAMES NATIONAL NCHAR NEXT NULLIF OCTET_LENGTH OF ONLY OPEN OUTPUT OVERLAPS PAD POSITION"
    " PREPARE PRESERVE PRIOR PUBLIC RELATIVE ROLLBACK ROWS SCHEMA SCROLL SECTION SESSION_USER SIZE"
    " SOME SPACE SQLCODE SQLERROR SQLSTATE SUBSTRING SUM ";
constexpr std::string_view kMoreBreaks = " BEGIN COMMIT ROLLBACK ";
constexpr std::string_view kMoreOutdents = " ROLLBACK ";
static_assert(sqlformat::detail::CountEntries(kMoreKeywords) == 100, "a hundred more");

// Two lists as one list text.
template <std::size_t kSize>
constexpr std::array<char, kSize> Joined(std::string_view first, std::string_view second) {
    std::array<char, kSize> joined{};
    std::copy(first.begin(), first.end(), joined.begin());
    std::copy(second.begin() + 1, second.end(), joined.begin() + first.size());
    return joined;
}

constexpr auto kAllKeywords =
    Joined<sqlformat::SqlKeywords.size() + kMoreKeywords.size() - 1>(sqlformat::SqlKeywords, kMoreKeywords);
constexpr auto kAllBreaks =
    Joined<sqlformat::BreakKeywords.size() + kMoreBreaks.size() - 1>(sqlformat::BreakKeywords, kMoreBreaks);
constexpr auto kAllOutdents =
    Joined<sqlformat::OutdentKeywords.size() + kMoreOutdents.size() - 1>(sqlformat::OutdentKeywords, kMoreOutdents);
constexpr sqlformat::KeywordLists kMoreLists{
    {kAllKeywords.data(), kAllKeywords.size()},
    {kAllBreaks.data(), kAllBreaks.size()},
    sqlformat::IndentKeywords,
    {kAllOutdents.data(), kAllOutdents.size()},
};
constexpr auto kMoreIndex = sqlformat::detail::MakeIndex<kMoreLists>();

TEST(SqlTables, IndexOfAHundredMoreKeywords) {
    ExpectLookupAgreesWithTheListTexts<kMoreIndex>(kMoreLists);
    EXPECT_EQ(sqlformat::ClassifyWord<kMoreIndex>("RollBack"),
              sqlformat::kSqlKeyword | sqlformat::kBreakKeyword | sqlformat::kOutdentKeyword);
    EXPECT_EQ(sqlformat::ClassifyWord<kMoreIndex>("session_user"), sqlformat::kSqlKeyword);
    EXPECT_EQ(sqlformat::ClassifyWord("session_user"), 0) << "the formatter's own index";
}

}  // namespace
}  // namespace tamrix::test
