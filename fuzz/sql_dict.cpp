// Writes the dictionary that fuzz_sql runs with (libFuzzer's -dict) to the file named by its
// argument: the words and bytes that the SQL formatter treats specially, taken from its own lists,
// so that a keyword or separator added there is fuzzed without more ado.
#include <cstdio>
#include <string>
#include <string_view>

#include "sqlformat/keyword_index.h"
#include "sqlformat/word_lists.h"

namespace {

// A dictionary entry: printable ASCII as it is, any other byte and the quote and backslash as \xNN.
std::string Quoted(std::string_view bytes) {
    std::string entry = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
            constexpr std::string_view kHex = "0123456789abcdef";
            entry += "\\x";
            entry += kHex[byte >> 4];
            entry += kHex[byte & 15];
        } else {
            entry += c;
        }
    }
    return entry + "\"\n";
}

std::string Lower(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return lower;
}

std::string Dictionary() {
    using namespace tamrix::sqlformat;
    std::string dict =
        "# Made by sql_dict from the SQL formatter's lists.\n# Every break keyword, as listed and in lower case:\n";
    detail::ForEachEntry(BreakKeywords, [&](std::string_view word) { dict += Quoted(word) + Quoted(Lower(word)); });
    dict += "# The keywords whose middle bytes a lookup compares too, in lower case:\n";
    detail::ForEachEntry(SqlKeywords, [&](std::string_view word) {
        if (word.size() > 16) {
            dict += Quoted(Lower(word));
        }
    });
    dict += "# Every separator, then line breaks and blanks, and word bytes that look like separators:\n";
    for (const char c : Separators) {
        dict += Quoted(std::string_view(&c, 1));
    }
    for (const std::string_view bytes : {"\r\n", "\r\n\r\n", "\r", "  ", " \t\r\n ", ".", "_"}) {
        dict += Quoted(bytes);
    }
    return dict;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sql_dict FILE\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string dict = Dictionary();
    const bool written = std::fwrite(dict.data(), 1, dict.size(), file) == dict.size();
    return (std::fclose(file) == 0 && written) ? 0 : 1;
}
