// The outcome of one rule of `tamrix --check`, as reports name it.
#pragma once

#include <optional>
#include <string_view>

namespace tamrix::host::check {

enum class Status { Pass, Fail, Crash, Timeout, Skip, Warn };

// "pass", "fail", "crash", "timeout", "skip", "warn".
std::string_view StatusName(Status status);
std::optional<Status> StatusFromName(std::string_view name);

// Whether the library still keeps the contract with this outcome: pass, skip and warn do.
constexpr bool Keeps(Status status) {
    return status == Status::Pass || status == Status::Skip || status == Status::Warn;
}

}  // namespace tamrix::host::check
