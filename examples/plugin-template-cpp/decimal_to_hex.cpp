// A Tamrix plug-in in C++ that writes each run of decimal digits of its text in hexadecimal:
// "640 x 480" becomes "0x280 x 0x1e0". A run too long for 64 bits stays as it is.
//
// The template for a plug-in of your own in C++: keep the three functions and their contract (see
// <tamrix/plugin_contract.h>), put your transformation in place of Convert. Inside, use the
// standard library freely; at the boundary, no exception and no C++ type gets out: every exception
// is caught in the export and becomes a NULL result.
#include <tamrix/plugin_contract.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The text cut into runs of digits and runs of everything else, in order.
std::vector<std::string_view> Runs(std::string_view text) {
    std::vector<std::string_view> runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || IsDigit(text[i]) != IsDigit(text[start])) {
            runs.push_back(text.substr(start, i - start));
            start = i;
        }
    }
    return runs;
}

// "0x" and the run's value in hexadecimal; std::out_of_range for a value beyond 64 bits.
std::string Hex(std::string_view digits) {
    const unsigned long long value = std::stoull(std::string(digits));
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    return "0x" + std::string(buffer, end);
}

std::string Convert(std::string_view text) {
    std::string converted;
    converted.reserve(text.size());
    for (const std::string_view run : Runs(text)) {
        if (!IsDigit(run.front())) {
            converted += run;
            continue;
        }
        try {
            converted += Hex(run);
        } catch (const std::out_of_range&) {
            converted += run;
        }
    }
    return converted;
}

}  // namespace

// The title is constant text that lives as long as the library: a string literal.
extern "C" TAMRIX_EXPORT const char* TAMRIX_CALL GetTitle(void) {
    return TAMRIX_PLUGIN_TITLE;
}

// A new block of exactly length + 1 bytes from this library's heap; null for a null text, and
// whenever the result cannot be made.
extern "C" TAMRIX_EXPORT char* TAMRIX_CALL ProcessBuffer(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    try {
        const std::string result = Convert(text);
        if (result.size() > TAMRIX_LONGEST_RESULT) {
            return nullptr;
        }
        char* block = new char[result.size() + 1];
        std::memcpy(block, result.c_str(), result.size() + 1);
        return block;
    } catch (...) {  // std::bad_alloc when the heap refuses, or anything else: no result
        return nullptr;
    }
}

// Releases a block of ProcessBuffer; null is ignored, as delete[] ignores it.
extern "C" TAMRIX_EXPORT void TAMRIX_CALL FreeBuffer(char* buffer) {
    delete[] buffer;
}
