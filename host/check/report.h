// The reports of `tamrix --check`: lines for people, JSON and JUnit XML for CI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_library.h"

namespace tamrix::host::check {

enum class Format { Text, Json, Junit };

// "text", "json" or "junit".
std::optional<Format> FormatFromName(std::string_view name);

// One line a rule, "STATUS  ID  TITLE[: DETAIL]", and a summary line: report_text.cpp.
std::string TextReport(const LibraryReport& report);

// {"library": PATH, "rules": [{"id", "title", "status", "seconds", "detail"}, ...]} for one
// library, an array of such objects for several: report_json.cpp.
std::string JsonReport(const std::vector<LibraryReport>& reports);

// <testsuites> with a <testsuite> a library and a <testcase> a rule: report_junit.cpp.
std::string JunitReport(const std::vector<LibraryReport>& reports);

// "pass 9, skip 2", the counts of the statuses that occur, in a fixed order.
std::string StatusCounts(const LibraryReport& report);

}  // namespace tamrix::host::check
