/*
 * Builds the JSON report by joining strings: one object a library, with its rules in the order
 * they are held. Each string value passes through Quoted, while the seed and the seconds are
 * written as bare numbers.
 */
#include <cstdio>

#include "host/utf8_path.h"
#include "report.h"
#include "report_bytes.h"

namespace tamrix::host::check {
namespace {

// The bytes are made UTF-8 first and escaped for JSON second, so the backslash of an escaped byte
// is doubled: the byte FF is written as \\xFF and a parser reads back \xFF.
std::string Quoted(std::string_view bytes) {
    std::string json = "\"";
    for (const char c : Utf8OrEscaped(bytes)) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string LibraryObject(const LibraryReport& report) {
    std::string json = "{\"library\": " + Quoted(Utf8Name(report.library)) +
                       ", \"seed\": " + std::to_string(report.seed) + ", \"rules\": [";
    for (std::size_t i = 0; i < report.rules.size(); ++i) {
        const RuleResult& result = report.rules[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
        // The separator goes before each rule but the first, so no comma trails; a report without
        // rules still closes as a valid empty array.
        json += std::string(i == 0 ? "\n" : ",\n") + "  {\"id\": " + Quoted(result.rule->id) +
                ", \"title\": " + Quoted(result.rule->title) + ", \"status\": " + Quoted(StatusName(result.status)) +
                ", \"seconds\": " + seconds + ", \"detail\": " + Quoted(result.detail) + "}";
    }
    return json + "\n]}";
}

}  // namespace

// Only exactly one report gives a bare object; an empty vector gives an empty array.
std::string JsonReport(const std::vector<LibraryReport>& reports) {
    if (reports.size() == 1) {
        return LibraryObject(reports.front()) + "\n";
    }
    std::string json = "[";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        json += (i == 0 ? "" : ",\n") + LibraryObject(reports[i]);
    }
    return json + "]\n";
}

}  // namespace tamrix::host::check
