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

// The writing step copies between the breaks that the first step noted and looks words up again
// where the notes ran out: from any break on, the result is the same.
TEST(SqlPass, BreakNotesOfEveryCapacity) {
    std::mt19937 random(33);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = GeneratedSqlText(random, 200);
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseText(text);
        const std::string expected = ModelFormat(normalised.Text, normalised.LeadingIndent);
        for (std::size_t capacity : {0, 1, 2, 3, 7, 40}) {
            ASSERT_EQ(EncodeBytes(sqlformat::FormatSql(normalised.Text, normalised.LeadingIndent, capacity).value()),
                      EncodeBytes(expected))
                << "capacity " << capacity << ", input " << EncodeBytes(text);
        }
    }
}

// Both block forms, 32 bytes with 32-bit masks (the 32-bit build's) and 64 bytes with 64-bit ones
// (the 64-bit build's), whichever this build ships, each with the build's baseline instructions,
// with what this processor offers beyond them up to AVX2 (SSSE3, AVX2), and with all it offers
// (AVX-512 too): each against the model,
// normalising and laying out, with the notes full at once, running out on the way, and enough.
// Long texts are shifted by every offset up to two blocks, so that every byte of them falls at
// every position.
template <class Mask>
void ExpectBlockFormFollowsTheModel(const std::string& text) {
    const ModelNormalised model = ModelNormalise(text);
    const std::string expected = ModelFormat(model.text, model.indent);
    using sqlformat::Forms;
    for (const Forms forms : {Forms::kBuild, Forms::kUpToAvx2, Forms::kProcessor}) {
        const char* const name = forms == Forms::kBuild      ? "build's"
                                 : forms == Forms::kUpToAvx2 ? "up to AVX2"
                                                             : "processor's";
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseTextIn<Mask>(text, forms);
        ASSERT_EQ(EncodeBytes(normalised.Text), EncodeBytes(model.text))
            << name << " forms, input " << EncodeBytes(text);
        for (std::size_t capacity : {0, 3, 1024}) {
            ASSERT_EQ(
                EncodeBytes(sqlformat::FormatSqlIn<Mask>(model.text, model.indent, capacity, forms).value_or("<none>")),
                EncodeBytes(expected))
                << name << " forms, capacity " << capacity << ", input " << EncodeBytes(text);
        }
    }
}

// Each form takes the widest writer it allows that the processor has, so that the test above
// checks every writer on a processor that has them all.
TEST(SqlPass, EachFormTakesTheWidestWriterItAllows) {
    using sqlformat::Forms;
    using Writer = sqlformat::NormaliseWriter;
    struct Case {
        Forms forms;
        bool ssse3;
        bool avx512Vbmi2;
        Writer writer;
    };
    constexpr Case kCases[] = {
        {Forms::kBuild, true, true, Writer::kRunByRun},       {Forms::kUpToAvx2, false, false, Writer::kRunByRun},
        {Forms::kUpToAvx2, true, false, Writer::kShuffled},   {Forms::kUpToAvx2, true, true, Writer::kShuffled},
        {Forms::kProcessor, false, false, Writer::kRunByRun}, {Forms::kProcessor, true, false, Writer::kShuffled},
        {Forms::kProcessor, true, true, Writer::kCompressed},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(sqlformat::NormaliseWriterFor(c.forms, c.ssse3, c.avx512Vbmi2), c.writer)
            << "forms " << static_cast<int>(c.forms) << ", SSSE3 " << c.ssse3 << ", AVX-512 VBMI2 " << c.avx512Vbmi2;
    }
}

// Each form takes the widest word walk it allows that the build and the processor have, so that
// the test below checks every walk on a processor that has them all.
TEST(SqlPass, EachFormTakesTheWidestWalkItAllows) {
    using sqlformat::Forms;
    using Walk = sqlformat::WordWalk;
#if defined(__x86_64__)
    constexpr Walk kAvx512 = Walk::kAvx512;
#else
    constexpr Walk kAvx512 = Walk::kAvx2Masks;  // the build has no AVX-512 walk
#endif
    struct Case {
        Forms forms;
        std::size_t blockBytes;
        bool avx2;
        bool avx512;
        Walk walk;
    };
    constexpr Case kCases[] = {
        {Forms::kBuild, 64, true, true, Walk::kBuildMasks},
        {Forms::kUpToAvx2, 64, false, false, Walk::kBuildMasks},
        {Forms::kUpToAvx2, 64, true, true, Walk::kAvx2Masks},
        {Forms::kProcessor, 64, false, false, Walk::kBuildMasks},
        {Forms::kProcessor, 64, true, false, Walk::kAvx2Masks},
        {Forms::kProcessor, 64, true, true, kAvx512},
        {Forms::kProcessor, 32, true, true, Walk::kAvx2Masks},
        {Forms::kProcessor, 32, false, true, Walk::kBuildMasks},
        {Forms::kProcessor, 64, false, true, Walk::kBuildMasks},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(sqlformat::WordWalkFor(c.forms, c.blockBytes, c.avx2, c.avx512), c.walk)
            << "forms " << static_cast<int>(c.forms) << ", " << c.blockBytes << "-byte blocks, AVX2 " << c.avx2
            << ", AVX-512 walk " << c.avx512;
    }
}

TEST(SqlPass, BothBlockFormsFollowTheModel) {
    std::mt19937 random(32);
    for (int i = 0; i < 12; ++i) {
        const std::string text = GeneratedSqlText(random, 400);
        for (std::size_t shift = 0; shift < 128; ++shift) {
            const std::string shifted = std::string(shift, i % 2 == 0 ? 'x' : ' ') + "\r\n" + text;
            ExpectBlockFormFollowsTheModel<std::uint32_t>(shifted);
            ExpectBlockFormFollowsTheModel<std::uint64_t>(shifted);
        }
    }
    for (int i = 0; i < 1000; ++i) {
        const std::string text = GeneratedSqlText(random, 60);
        ExpectBlockFormFollowsTheModel<std::uint32_t>(text);
        ExpectBlockFormFollowsTheModel<std::uint64_t>(text);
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
