/*
 * Lays a report out as aligned lines for a reader. TextReport goes over the rules twice, first for
 * the width of the longest id and then to write the lines, and closes with a summary that takes
 * its counts from StatusCounts. The lookup of a format by name stands beside them.
 */
#include <array>

#include "host/utf8_path.h"
#include "report.h"

namespace tamrix::host::check {

std::optional<Format> FormatFromName(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, Format>, 3> kFormats{
        {{"text", Format::Text}, {"json", Format::Json}, {"junit", Format::Junit}}};
    for (const auto& [known, format] : kFormats) {
        // The match is exact: "JSON" gives nothing.
        if (known == name) {
            return format;
        }
    }
    return std::nullopt;
}

std::string StatusCounts(const LibraryReport& report) {
    std::string counts;
    // This list sets the order of the summary, whatever the order of the rules; a status left out
    // of it would not be counted.
    for (const Status status :
         {Status::Pass, Status::Fail, Status::Crash, Status::Timeout, Status::Warn, Status::Skip}) {
        std::size_t count = 0;
        for (const RuleResult& result : report.rules) {
            count += result.status == status ? 1 : 0;
        }
        if (count > 0) {
            counts += (counts.empty() ? "" : ", ") + std::string(StatusName(status)) + " " + std::to_string(count);
        }
    }
    return counts;
}

std::string TextReport(const LibraryReport& report) {
    std::size_t width = 0;
    for (const RuleResult& result : report.rules) {
        width = std::max(width, result.rule->id.size());
    }
    std::string text = "checking " + Utf8Name(report.library) + " (seed " + std::to_string(report.seed) + ")\n";
    for (const RuleResult& result : report.rules) {
        const std::string status(StatusName(result.status));
        const std::string id(result.rule->id);
        // The status column is 9 wide, and a longer status name would make the unsigned
        // subtraction wrap. The id column cannot wrap, as width is the longest id: with width 12,
        // an id of 10 characters gets 4 spaces.
        text.append(status).append(9 - status.size(), ' ').append(id).append(width + 2 - id.size(), ' ');
        text.append(result.rule->title);
        if (!result.detail.empty()) {
            text.append(": ").append(result.detail);
        }
        text.append("\n");
    }
    text += Utf8Name(report.library.filename()) +
            (report.Keeps() ? ": keeps the contract (" : ": breaks the contract (") + StatusCounts(report) + ")\n";
    return text;
}

}  // namespace tamrix::host::check
