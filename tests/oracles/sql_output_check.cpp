/*
 * Works out what the formatted text must be and compares it piece by piece with the output,
 * stopping at the first difference. CheckSqlOutput normalises the input, cuts it into runs of
 * separators and words, classifies each word by table lookup, and lets a Reader consume the
 * expected bytes. SqlOutputBound uses the same tables, built once on first use, to count keywords
 * in the raw input and derive a size limit for the output.
 */
#include "sql_output_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "case_table.h"
#include "sqlformat/line_break.h"
#include "sqlformat/word_lists.h"

namespace tamrix::test {
namespace {

// One bit for each list, so that a word in several lists carries them all: a break keyword that
// also indents has 2 | 4 = 6.
enum : std::uint8_t { kUpper = 1, kBreak = 2, kIndent = 4, kOutdent = 8 };

struct Tables {
    // The keys are views into the list texts, which must outlive the table.
    std::unordered_map<std::string_view, std::uint8_t> classes;  // of every word in any list
    std::size_t longest = 0;
    std::array<bool, 256> separator{};

    Tables() {
        Add(sqlformat::SqlKeywords, kUpper);
        Add(sqlformat::BreakKeywords, kBreak);
        Add(sqlformat::IndentKeywords, kIndent);
        Add(sqlformat::OutdentKeywords, kOutdent);
        for (char c : sqlformat::Separators) {
            separator[static_cast<unsigned char>(c)] = true;
        }
    }
    void Add(std::string_view list, std::uint8_t bit) {
        // Starts behind the leading blank. For " AND OR " it adds AND from 1 to 4 and OR from 5 to
        // 7, then stops at 8, the size. The closing blank is essential: without it find returns
        // npos, end + 1 wraps to 0 and the loop starts over.
        for (std::size_t start = 1; start < list.size();) {
            const std::size_t end = list.find(' ', start);
            classes[list.substr(start, end - start)] |= bit;
            longest = std::max(longest, end - start);
            start = end + 1;
        }
    }
    std::uint8_t Classify(std::string_view upper) const {
        // Longer words cannot be in any list, so they are turned away without hashing.
        if (upper.size() > longest) {
            return 0;
        }
        const auto found = classes.find(upper);
        return found == classes.end() ? 0 : found->second;
    }
};

const Tables& KeywordTables() {
    static const Tables tables;
    return tables;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The four normalisation steps, each a fresh string rather than an edit in place.
std::string Normalise(std::string_view input) {
    std::string folded;
    folded.reserve(input.size());
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t pair = input.find("\r\n", at);
        if (pair == std::string_view::npos) {
            folded += input.substr(at);
            break;
        }
        folded += input.substr(at, pair - at);
        folded += ' ';
        // The rest of the white run is copied unfolded, so a second CR LF in it survives:
        // "a\r\n\t\r\nb" ends up as "a \r\nb", the tab having merged into the blank before it.
        std::size_t next = pair + 2;
        while (next < input.size() && IsWhite(input[next])) {
            ++next;
        }
        folded += input.substr(pair + 2, next - pair - 2);
        at = next;
    }
    std::string collapsed;
    collapsed.reserve(folded.size());
    for (char c : folded) {
        // Tabs become blanks before the comparison, so that mixed runs of both shrink to one blank
        // too.
        c = c == '\t' ? ' ' : c;
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') {
            collapsed += c;
        }
    }
    return collapsed;
}

// Must be given the raw input, where tabs are still tabs. A text of nothing but blanks and tabs
// has no indent.
std::string_view IndentOf(std::string_view input) {
    const std::size_t end = input.find_first_not_of(" \t");
    return end == std::string_view::npos ? std::string_view{} : input.substr(0, end);
}

// Walks the output from front to back. The position moves only on a match, and Problem has a
// message once Expect or AtEnd has returned false. It holds a view, so the output must outlive it.
class Reader {
public:
    explicit Reader(std::string_view output) : output_(output) {}

    // Consumes `bytes` when the output holds them next; otherwise records what it holds instead.
    bool Expect(std::string_view bytes, std::string_view what) {
        // Near the end substr returns fewer bytes, so an output cut short fails the comparison
        // instead of being read past its end.
        if (output_.substr(at_, bytes.size()) == bytes) {
            at_ += bytes.size();
            return true;
        }
        problem_ = "output byte " + std::to_string(at_) + ": expected " + std::string(what) + " " +
                   EncodeBytes(bytes.substr(0, 80)) + ", found " + EncodeBytes(output_.substr(at_, 80));
        return false;
    }

    bool AtEnd() {
        if (at_ != output_.size()) {
            problem_ = "output has " + std::to_string(output_.size() - at_) + " bytes too many, from byte " +
                       std::to_string(at_) + ": " + EncodeBytes(output_.substr(at_, 80));
        }
        return at_ == output_.size();
    }

    const std::string& Problem() const { return problem_; }

private:
    std::string_view output_;
    std::size_t at_ = 0;
    std::string problem_;
};

}  // namespace

std::string CheckSqlOutput(std::string_view input, std::string_view output) {
    const Tables& tables = KeywordTables();
    const auto isSeparator = [&](char c) { return tables.separator[static_cast<unsigned char>(c)]; };
    const std::string text = Normalise(input);
    const std::string indent(IndentOf(input));
    Reader reader(output);
    std::string upper;
    std::size_t depth = 0;
    for (std::size_t at = 0; at < text.size();) {
        const bool separators = isSeparator(text[at]);
        std::size_t end = at;
        // Extends the token while the bytes are of the same kind as its first one, so each token
        // is either all separators or a single word.
        while (end < text.size() && isSeparator(text[end]) == separators) {
            ++end;
        }
        const std::string_view token = std::string_view(text).substr(at, end - at);
        at = end;
        if (separators) {
            if (!reader.Expect(token, "separators")) {
                return reader.Problem();
            }
            continue;
        }
        upper.assign(token);
        std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
        const std::uint8_t classes = tables.Classify(upper);
        if ((classes & kBreak) != 0) {
            // Indent comes before outdent, so a word in both lists leaves the depth as it was. The
            // depth is unsigned, and the test for depth > 0 keeps it from wrapping below zero.
            depth += (classes & kIndent) != 0 ? 1 : 0;
            depth -= (classes & kOutdent) != 0 && depth > 0 ? 1 : 0;
            const std::string lineBreak =
                std::string(sqlformat::kLineBreak) + indent + std::string(depth, sqlformat::kDepthByte);
            if (!reader.Expect(lineBreak, "a line break before a break keyword")) {
                return reader.Problem();
            }
        }
        // A listed keyword must appear in upper case however it was typed; other words must keep
        // their bytes exactly.
        if (!reader.Expect((classes & kUpper) != 0 ? std::string_view(upper) : token, "the word")) {
            return reader.Problem();
        }
    }
    // Everything expected has matched by now, so only surplus bytes at the end can still be wrong.
    return reader.AtEnd() ? std::string() : reader.Problem();
}

std::uint64_t SqlOutputBound(std::string_view input) {
    const Tables& tables = KeywordTables();
    std::uint64_t breaks = 0;
    std::uint64_t ons = 0;
    std::string upper;
    // Words are taken as split at CR too, since folding a CR LF ends a word at its CR.
    for (std::size_t at = 0; at < input.size();) {
        std::size_t end = at;
        while (end < input.size() && !tables.separator[static_cast<unsigned char>(input[end])] && input[end] != '\r') {
            ++end;
        }
        upper.assign(input.substr(at, end - at));
        std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
        const std::uint8_t classes = tables.Classify(upper);
        breaks += (classes & kBreak) != 0 ? 1 : 0;
        ons += (classes & kIndent) != 0 ? 1 : 0;
        at = end + 1;
    }
    // Normalising and upper-casing never lengthen the text, so the input size covers the copied
    // bytes. Each break is charged with the count of indent keywords as its depth, which the real
    // depth cannot exceed, so the result may be well above the true size.
    return input.size() + breaks * sqlformat::BreakLength(IndentOf(input).size(), ons);
}

}  // namespace tamrix::test
