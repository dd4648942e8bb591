// The parent's side of `tamrix --check` (see child_protocol.h): one job in a child process under
// a time limit, and its verdict as the parent reads it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "child_protocol.h"
#include "status.h"

namespace tamrix::host::check {

struct JobOutcome {
    Status status = Status::Fail;
    std::string detail;  // why, when it did not pass; the kept text's path when there is one
    std::optional<std::string> title;
    std::optional<Status> verdict;  // the child's own, whether or not its end agreed with it
    bool loaded = false;            // its first verdict, the one on the load, was pass
    double seconds = 0;
};

// Runs `job` on the absolute path `library` in a child, at most `limit`. A child's verdict counts
// only when its exit status agrees with it; every other end is a failure named for what happened
// and when. A text in flight at a failure is kept in a file that the detail names.
JobOutcome RunJob(std::string_view job, const std::filesystem::path& library, const Settings& settings,
                  std::chrono::milliseconds limit);

}  // namespace tamrix::host::check
