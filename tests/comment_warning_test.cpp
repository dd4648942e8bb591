// The warning about line comments that the SQL layout changes: which lines it names, held against
// what the real plug-in writes, and how tamrix gives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/sql_comments.h"
#include "tamrix_run.h"
#include "tests/oracles/case_table.h"

namespace tamrix::test {
namespace {

using LineNumbers = std::vector<std::size_t>;

// For each byte of a text, where the -- or # line comment it lies in begins; -1 outside one. A
// reader of SQL of the test's own: quotes ('', "", ``) and /* */ comments hide a comment's start,
// and an LF ends it.
std::vector<long> CommentStarts(std::string_view text) {
    enum class In { kCode, kLineComment, kBlockComment, kQuoted } in = In::kCode;
    char quote = '\0';
    long begun = -1;
    std::vector<long> starts(text.size(), -1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (in == In::kCode && (c == '#' || (c == '-' && next == '-'))) {
            in = In::kLineComment;
            begun = static_cast<long>(i);
        } else if ((in == In::kLineComment && c == '\n') || (in == In::kQuoted && c == quote)) {
            in = In::kCode;
        } else if (in == In::kCode && c == '/' && next == '*') {
            in = In::kBlockComment;
            ++i;
        } else if (in == In::kBlockComment && c == '*' && next == '/') {
            in = In::kCode;
            ++i;
        } else if (in == In::kCode && (c == '\'' || c == '"' || c == '`')) {
            in = In::kQuoted;
            quote = c;
        }
        if (in == In::kLineComment) {
            starts[i] = begun;
        }
    }
    return starts;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What the layout did to the comments of `text`, read off its real `output`: the layout keeps
// every byte but blanks and line breaks, in order, so the k-th such byte of the output is the
// k-th of the text. A byte that the text has in a comment and the output not is of a broken
// comment; a byte that only the output has in one was moved into the comment it begins at.
cli::CommentChanges SeenInOutput(std::string_view text, std::string_view output) {
    std::vector<std::size_t> given, laidOut, lineOf(text.size() + 1, 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        lineOf[i + 1] = lineOf[i] + (text[i] == '\n' ? 1 : 0);
        if (!IsBlank(text[i])) {
            given.push_back(i);
        }
    }
    std::vector<long> rank(output.size(), -1);  // of each byte of the output among the kept ones
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (!IsBlank(output[i])) {
            rank[i] = static_cast<long>(laidOut.size());
            laidOut.push_back(i);
        }
    }
    cli::CommentChanges seen;
    EXPECT_EQ(given.size(), laidOut.size()) << "the layout lost or added bytes";
    if (given.size() != laidOut.size()) {
        return seen;
    }
    const std::vector<long> givenStarts = CommentStarts(text), laidOutStarts = CommentStarts(output);
    std::set<std::size_t> moved, broken;
    for (std::size_t k = 0; k < given.size(); ++k) {
        EXPECT_EQ(Upper(text[given[k]]), Upper(output[laidOut[k]])) << "byte " << given[k] << " moved";
        const bool inGiven = givenStarts[given[k]] >= 0, inLaidOut = laidOutStarts[laidOut[k]] >= 0;
        if (inGiven && !inLaidOut) {
            broken.insert(lineOf[given[k]]);
        } else if (!inGiven && inLaidOut) {
            moved.insert(
                lineOf[given[static_cast<std::size_t>(rank[static_cast<std::size_t>(laidOutStarts[laidOut[k]])])]]);
        }
    }
    seen.movedInto.assign(moved.begin(), moved.end());
    seen.broken.assign(broken.begin(), broken.end());
    return seen;
}

struct CommentCase {
    const char* text;  // in the notation of the case tables: · SPACE, → TAB, ¶ CR LF, ↓ LF, ␍ CR
    LineNumbers movedInto;
    LineNumbers broken;
};

// The cases the rules single out, each checked against the real output as well.
const std::vector<CommentCase> kCases{
    {"select·id,·--·the·key¶name¶FROM·users;", {1}, {}},
    {"select·a·--·note¶,·b·from·t", {1}, {}},
    {"select·a·#·note¶,·b·from·t", {1}, {}},
    {"select·a·--·note¶from·t", {}, {}},       // a clause keyword starts the next line anew
    {"select·a·--·note¶→··From·t", {}, {}},    // after blanks too, in any case
    {"select·a·--·note¶(select·b)", {1}, {}},  // the parenthesis comes before the new line
    {"select·a·--·note¶¶name", {}, {}},        // the second line break of a run stays
    {"select·a·--·note¶··¶name", {}, {}},      // so does one after a line of blanks
    {"select·a·--·note↓name↓from·t", {}, {}},  // a lone LF stays, and ends the comment
    {"select·a·--·note¶↓name", {}, {}},        // as does one after the folded CR LF
    {"select·a·--·note¶␍from·t", {1}, {}},     // a lone CR joins the next word: no keyword
    {"select·a·--·note¶fromage", {1}, {}},     // a longer word is no keyword
    {"select·a·--·note¶", {}, {}},             // nothing follows
    {"select·a·--·note¶··", {}, {}},
    {"select·a·--·note¶a¶b¶from·t", {1}, {}},  // two lines into one comment
    {"--·one¶x¶--·two¶y", {1}, {}},            // the second comment is in the first one by then
    {"--·one¶x¶¶--·two¶y", {1, 4}, {}},
    {"select·a·--·select·the·rest¶name", {}, {1}},  // SELECT inside the comment breaks it
    {"select·a·--·see·where¶x·=·1", {}, {1}},
    {"select·a·--·from·x·--·y¶name", {1}, {1}},     // broken, and a comment again after the break
    {"select·a·#·or·b↓from·t", {}, {1}},            // broken also where the line ends in LF
    {"select·a·--·a.from,·from_x¶from·t", {}, {}},  // no keyword in a longer word
    {"select·'--·no'·a¶b", {}, {}},                 // in quotes: no comment
    {"select·\"#\"·a¶b", {}, {}},
    {"select·`#`·a¶b", {}, {}},
    {"select·'it''s'·--·c¶b", {1}, {}},  // a doubled quote closes and opens again
    {"select·/*·--·*/·a¶b", {}, {}},     // in a block comment: no comment
    {"select·a·/*·c¶d·*/·--·e¶f", {2}, {}},
    {"select·a·-·-1¶b", {}, {}},  // two minus signs apart
    {"select·a·-¶-·b", {}, {}},   // on two lines, joined with a blank between
    {"select·a,·b·from·t·where·x·=·1¶order·by·a", {}, {}},
    {"", {}, {}},
};

TEST(CommentWarning, NamesTheLinesTheRulesSingleOut) {
    for (const CommentCase& c : kCases) {
        const std::string text = DecodeField(c.text);
        SCOPED_TRACE(c.text);
        const cli::CommentChanges found = cli::FindCommentChanges(text);
        EXPECT_EQ(found.movedInto, c.movedInto);
        EXPECT_EQ(found.broken, c.broken);
        const cli::CommentChanges seen = SeenInOutput(text, InProcess("SQL", text));
        EXPECT_EQ(seen.movedInto, c.movedInto) << "in the real output";
        EXPECT_EQ(seen.broken, c.broken) << "in the real output";
    }
}

// Texts made at random of the lines and line ends that matter, each warning held against the
// plug-in's real output. The seed is printed, and fixed, so that a failure replays.
TEST(CommentWarning, AgreesWithTheRealOutputOnMixedTexts) {
    const std::vector<std::string> parts{
        "select a",
        "from t",
        "where x = 1",
        "name",
        ", b",
        "(select c)",
        "and y",
        "on z",
        "join u",
        "x",
        "'it''s -- no'",
        "\"q#\"",
        "/* c -- */",
        "/* open",
        "close */",
        "'open",
        "close'",
        "`b#`",
        "-- note",
        "-- the key",
        "-- select users",
        "# mysql",
        "-- where -- again",
        "#",
        "--",
        "-",
        "a-",
        "-b",
        "\t",
        "  ",
        "From",
        "\rfrom",
        "x\ry",
        "group by a",
        "order",
        "-- or",
        "#on",
    };
    const std::vector<std::string> ends{"\r\n",  "\r\n",      "\r\n", "\n", "\r\r\n", "\r\n\r\n",
                                        " \r\n", "\r\n \r\n", " ",    "\t", "\r\n\n"};
    constexpr std::uint32_t kSeed = 26;
    std::mt19937 random(kSeed);
    std::size_t withChanges = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int line = static_cast<int>(random() % 7); line >= 0; --line) {
            text += parts[random() % parts.size()] + ends[random() % ends.size()];
            if (random() % 3 == 0) {
                text += parts[random() % parts.size()];
            }
        }
        const cli::CommentChanges found = cli::FindCommentChanges(text);
        const cli::CommentChanges seen = SeenInOutput(text, InProcess("SQL", text));
        ASSERT_EQ(found.movedInto, seen.movedInto)
            << "seed " << kSeed << ", round " << round << ": " << EncodeBytes(text);
        ASSERT_EQ(found.broken, seen.broken) << "seed " << kSeed << ", round " << round << ": " << EncodeBytes(text);
        withChanges += !found.movedInto.empty() || !found.broken.empty() ? 1 : 0;
    }
    EXPECT_GT(withChanges, 500u) << "the texts hardly ever hold a changed comment: the comparison says little";
}

TEST(CommentWarning, SaysWhichLinesAndWhatHappensToThem) {
    const std::vector<std::string> warnings = cli::CommentWarnings("q.sql", {{3, 9}, {5}});
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "q.sql: warning: the SQL layout joins the next line onto the -- or # comment that ends "
                            "each of these lines, which comments it out: 3, 9",
                            "q.sql: warning: the SQL layout starts a new line inside the -- or # comment on each of "
                            "these lines, so that the rest of it counts as SQL: 5"}));
    EXPECT_TRUE(cli::CommentWarnings("q.sql", {}).empty());
    // A file of comments gets the first twenty lines and the count of the rest, not a list of all.
    std::vector<std::size_t> many;
    for (std::size_t line = 1; line <= 243696; line += 2) {
        many.push_back(line);
    }
    EXPECT_EQ(cli::CommentWarnings("all.sql", {many, {}}),
              (std::vector<std::string>{"all.sql: warning: the SQL layout joins the next line onto the -- or # "
                                        "comment that ends each of these lines, which comments it out: 1, 3, 5, 7, "
                                        "9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39 and 121828 "
                                        "more"}));
}

struct RunCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::string> errors;  // the lines of standard error
};

// tamrix warns on standard error for the SQL plug-in alone, and only when the layout changes a
// comment; --quiet silences it. The output and the status stay as they are.
TEST_F(Tamrix, WarnsAboutCommentsTheLayoutChanges) {
    const std::string swallowed = DecodeField("select·id,·--·the·key¶name¶FROM·users;¶--·select·all¶x");
    const auto moved = [](const std::string& name, const std::string& lines) {
        return "tamrix: " + name +
               ": warning: the SQL layout joins the next line onto the -- or # comment that ends each of these "
               "lines, which comments it out: " +
               lines;
    };
    const auto broken = [](const std::string& name, const std::string& lines) {
        return "tamrix: " + name +
               ": warning: the SQL layout starts a new line inside the -- or # comment on each of these lines, so "
               "that the rest of it counts as SQL: " +
               lines;
    };
    const std::string in = "standard input";
    const std::vector<RunCase> cases{
        {"comments the layout changes", {"sql"}, swallowed, {moved(in, "1"), broken(in, "4")}},
        {"--quiet", {"sql", "--quiet"}, swallowed, {}},
        {"comments it keeps", {"sql"}, DecodeField("select·a·--·note¶from·t·#·x"), {}},
        {"no comments", {"sql"}, DecodeField("select·a,¶b¶from·t"), {}},
        {"Unix line breaks, kept by the plug-in", {"sql"}, "select a -- note\nb\n", {}},
        {"Unix line breaks, handed over as CR LF", {"sql", "--unix"}, "select a -- note\nb\n", {moved(in, "1")}},
        {"another plug-in", {"vornish"}, swallowed, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.arguments, c.input);
        EXPECT_TRUE(run.end.Exited(0)) << run.end.Describe() << run.err;
        EXPECT_EQ(Lines(run.err), c.errors);
        if (c.arguments.size() == 1 && c.arguments[0] == "sql") {
            EXPECT_EQ(EncodeBytes(run.out), EncodeBytes(InProcess("SQL", c.input)));
        }
    }
    const fs::path file = Write("swallowed.sql", swallowed);
    const Outcome inPlace = Run({"sql", "-i", Arg(file)});
    EXPECT_TRUE(inPlace.end.Exited(0)) << inPlace.err;
    EXPECT_EQ(Lines(inPlace.err), (std::vector<std::string>{moved(Arg(file), "1"), broken(Arg(file), "4")}));
    EXPECT_EQ(EncodeBytes(ReadBytes(file)), EncodeBytes(InProcess("SQL", swallowed)));
}

}  // namespace
}  // namespace tamrix::test
