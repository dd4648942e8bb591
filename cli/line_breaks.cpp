/*
 * Both conversions jump from one break byte to the next with memchr, copy the run before it whole
 * and drop what is consumed from the view's front.
 */
#include "line_breaks.h"

#include <cstring>

namespace tamrix::cli {

std::string WithCrLfLineBreaks(std::string_view text) {
    std::string converted;
    // Room for one added CR per 16 bytes; a text of shorter lines makes the string grow.
    converted.reserve(text.size() + text.size() / 16);
    char before = '\0';
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        const std::size_t kept = lf == nullptr ? text.size() : static_cast<const char*>(lf) - text.data();
        converted.append(text.data(), kept);
        if (kept > 0) {
            before = text[kept - 1];
        }
        text.remove_prefix(kept);
        if (text.empty()) {
            break;
        }
        // At an LF: a CR goes before it unless one is there already.
        if (before != '\r') {
            converted += '\r';
        }
        converted += '\n';
        // Without this, CR LF LF would leave the old CR in `before`, and the second LF would go
        // out bare.
        before = '\n';
        text.remove_prefix(1);
    }
    return converted;
}

std::string WithUnixLineBreaks(std::string_view text) {
    std::string converted;
    converted.reserve(text.size());
    while (!text.empty()) {
        const void* cr = std::memchr(text.data(), '\r', text.size());
        const std::size_t kept = cr == nullptr ? text.size() : static_cast<const char*>(cr) - text.data();
        converted.append(text.data(), kept);
        text.remove_prefix(kept);
        if (text.empty()) {
            break;
        }
        // At a CR: it goes only when an LF follows.
        if (text.size() < 2 || text[1] != '\n') {
            converted += '\r';
        }
        // Only the CR is consumed; a following LF goes out with the next run, so CR CR LF gives CR
        // LF.
        text.remove_prefix(1);
    }
    return converted;
}

}  // namespace tamrix::cli
