// A plain model of the leet conversion: one byte at a time, the counter stepped and then divided,
// exactly as the rules read. The tests compare the plug-in's table-driven runs with it.
#pragma once

#include <cstdint>
#include <string>

namespace tamrix::test {

struct LeetModel {
    std::uint32_t counter = 0;
    std::uint32_t clock = 0;  // what the clock reads whenever the counter is seeded

    char ConvertChar(char byte);
    // The text and its terminating NUL, as the plug-in converts them; returns the text's bytes.
    std::string ConvertText(const std::string& text);
};

}  // namespace tamrix::test
