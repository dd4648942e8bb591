// The one-pass check that the fuzz target and the hostile-input tests hold the SQL plug-in's
// outputs to, and its bound on their length, held against the plain model: the check accepts every
// output the rules make and refuses each way of getting one wrong.
#include "tests/oracles/sql_output_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sql_texts.h"
#include "sqlformat/word_lists.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/sql_model.h"

namespace tamrix::test {
namespace {

constexpr std::string_view kQuery =
    "  select a, b from t inner join u on t.id = u.id and t.k=u.k where x = 'on' order by y";

// One way of getting the output wrong: the first `from` in it made `to`.
struct Corruption {
    std::string_view what;
    std::string_view from;
    std::string_view to;
};

constexpr std::array kCorruptions{
    Corruption{"a keyword left in lower case", "FROM", "from"},
    Corruption{"a word that is no keyword upper-cased", "t.id", "T.ID"},
    Corruption{"a missing break", "b \r\n  FROM", "b FROM"},
    Corruption{"a break of LF alone", "\r\n  FROM", "\n  FROM"},
    Corruption{"an extra TAB", "\r\n  \tON", "\r\n  \t\tON"},
    Corruption{"a missing TAB", "\r\n  \tON", "\r\n  ON"},
    Corruption{"a TAB at depth 0", "\r\n  FROM", "\r\n  \tFROM"},
    Corruption{"a dropped separator", "a, b", "a b"},
    Corruption{"a doubled separator", "a, b", "a,, b"},
    Corruption{"a changed separator", "x = '", "x = \""},
    Corruption{"a wrong indent", "\r\n  FROM", "\r\n FROM"},
    Corruption{"a TAB in the indent for a blank", "\r\n  FROM", "\r\n\t FROM"},
    Corruption{"a CR LF inside a word", "t.id", "t.\r\nid"},
    Corruption{"the last byte dropped", "BY y", "BY "},
    Corruption{"a byte added at the end", "BY y", "BY yy"},
};

TEST(SqlOutputCheck, RefusesEachCorruptedOutput) {
    const std::string truth = ModelProcess(std::string(kQuery));
    ASSERT_EQ(CheckSqlOutput(kQuery, truth), "") << "the true output " << EncodeBytes(truth);
    for (const Corruption& corruption : kCorruptions) {
        SCOPED_TRACE(corruption.what);
        std::string corrupted = truth;
        const std::size_t at = corrupted.find(corruption.from);
        ASSERT_NE(at, std::string::npos) << EncodeBytes(corruption.from) << " is not in " << EncodeBytes(truth);
        corrupted.replace(at, corruption.from.size(), corruption.to);
        EXPECT_NE(CheckSqlOutput(kQuery, corrupted), "") << EncodeBytes(corrupted);
    }
}

bool IsSeparator(char c) {
    return sqlformat::Separators.find(c) != std::string_view::npos;
}

// Where in `out` a corruption of one kind can go; empty when it cannot go anywhere.
using Sites = std::function<std::vector<std::size_t>(const std::string& out)>;
// Makes the corruption at a site.
using Apply = std::function<void(std::string& out, std::size_t site)>;

struct Kind {
    std::string_view what;
    Sites sites;
    Apply apply;
};

std::vector<std::size_t> Where(const std::string& out, const std::function<bool(std::size_t)>& fits) {
    std::vector<std::size_t> sites;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (fits(i)) {
            sites.push_back(i);
        }
    }
    return sites;
}

std::vector<Kind> KindsOfCorruption(const std::string& indent) {
    const auto isBreak = [](const std::string& out) {
        return Where(out, [&](std::size_t i) { return out.compare(i, 2, "\r\n") == 0; });
    };
    return {
        {"a letter's case changed",
         [](const std::string& out) {
             return Where(out, [&](std::size_t i) { return (out[i] | 0x20) >= 'a' && (out[i] | 0x20) <= 'z'; });
         },
         [](std::string& out, std::size_t i) { out[i] = static_cast<char>(out[i] ^ 0x20); }},
        {"a line break taken out", isBreak, [](std::string& out, std::size_t i) { out.erase(i, 2); }},
        {"a TAB added after a break's indent", isBreak,
         [indent](std::string& out, std::size_t i) {
             out.insert(std::min(i + 2 + indent.size(), out.size()), 1, '\t');
         }},
        {"a blank added to a break's indent", isBreak,
         [](std::string& out, std::size_t i) { out.insert(i + 2, 1, ' '); }},
        {"a TAB taken out",
         [](const std::string& out) { return Where(out, [&](std::size_t i) { return out[i] == '\t'; }); },
         [](std::string& out, std::size_t i) { out.erase(i, 1); }},
        {"a separator dropped",
         [](const std::string& out) { return Where(out, [&](std::size_t i) { return IsSeparator(out[i]); }); },
         [](std::string& out, std::size_t i) { out.erase(i, 1); }},
        {"a separator doubled",
         [](const std::string& out) { return Where(out, [&](std::size_t i) { return IsSeparator(out[i]); }); },
         [](std::string& out, std::size_t i) { out.insert(i, 1, out[i]); }},
        {"a CR LF inside a word",
         [](const std::string& out) {
             return Where(out, [&](std::size_t i) {
                 return i > 0 && !IsSeparator(out[i - 1]) && !IsSeparator(out[i]) && out[i - 1] != '\r';
             });
         },
         [](std::string& out, std::size_t i) { out.insert(i, "\r\n"); }},
    };
}

// On generated texts the check accepts the model's output, and refuses it with one corruption of
// each kind at a random place.
TEST(SqlOutputCheck, AgreesWithTheModelOnGeneratedTexts) {
    std::mt19937 random(1313);
    std::map<std::string_view, int> refused;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = GeneratedSqlText(random);
        const std::string truth = ModelProcess(text);
        ASSERT_EQ(CheckSqlOutput(text, truth), "") << "input " << EncodeBytes(text);
        for (const Kind& kind : KindsOfCorruption(ModelNormalise(text).indent)) {
            const std::vector<std::size_t> sites = kind.sites(truth);
            if (sites.empty()) {
                continue;
            }
            std::string corrupted = truth;
            kind.apply(corrupted, sites[random() % sites.size()]);
            ASSERT_NE(CheckSqlOutput(text, corrupted), "")
                << kind.what << ": input " << EncodeBytes(text) << ", output " << EncodeBytes(corrupted);
            ++refused[kind.what];
        }
    }
    for (const Kind& kind : KindsOfCorruption("")) {
        EXPECT_GT(refused[kind.what], 500) << kind.what;
    }
}

// The bound is never below the output's length, and it is the length itself where the text needs no
// folding or collapsing and no ON raises the depth: one blank before each word, or a comma and one.
TEST(SqlOutputBound, HoldsAndIsExactWhereNothingFoldsOrIndents) {
    std::mt19937 random(77);
    for (int i = 0; i < 5000; ++i) {
        const std::string text = GeneratedSqlText(random);
        ASSERT_GE(SqlOutputBound(text), ModelProcess(text).size()) << "input " << EncodeBytes(text);
    }
    constexpr std::array<std::string_view, 10> kWords{"select", "From",  "where", "AND", "or",
                                                      "join",   "order", "by",    "x",   "t.a"};
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (int words = static_cast<int>(random() % 30); words >= 0; --words) {
            text += random() % 4 == 0 ? ", " : " ";
            text += kWords[random() % kWords.size()];
        }
        ASSERT_EQ(SqlOutputBound(text), ModelProcess(text).size()) << "input " << EncodeBytes(text);
    }
}

}  // namespace
}  // namespace tamrix::test
