#include "normalise.h"

namespace tamrix::sql {
namespace {

constexpr bool IsIndentByte(char c) { return c == ' ' || c == '\t'; }

// The bytes that a folded line break passes over before it looks for the next CR LF.
constexpr bool IsFoldWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view IndentOf(std::string_view input) {
    std::size_t end = 0;
    while (end < input.size() && IsIndentByte(input[end])) {
        ++end;
    }
    // A text made only of blanks has no indentation to repeat.
    return end == input.size() ? std::string_view{} : input.substr(0, end);
}

}  // namespace

NormalisedText NormaliseText(std::string_view input) {
    NormalisedText result{std::string(IndentOf(input)), std::string(input.size(), '\0')};
    char* const out = result.Text.data();
    std::size_t length = 0;
    // TABs become blanks, and a blank after a blank is dropped: the collapsed result, written once.
    auto put = [&](char c) {
        if (c == '\t') {
            c = ' ';
        }
        if (c != ' ' || length == 0 || out[length - 1] != ' ') {
            out[length++] = c;
        }
    };
    // After a folded line break the rest of its white-space stretch is copied as it stands, so
    // further CR LF pairs in it (empty lines) survive.
    bool inFoldedStretch = false;
    for (std::size_t i = 0; i < input.size();) {
        const char c = input[i];
        if (inFoldedStretch && IsFoldWhite(c)) {
            put(c);
            ++i;
            continue;
        }
        inFoldedStretch = false;
        if (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n') {
            put(' ');
            i += 2;
            inFoldedStretch = true;
            continue;
        }
        put(c);
        ++i;
    }
    result.Text.resize(length);
    return result;
}

}  // namespace tamrix::sql
