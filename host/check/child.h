// The child's side of `tamrix --check` (see child_protocol.h): one rule, or the title for --list
// and --title, run on one library in this process.
#pragma once

#include <filesystem>
#include <string_view>

#include "child_protocol.h"

namespace tamrix::host::check {

// Runs `job` (a rule id or kDescribeJob) on `library`, writing the report and texts in flight into
// `dir`, for the process `parent` (0 when not known). Returns the exit status the protocol gives the
// verdict, or 2 when there is no such job or no report can be written.
int RunChild(std::string_view job, const std::filesystem::path& library, const std::filesystem::path& dir,
             const Settings& settings, long long parent);

// From here on a crash ends this process with the crash's own code, silently: no core file, no
// error dialog, no debugger. The child calls it before the rule; tests call it in death tests.
void EndQuietlyOnCrash();

}  // namespace tamrix::host::check
