// The SQL plug-in against its table of cases and against the plain model of its rules.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contract/result_buffer.h"
#include "loaded_plugin.h"
#include "sql_texts.h"
#include "sqlformat/format_sql.h"
#include "sqlformat/line_break.h"
#include "sqlformat/normalise.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/sql_model.h"

namespace tamrix::test {
namespace {

class SqlPlugin : public testing::Test {
protected:
    void SetUp() override {
        plugin_ = LoadedPlugin("SQL");
        ASSERT_NE(plugin_, nullptr);
    }
    // The plug-in's output for `text`, or a marker that cannot be an output when it gave none.
    std::string Run(const std::string& text) const { return RunPlugin(*plugin_, text).value_or("<null result>"); }
    const host::PluginLibrary* plugin_ = nullptr;
};

TEST_F(SqlPlugin, TableOfCases) {
    const std::vector<Case> cases = ReadCases(BesideTests("sql.cases"));
    ASSERT_GE(cases.size(), 40u);
    for (const Case& c : cases) {
        SCOPED_TRACE("sql.cases line " + std::to_string(c.line));
        if (c.kind == "sql") {
            ASSERT_EQ(c.fields.size(), 2u);
            EXPECT_EQ(EncodeBytes(Run(c.fields[0])), EncodeBytes(c.fields[1]));
            EXPECT_EQ(EncodeBytes(ModelProcess(c.fields[0])), EncodeBytes(c.fields[1])) << "the model";
        } else if (c.kind == "normalise") {
            ASSERT_EQ(c.fields.size(), 3u);
            const sqlformat::NormalisedText got = sqlformat::NormaliseText(c.fields[0]);
            EXPECT_EQ(EncodeBytes(got.LeadingIndent), EncodeBytes(c.fields[1]));
            EXPECT_EQ(EncodeBytes(got.Text), EncodeBytes(c.fields[2]));
            const ModelNormalised model = ModelNormalise(c.fields[0]);
            EXPECT_EQ(EncodeBytes(model.indent), EncodeBytes(c.fields[1])) << "the model";
            EXPECT_EQ(EncodeBytes(model.text), EncodeBytes(c.fields[2])) << "the model";
        } else {
            ADD_FAILURE() << "unknown kind of case: " << c.kind;
        }
    }
}

TEST_F(SqlPlugin, EveryByteValueAsWordByteOrSeparator) {
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (const std::string& text : {std::string(" select") + c + "from" + c + "on",
                                        std::string(1, c) + "where" + c + c + "\r\n" + c + " order by",
                                        std::string(" \t") + c + "\r\n\r\n" + c + "x\t" + c}) {
            SCOPED_TRACE(EncodeBytes(text));
            EXPECT_EQ(EncodeBytes(Run(text)), EncodeBytes(ModelProcess(text)));
        }
    }
}

TEST_F(SqlPlugin, AgreesWithTheModelOnGeneratedTexts) {
    std::mt19937 random(20261222);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = GeneratedSqlText(random);
        const std::string expected = ModelProcess(text);
        ASSERT_EQ(EncodeBytes(Run(text)), EncodeBytes(expected)) << "input " << EncodeBytes(text);
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseText(text);
        ASSERT_EQ(sqlformat::FormattedLength(normalised.Text, normalised.LeadingIndent), expected.size());
    }
}

// Texts that span many blocks, so that words, white stretches and keywords fall across
// block boundaries in every way.
TEST_F(SqlPlugin, AgreesWithTheModelOnLongTexts) {
    std::mt19937 random(64);
    for (int i = 0; i < 300; ++i) {
        const std::string text = GeneratedSqlText(random, 1500);
        ASSERT_EQ(EncodeBytes(Run(text)), EncodeBytes(ModelProcess(text))) << "input " << EncodeBytes(text);
    }
}

// Breaks far apart and close together, at the lengths where a note of their distance takes more
// room (64 bytes, 64 KB, 4 GB would be next): each text is laid out in place from its end, and the
// notes are read back from their end, so every form of note must read the same both ways.
TEST_F(SqlPlugin, BreaksAtEveryNoteLength) {
    for (const std::size_t gap :
         {1, 58, 59, 60, 61, 62, 63, 64, 65, 4000, 65530, 65531, 65532, 65533, 65534, 65535, 65536, 65537, 200000}) {
        for (const std::string start : {"", "where ", "x "}) {
            const std::string filler(gap, 'x');
            const std::string text = start + "select " + filler + " on " + filler + " where " + filler + " on on";
            ASSERT_EQ(EncodeBytes(Run(text)), EncodeBytes(ModelProcess(text))) << "gap " << gap << ", start " << start;
        }
    }
}

// Random bytes, every value from 1 to 255, drawn more often from the ones the rules look at.
TEST_F(SqlPlugin, AgreesWithTheModelOnRandomBytes) {
    std::mt19937 random(255);
    const std::string kFavoured = " \t\r\n,()'=;onON";
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::uniform_int_distribution<std::size_t> favoured(0, kFavoured.size() - 1);
    for (int i = 0; i < 3000; ++i) {
        std::string text(random() % 700, ' ');
        for (char& c : text) {
            c = random() % 3 == 0 ? kFavoured[favoured(random)] : static_cast<char>(anyByte(random));
        }
        ASSERT_EQ(EncodeBytes(Run(text)), EncodeBytes(ModelProcess(text))) << "input " << EncodeBytes(text);
    }
}

// The write step ends exactly at the measured length or gives no result: given a length that is
// off by a byte either way, it refuses, and writes nothing past the room it is given (which the
// sanitizer build would see).
TEST(SqlPass, WriteStepHoldsToTheMeasuredLength) {
    std::mt19937 random(34);
    for (int i = 0; i < 500; ++i) {
        const std::string text = GeneratedSqlText(random, 100);
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseText(text);
        const std::size_t size = normalised.Text.size();
        std::vector<char> working(sqlformat::kWorkingLead + size + sqlformat::kWorkingSlack);
        normalised.Text.copy(working.data() + sqlformat::kWorkingLead, size);
        std::vector<unsigned char> room(9);
        sqlformat::BreakNotes notes{room.data(), room.size() - 1};
        const std::uint64_t length =
            sqlformat::MeasureLayout(working.data() + sqlformat::kWorkingLead, size, normalised.LeadingIndent, notes);
        const auto write = [&](std::uint64_t claimed) -> std::optional<std::string> {
            std::vector<char> block(working);
            block.resize(sqlformat::kWorkingLead + std::max<std::size_t>(claimed, size) + sqlformat::kWorkingSlack);
            block.shrink_to_fit();
            if (!sqlformat::WriteLayoutInBlock(block.data(), size, normalised.LeadingIndent, notes, claimed)) {
                return std::nullopt;
            }
            return std::string(block.data(), claimed);
        };
        SCOPED_TRACE("input " + EncodeBytes(text));
        ASSERT_EQ(EncodeBytes(write(length).value_or("<refused>")),
                  EncodeBytes(ModelFormat(normalised.Text, normalised.LeadingIndent)));
        ASSERT_EQ(write(length + 1), std::nullopt);
        if (length > 0) {
            ASSERT_EQ(write(length - 1), std::nullopt);
        }
    }
}

// A few KB of blanks, then ON after ON: each line one TAB deeper, some 46 GB in all. The length is
// known before anything is written, so the call gives null at once, and the next works.
TEST_F(SqlPlugin, ResultThatCannotExistIsRefused) {
    std::string text(4096, ' ');
    for (int i = 0; i < 300000; ++i) {
        text += "on ";
    }
    const sqlformat::NormalisedText normalised = sqlformat::NormaliseText(text);
    // 900,001 bytes of text, and before each ON a break with 4096 blanks at its depth.
    std::uint64_t expected = 900001;
    for (std::size_t depth = 1; depth <= 300000; ++depth) {
        expected += sqlformat::BreakLength(4096, depth);
    }
    EXPECT_EQ(sqlformat::FormattedLength(normalised.Text, normalised.LeadingIndent), expected);
    EXPECT_EQ(Run(text), "<null result>");
    EXPECT_EQ(Run(" select a from b"), " \r\n SELECT a \r\n FROM b");
}

// The limit is a result of kLongestResult bytes, on every platform: the length is counted exactly up
// to it, and one byte more is refused.
TEST_F(SqlPlugin, LongestResultIsTheLimit) {
    // " on on ... on " lays out to its own bytes and a break with one blank before each ON; trailing
    // x bytes make up the rest.
    constexpr std::size_t kOns = 65000;
    std::string text = " ";
    std::uint64_t laidOut = 1;
    for (std::size_t depth = 1; depth <= kOns; ++depth) {
        text += "on ";
        laidOut += 3 + sqlformat::BreakLength(1, depth);
    }
    ASSERT_LT(laidOut, contract::kLongestResult);
    text += std::string(static_cast<std::size_t>(contract::kLongestResult - laidOut), 'x');
    const sqlformat::NormalisedText normalised = sqlformat::NormaliseText(text);
    EXPECT_EQ(sqlformat::FormattedLength(normalised.Text, normalised.LeadingIndent), contract::kLongestResult);
    text += 'x';
    EXPECT_EQ(Run(text), "<null result>");
    EXPECT_EQ(contract::NewResultBuffer(contract::kLongestResult + 1), nullptr);
}

TEST_F(SqlPlugin, OutputKeepsEveryInputByteInOrder) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const std::string text = GeneratedSqlText(random);
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseText(text);
        const std::string out = sqlformat::FormatSql(normalised.Text, normalised.LeadingIndent).value();
        // Taking out what the pass inserts leaves the working text, up to the case of keywords.
        std::size_t at = 0;
        for (char c : normalised.Text) {
            const auto upper = [](char x) { return (x >= 'a' && x <= 'z') ? static_cast<char>(x - 32) : x; };
            while (at < out.size() && upper(out[at]) != upper(c)) {
                ++at;
            }
            ASSERT_LT(at, out.size()) << "input " << EncodeBytes(text);
            ++at;
        }
    }
}

// Texts that a quadratic search-and-replace would take hours over; each must come back right.
TEST_F(SqlPlugin, LargePathologicalTexts) {
    constexpr std::size_t kSize = 32u << 20;
    EXPECT_EQ(Run(std::string(kSize, ' ')), " ");
    EXPECT_EQ(Run(std::string(kSize, '\t')), " ");

    std::string pairs;
    pairs.reserve(kSize);
    while (pairs.size() < kSize) {
        pairs += "\r\n";
    }
    EXPECT_TRUE(Run(pairs) == std::string(" ").append(pairs, 2));

    const std::string word(kSize, 'x');
    EXPECT_TRUE(Run(word) == word);

    std::string selects, laidOut;
    while (selects.size() < kSize) {
        selects += " select";
        laidOut += " \r\n SELECT";
    }
    EXPECT_TRUE(Run(selects) == laidOut);
}

}  // namespace
}  // namespace tamrix::test
