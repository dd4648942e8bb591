// C++ exceptions that leave a plug-in's export, described for the report. On Linux such an
// exception comes out into the child, which catches it; on Windows a plug-in's own C++ run-time,
// which knows no frames beyond the DLL, ends the process, and its words are in the child's output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamrix::host::check {

// The child's side, in a catch block: the exception in flight, as "TYPE (WHAT)" or "TYPE".
std::string DescribeCurrentException();

// The parent's side: the exception that the C++ run-time (libstdc++'s terminate handler) names in
// what the child printed, as DescribeCurrentException does; nothing when it names none.
std::optional<std::string> ExceptionInOutput(std::string_view output);

// The report's words for an exception that escaped during `phase` (a call or another phase).
std::string EscapedWords(std::string_view exception, std::string_view phase);

}  // namespace tamrix::host::check
