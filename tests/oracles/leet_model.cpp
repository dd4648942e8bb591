/*
 * Converts a text one byte at a time with a counter that carries on from call to call.
 */
#include "leet_model.h"

#include "leet/look_alikes.h"

namespace tamrix::test {

char LeetModel::ConvertChar(char byte) {
    counter = counter == 0 ? clock : counter + 7;
    // Taken as signed, bytes from 0x80 up are negative and fall outside the table's range.
    const int v = static_cast<signed char>(byte);
    if (v >= 34 && v <= 126) {
        const std::string_view entry = leet::LookAlikes[static_cast<std::size_t>(v - 34)];
        if (!entry.empty()) {
            return entry[counter % static_cast<std::uint32_t>(entry.size())];
        }
    }
    return byte;
}

std::string LeetModel::ConvertText(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += ConvertChar(c);
    }
    ConvertChar('\0');
    return out;
}

}  // namespace tamrix::test
