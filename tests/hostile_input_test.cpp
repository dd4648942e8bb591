// Texts that a host may hand over but nobody would type: every byte value, every size up to 64 MB,
// line breaks in every arrangement, runs of thousands of keywords and separators, and texts whose
// output no 32-bit host could hold. Both plug-ins, through their exports. The SQL output is held
// against the plain model where a text is small enough for it and against the one-pass check
// always; the leet output against the counter's rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "loaded_plugin.h"
#include "sqlformat/line_break.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/leet_output_check.h"
#include "tests/oracles/sql_model.h"
#include "tests/oracles/sql_output_check.h"

namespace tamrix::test {
namespace {

constexpr std::size_t kModelLimit = 4096;  // the plain model is quadratic

class HostileInput : public testing::Test {
protected:
    void SetUp() override {
        sql_ = LoadedPlugin("SQL");
        leet_ = LoadedPlugin("Vornish");
        ASSERT_NE(sql_, nullptr);
        ASSERT_NE(leet_, nullptr);
    }

    void ExpectSql(const std::string& text) const {
        const auto out = RunPlugin(*sql_, text);
        ASSERT_TRUE(out) << "null result for " << Shown(text);
        if (text.size() <= kModelLimit) {
            ASSERT_EQ(EncodeBytes(*out), EncodeBytes(ModelProcess(text))) << "input " << Shown(text);
        }
        const std::string problem = CheckSqlOutput(text, *out);
        ASSERT_EQ(problem, "") << "input " << Shown(text);
        ASSERT_LE(out->size(), SqlOutputBound(text)) << "input " << Shown(text);
    }

    // The calls of one test follow one another on the library's counter, so one check follows them.
    void ExpectLeet(const std::string& text) {
        const auto out = RunPlugin(*leet_, text);
        ASSERT_TRUE(out) << "null result for " << Shown(text);
        const std::string problem = leetCheck_.Check(text, *out);
        ASSERT_EQ(problem, "") << "input " << Shown(text);
        ASSERT_TRUE(leetCheck_.WrapsPlausible()) << leetCheck_.Wraps() << " wraps in " << leetCheck_.Steps();
    }

    static std::string Shown(const std::string& text) {
        return std::to_string(text.size()) + " bytes: " + EncodeBytes(text.substr(0, 200));
    }

    const host::PluginLibrary* sql_ = nullptr;
    const host::PluginLibrary* leet_ = nullptr;
    LeetOutputCheck leetCheck_;
};

// A text of exactly `size` bytes cut from SQL-like pieces: words of every keyword list, words that
// only look like keywords, separators, blanks, line breaks, and any byte at all. Outdent words
// outnumber ON, so the depth, and with it the output, stays in proportion to the text.
std::string MixedText(std::size_t size, unsigned seed) {
    static const std::vector<std::string> kPieces = {
        " select", " from", " Where", " on",        " and",     " or",    " inner",    " join", " left",
        " group",  " by",   " order", " limit",     " natural", " right", " Varchar2", " t.on", " select_list",
        " onx",    " a",    " b1",    " \xE9t\xE9", " ",        "  ",     "\t",        "\r\n",  "\r\n\r\n",
        "\r",      "\n",    "\r\r\n", " \t\r\n ",   "\n\r",     ",",      "(",         ")",     "'",
        "=",       ";",
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size());
    std::uniform_int_distribution<int> byte(1, 255);
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        const std::size_t piece = pick(random);
        if (piece == kPieces.size()) {
            text += static_cast<char>(byte(random));
        } else {
            text += kPieces[piece];
        }
    }
    text.resize(size);
    return text;
}

TEST_F(HostileInput, EveryPairOfByteValues) {
    std::string all;
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const std::string pair{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_NO_FATAL_FAILURE(ExpectSql(" select" + pair + "on" + pair + "\r\nx"));
            all += pair;
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectLeet(all));
}

TEST_F(HostileInput, EverySizeUpTo64MB) {
    constexpr std::array<std::size_t, 21> kSizes{
        0,         1,   2,   3,    7,    8,    15,    16,    17,       63,
        64,        255, 256, 4095, 4096, 4097, 65535, 65537, 1u << 20, (16u << 20) + 1,
        64u << 20,
    };
    for (const std::size_t size : kSizes) {
        const std::string text = MixedText(size, static_cast<unsigned>(size));
        ASSERT_NO_FATAL_FAILURE(ExpectSql(text));
        ASSERT_NO_FATAL_FAILURE(ExpectLeet(text));
    }
}

// Every run of up to eight CR, LF, SPACE and TAB bytes, as the indentation, between words and
// keywords, and at the end.
TEST_F(HostileInput, LineBreaksInEveryArrangement) {
    constexpr std::string_view kWhite = "\r\n \t";
    for (std::size_t length = 0; length <= 8; ++length) {
        std::vector<std::size_t> digits(length, 0);
        for (bool more = true; more;) {
            std::string run;
            for (const std::size_t d : digits) {
                run += kWhite[d];
            }
            ASSERT_NO_FATAL_FAILURE(ExpectSql(run + "on" + run + "x" + run));
            ASSERT_NO_FATAL_FAILURE(ExpectSql("x" + run + "select" + run + "\r\n" + run + "where"));
            more = false;
            for (std::size_t i = 0; i < length && !more; ++i) {
                digits[i] = (digits[i] + 1) % kWhite.size();
                more = digits[i] != 0;
            }
        }
    }
}

struct KeywordRun {
    std::string_view indent;
    std::string_view unit;
    int count;
    bool modelled = true;  // the plain model is quadratic in the blanks it collapses
};

constexpr std::array kRuns{
    KeywordRun{"", "on ", 5000},              // the depth climbs to 5000 TABs
    KeywordRun{"\t  ", "On\t", 3000},         // and repeats the indentation each time
    KeywordRun{" ", "select ", 20000},        // a line break before every word
    KeywordRun{"", "where ", 20000},          // the depth held at 0
    KeywordRun{"  ", "on where ", 10000},     // up one, down one
    KeywordRun{"", "on,on;on(", 5000},        // keywords between separators and no blanks
    KeywordRun{" ", "\r\n on", 5000},         // folded breaks before every keyword
    KeywordRun{"", "select\r\n\r\n", 5000},   // kept empty lines between keywords
    KeywordRun{" ", "straight_join ", 5000},  // the longest break keyword
    KeywordRun{" ", "sql_low_priority_updates ", 3000},
    KeywordRun{"", "(", 50000},  // separators only
    KeywordRun{"", ",;()'\"=<>@!", 5000},
    KeywordRun{"", " \t", 50000, false},
    KeywordRun{"", "\r\n", 50000},
    KeywordRun{"", "\r", 50000},  // one long word of CRs
    KeywordRun{"", "\n", 50000},
};

TEST_F(HostileInput, RunsOfThousandsOfKeywordsAndSeparators) {
    for (const KeywordRun& run : kRuns) {
        std::string text(run.indent);
        for (int i = 0; i < run.count; ++i) {
            text += run.unit;
        }
        SCOPED_TRACE(EncodeBytes(run.unit));
        const auto out = RunPlugin(*sql_, text);
        ASSERT_TRUE(out);
        if (run.modelled) {
            ASSERT_TRUE(*out == ModelProcess(text)) << "differs from the model";
        }
        ASSERT_EQ(CheckSqlOutput(text, *out), "");
        ASSERT_NO_FATAL_FAILURE(ExpectLeet(text));
    }
}

// The output of `indent` blanks followed by `ons` words ON, one blank apart: the words and blanks,
// and before each ON a line break, the indentation and one TAB for each ON so far.
constexpr std::uint64_t OnLadderLength(std::uint64_t indent, std::uint64_t ons) {
    return 3 * ons + ons * (sqlformat::kLineBreak.size() + indent) + ons * (ons + 1) / 2;
}

struct Ladder {
    std::uint64_t indent;
    std::uint64_t ons;
};

// Outputs longer than a 32-bit host can hold, one of them 2^32 + 9 bytes: counted in 32 bits it
// would come to a block of 10 bytes, overrun by the rest. Every platform refuses them.
constexpr std::array kLadders{Ladder{1, 66000}, Ladder{3535, 89209}};
static_assert(OnLadderLength(2, 2) == 17, "the ladder's form, as the test checks it");
static_assert(OnLadderLength(1, 66000) > (std::uint64_t{1} << 31) &&
                  OnLadderLength(1, 66000) < (std::uint64_t{1} << 32),
              "a ladder between 2 and 4 GB");
static_assert(OnLadderLength(3535, 89209) == (std::uint64_t{1} << 32) + 9, "a ladder that wraps to 9 in 32 bits");

TEST_F(HostileInput, LengthsBeyond32BitsGiveNull) {
    ASSERT_EQ(RunPlugin(*sql_, "  on on"), " \r\n  \tON \r\n  \t\tON") << "the ladder's form";
    for (const Ladder& ladder : kLadders) {
        std::string text(ladder.indent, ' ');
        text += "on";
        for (std::uint64_t i = 1; i < ladder.ons; ++i) {
            text += " on";
        }
        EXPECT_FALSE(RunPlugin(*sql_, text)) << "an output of " << OnLadderLength(ladder.indent, ladder.ons);
    }
}

}  // namespace
}  // namespace tamrix::test
