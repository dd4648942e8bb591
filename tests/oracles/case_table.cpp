/*
 * Turns the lines of a case file into decoded cases, and bytes back into the same visible notation
 * for messages. ReadCases splits a line at white space and passes the fields after the first
 * through DecodeField, which is why a blank inside a field has to be written as a symbol.
 * DecodeField and EncodeBytes share one symbol table, and what EncodeBytes writes decodes to the
 * bytes it was given.
 */
#include "case_table.h"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/plugin_locator.h"

namespace tamrix::test {
namespace {

struct Symbol {
    std::string_view written;
    std::string_view bytes;
};

// EncodeBytes picks these entries by index, so their order must stay as it is. Decoding does not
// depend on it, since no spelling is a prefix of another.
constexpr std::array<Symbol, 5> kSymbols{{
    {"\xC2\xB7", " "},       // ·
    {"\xE2\x86\x92", "\t"},  // →
    {"\xC2\xB6", "\r\n"},    // ¶
    {"\xE2\x86\x93", "\n"},  // ↓
    {"\xE2\x90\x8D", "\r"},  // ␍
}};
constexpr std::string_view kEmpty = "\xE2\x88\x85";  // ∅

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string DecodeField(std::string_view field) {
    // Only a field that is this symbol alone means the empty text; inside a longer field its bytes
    // are copied as they stand.
    if (field == kEmpty) {
        return {};
    }
    std::string bytes;
    for (std::size_t i = 0; i < field.size();) {
        if (field[i] == '\\') {
            if (i + 1 < field.size() && field[i + 1] == '\\') {
                bytes += '\\';
                i += 2;
                continue;
            }
            // Both digits are required: \x41 gives 4 * 16 + 1 = 65, the letter A, while \x4 at the
            // end of a field throws.
            if (i + 3 < field.size() && field[i + 1] == 'x' && HexDigit(field[i + 2]) >= 0 &&
                HexDigit(field[i + 3]) >= 0) {
                bytes += static_cast<char>(HexDigit(field[i + 2]) * 16 + HexDigit(field[i + 3]));
                i += 4;
                continue;
            }
            throw std::invalid_argument("bad escape in field: " + std::string(field));
        }
        bool matched = false;
        for (const Symbol& symbol : kSymbols) {
            if (field.substr(i, symbol.written.size()) == symbol.written) {
                bytes += symbol.bytes;
                i += symbol.written.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            bytes += field[i++];
        }
    }
    return bytes;
}

std::string EncodeBytes(std::string_view bytes) {
    if (bytes.empty()) {
        return std::string(kEmpty);
    }
    std::string written;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The pair is tested before a lone CR or LF, or it would come out as two symbols. At the
        // last byte substr yields one byte, so nothing is read past the end.
        if (bytes.substr(i, 2) == "\r\n") {
            written += kSymbols[2].written;
            ++i;
        } else if (byte == ' ') {
            written += kSymbols[0].written;
        } else if (byte == '\t') {
            written += kSymbols[1].written;
        } else if (byte == '\n') {
            written += kSymbols[3].written;
        } else if (byte == '\r') {
            written += kSymbols[4].written;
        } else if (byte == '\\') {
            written += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7F) {
            constexpr char kHex[] = "0123456789ABCDEF";
            written += "\\x";
            written += kHex[byte >> 4];
            written += kHex[byte & 15];
        } else {
            written += static_cast<char>(byte);
        }
    }
    return written;
}

std::vector<Case> ReadCases(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string());
    }
    std::vector<Case> cases;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // The file is read in binary mode, so a CR LF line end leaves its CR here.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::istringstream words(text);
        Case entry;
        entry.line = line;
        words >> entry.kind;
        for (std::string field; words >> field;) {
            entry.fields.push_back(DecodeField(field));
        }
        cases.push_back(std::move(entry));
    }
    return cases;
}

std::filesystem::path BesideTests(std::string_view name) {
    return host::ExecutableDirectory() / name;
}

}  // namespace tamrix::test
