/*
 * Formats in two passes: ModelNormalise folds line breaks and blanks, then ModelFormat walks the
 * result word by word, copying separators as they stand. The indent is taken from the raw text
 * first, because its tabs would be lost once they turn into blanks.
 */
#include "sql_model.h"

#include <string_view>

#include "sqlformat/line_break.h"
#include "sqlformat/word_lists.h"

namespace tamrix::test {
namespace {

// The blanks around the word let only whole entries match: "or" is sought as " OR ", which does
// not occur inside " ORDER ". The list must therefore begin and end with a blank.
bool InList(std::string_view list, const std::string& word) {
    std::string upper = " ";
    for (char c : word) {
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    upper += ' ';
    return list.find(upper) != std::string_view::npos;
}

const std::string kSeparators(sqlformat::Separators);

}  // namespace

ModelNormalised ModelNormalise(std::string text) {
    ModelNormalised result;
    const std::size_t firstWord = text.find_first_not_of(" \t");
    if (firstWord != std::string::npos) {
        result.indent = text.substr(0, firstWord);
    }
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;) {
        text[at] = ' ';
        text.erase(at + 1, 1);
        // The search resumes after the whole run of white space, so only its first CR LF is
        // folded: "a\r\n\r\nb" becomes "a \r\nb".
        const std::size_t next = text.find_first_not_of("\r\n\t ", at + 1);
        if (next == std::string::npos) {
            break;
        }
        at = text.find("\r\n", next);
    }
    for (char& c : text) {
        if (c == '\t') {
            c = ' ';
        }
    }
    for (std::size_t at = text.find("  "); at != std::string::npos; at = text.find("  ")) {
        text.erase(at, 1);
    }
    result.text = text;
    return result;
}

std::string ModelFormat(const std::string& text, const std::string& indent) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    long depth = 0;
    std::size_t at = 0;
    bool first = true;
    for (;;) {
        // After the first round, at stands on the separator that ended the last word, so the
        // search may start one further on. The first round starts at 0, since the text may open
        // with a word.
        const std::size_t start = text.find_first_not_of(kSeparators, first ? 0 : at + 1);
        first = false;
        if (start == std::string::npos) {
            out += text.substr(at);
            return out;
        }
        out += text.substr(at, start - at);
        const std::size_t end = text.find_first_of(kSeparators, start + 1);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (InList(sqlformat::BreakKeywords, word)) {
            out += sqlformat::kLineBreak;
            if (InList(sqlformat::IndentKeywords, word)) {
                ++depth;
            }
            // The depth is changed before it is written, so an outdent keyword already stands at
            // the shallower depth. At depth 0 the decrement gives -1, which is set back to 0.
            if (InList(sqlformat::OutdentKeywords, word) && --depth < 0) {
                depth = 0;
            }
            out += indent;
            out += std::string(static_cast<std::size_t>(depth), sqlformat::kDepthByte);
        }
        if (InList(sqlformat::SqlKeywords, word)) {
            for (char& c : word) {
                c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            }
        }
        out += word;
        if (end == std::string::npos) {
            return out;
        }
        at = end;
    }
}

std::string ModelProcess(const std::string& input) {
    const ModelNormalised normalised = ModelNormalise(input);
    return ModelFormat(normalised.text, normalised.indent);
}

}  // namespace tamrix::test
