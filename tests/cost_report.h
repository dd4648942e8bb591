// What the linear-cost check says of a plug-in whose cost grows faster than its text. Which of the
// check's texts crosses the line first depends on what else the machine is doing (on two busy cores
// a fuzz seed was seen to trip before the sample text), so a test holds the report to its shape and
// to figures that agree with the verdict, never to the text named.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tamrix::test {

// Reads `words` at the start of `rest` and moves past them.
inline bool Take(std::string_view& rest, std::string_view words) {
    if (!rest.starts_with(words)) {
        return false;
    }
    rest.remove_prefix(words.size());
    return true;
}

// Reads a rate as the check prints it, "%.3g ns a byte" ("63.3", "0.225", "1.2e+03"), and moves
// past it.
inline std::optional<double> TakeRate(std::string_view& rest) {
    if (rest.empty() || std::isdigit(static_cast<unsigned char>(rest.front())) == 0) {
        return std::nullopt;
    }
    const std::string figure(rest.substr(0, rest.find(' ')));
    char* end = nullptr;
    const double rate = std::strtod(figure.c_str(), &end);
    rest.remove_prefix(figure.size());
    if (end != figure.c_str() + figure.size() || !Take(rest, " ns a byte")) {
        return std::nullopt;
    }
    return rate;
}

// Reads the name of one of the check's own texts: the sample text or a fuzz seed, numbered from 1.
inline bool TakeTextName(std::string_view& rest) {
    if (Take(rest, "the sample text")) {
        return true;
    }
    if (!Take(rest, "fuzz seed ") || rest.empty() || rest.front() < '1' || rest.front() > '9') {
        return false;
    }
    while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front())) != 0) {
        rest.remove_prefix(1);
    }
    return true;
}

// `detail` names one of the check's own texts, says both rates and the copy's in ns a byte, and
// the 4 MB rate it gives is over 4 times the larger of the other two, as its verdict says.
inline testing::AssertionResult ReportsCostOver(const std::string& detail) {
    std::string_view rest = detail;
    std::optional<double> large, small, copy;
    const bool shaped = TakeTextName(rest) && Take(rest, " repeated to 4 MB took ") && (large = TakeRate(rest)) &&
                        Take(rest, ", to 256 KB ") && (small = TakeRate(rest)) &&
                        Take(rest, " (a copy of the 4 MB text ") && (copy = TakeRate(rest)) &&
                        Take(rest, "): more than 4 times the cost a byte") && rest.empty();
    if (!shaped) {
        return testing::AssertionFailure() << "not a report of a cost over the limit: " << detail;
    }
    // Each figure is rounded to three digits, so one just over the bar may print a hair under it.
    if (*large * 1.01 <= 4 * std::max(*small, *copy)) {
        return testing::AssertionFailure() << "the 4 MB rate is within the limit its verdict broke: " << detail;
    }
    return testing::AssertionSuccess();
}

}  // namespace tamrix::test
