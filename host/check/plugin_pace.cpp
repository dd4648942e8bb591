/*
 * Turns a measured pace into the number of bytes that fit a time span, and into the message for a
 * rule whose texts do not fit.
 */
#include "plugin_pace.h"

#include <cstdio>
#include <limits>

namespace tamrix::host::check {
namespace {

// Decimal units with three significant digits: 9800 gives "9.8 KB", and 500 gives "0.5 KB".
std::string Bytes(double bytes) {
    char text[32];
    if (bytes >= 1e6) {
        std::snprintf(text, sizeof text, "%.3g MB", bytes / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.3g KB", bytes / 1e3);
    }
    return text;
}

}  // namespace

double AffordableBytes(const std::optional<double>& pace, std::chrono::duration<double> seconds) {
    return pace ? *pace * seconds.count() : std::numeric_limits<double>::infinity();
}

// `pace` must be above 0, as it divides: 3.1e6 bytes at 9800 a second print as "316 s".
std::string TooSlow(double pace, double bytes, std::chrono::milliseconds limit) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.0f s, and its limit is %.0f s", bytes / pace,
                  static_cast<double>(limit.count()) / 1000.0);
    return "ProcessBuffer works at " + Bytes(pace) + "/s on the sample text: the rule's texts, " + Bytes(bytes) +
           " at the least, would take " + seconds + " (--timeout sets it)";
}

}  // namespace tamrix::host::check
