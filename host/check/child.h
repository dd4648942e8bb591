// The child's side of `tamrix --check` (see child_protocol.h): one rule, or the title for --list
// and --title, run on one library in this process.
#pragma once

#include <filesystem>
#include <string_view>

#include "child_protocol.h"

namespace tamrix::host::check {

// Runs `job` (a rule id or kDescribeJob) on `library`, writing the report and texts in flight into
// `dir`. Returns the exit status the protocol gives the verdict, or 2 when there is no such job or
// no report can be written.
int RunChild(std::string_view job, const std::filesystem::path& library, const std::filesystem::path& dir,
             const Settings& settings);

}  // namespace tamrix::host::check
