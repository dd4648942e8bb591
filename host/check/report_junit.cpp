/*
 * Builds the JUnit XML by joining strings: a suite a library, and in it a test case a rule whose
 * content depends on the status. Text from outside goes through two stages, first to characters
 * XML allows and then to entities for markup. The totals in a suite's opening tag are counted
 * before its cases are written, and must group the statuses as Outcome does.
 */
#include <cstdio>

#include "host/utf8_path.h"
#include "report.h"
#include "report_bytes.h"

namespace tamrix::host::check {
namespace {

// U+FFFE and U+FFFF are UTF-8 but no XML characters: they go as the bytes they are made of.
struct NonCharacter {
    std::string_view bytes;
    std::string_view escaped;
};
// Utf8OrEscaped lets both through as well-formed three-byte sequences, so they need this second
// step.
constexpr NonCharacter kNonCharacters[] = {{"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"}, {"\xEF\xBF\xBF", "\\xEF\\xBF\\xBF"}};

std::string XmlCharacters(std::string_view bytes) {
    std::string text = Utf8OrEscaped(bytes);
    for (const NonCharacter& never : kNonCharacters) {
        // The search resumes where the replacement begins; it ends because the escaped form is
        // plain ASCII and cannot match again.
        for (std::size_t at = text.find(never.bytes); at != std::string::npos; at = text.find(never.bytes, at)) {
            text.replace(at, never.bytes.size(), never.escaped);
        }
    }
    return text;
}

// Serves attribute values and element text alike, hence the quote among the entities. Each
// character is looked at once, so the ampersand of an entity just written is not escaped again.
std::string Escaped(std::string_view bytes) {
    std::string xml;
    for (const char c : XmlCharacters(bytes)) {
        switch (c) {
            case '&':
                xml += "&amp;";
                break;
            case '<':
                xml += "&lt;";
                break;
            case '>':
                xml += "&gt;";
                break;
            case '"':
                xml += "&quot;";
                break;
            // The cast keeps the bytes of multi-byte characters, negative where char is signed,
            // from being blanked.
            default:
                // XML 1.0 has no form for most control characters.
                xml += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' ? ' ' : c;
        }
    }
    return xml;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// A failure is the plug-in's breach; a crash or a timeout is an error, as test runners name them.
std::string Outcome(const RuleResult& result) {
    const std::string message = Escaped(result.detail);
    switch (result.status) {
        case Status::Fail:
            return "<failure message=\"" + message + "\" type=\"fail\"/>";
        case Status::Crash:
        case Status::Timeout:
            // The type keeps a crash and a timeout apart, which the suite's error count adds
            // together.
            return "<error message=\"" + message + "\" type=\"" + std::string(StatusName(result.status)) + "\"/>";
        case Status::Skip:
            return "<skipped message=\"" + message + "\"/>";
        // A warning is only output text, so the case still counts as passed and enters none of the
        // suite's failure, error or skip totals.
        case Status::Warn:
            return "<system-out>warning: " + message + "</system-out>";
        // A pass leaves the test case empty, which is how JUnit shows success.
        case Status::Pass:
            break;
    }
    return "";
}

// With one failure, one crash, one timeout and two skips among 11 rules, the tag says tests 11,
// failures 1, errors 2, skipped 2. The time is the sum of the rules' own seconds.
std::string Suite(const LibraryReport& report) {
    std::size_t failures = 0, errors = 0, skipped = 0;
    double seconds = 0;
    for (const RuleResult& result : report.rules) {
        failures += result.status == Status::Fail ? 1 : 0;
        errors += result.status == Status::Crash || result.status == Status::Timeout ? 1 : 0;
        skipped += result.status == Status::Skip ? 1 : 0;
        seconds += result.seconds;
    }
    // The file name alone labels the suite and its cases; libraries of the same name in different
    // folders are told apart by the full path in the "library" property.
    const std::string name = Escaped(Utf8Name(report.library.filename()));
    std::string xml = "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(report.rules.size()) +
                      "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                      "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + Seconds(seconds) + "\">\n";
    xml += "    <properties><property name=\"library\" value=\"" + Escaped(Utf8Name(report.library)) +
           "\"/><property name=\"seed\" value=\"" + std::to_string(report.seed) + "\"/></properties>\n";
    for (const RuleResult& result : report.rules) {
        xml += "    <testcase classname=\"" + name + "\" name=\"" + Escaped(result.rule->id) + "\" time=\"" +
               Seconds(result.seconds) + "\">" + Outcome(result) + "</testcase>\n";
    }
    return xml + "  </testsuite>\n";
}

}  // namespace

// The root element is written even for no reports, so the result is a complete document.
std::string JunitReport(const std::vector<LibraryReport>& reports) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"tamrix --check\">\n";
    for (const LibraryReport& report : reports) {
        xml += Suite(report);
    }
    return xml + "</testsuites>\n";
}

}  // namespace tamrix::host::check
