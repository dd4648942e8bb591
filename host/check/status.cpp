/*
 * Translates between outcomes and their report names through one table searched in either
 * direction, so the two functions cannot disagree.
 */
#include "status.h"

#include <array>
#include <utility>

namespace tamrix::host::check {
namespace {

constexpr std::array<std::pair<Status, std::string_view>, 6> kNames{{
    {Status::Pass, "pass"},
    {Status::Fail, "fail"},
    {Status::Crash, "crash"},
    {Status::Timeout, "timeout"},
    {Status::Skip, "skip"},
    {Status::Warn, "warn"},
}};

}  // namespace

std::string_view StatusName(Status status) {
    for (const auto& [known, name] : kNames) {
        if (known == status) {
            return name;
        }
    }
    // Reached only by a value with no row in the table; it reads as a failure, never as a pass.
    return "fail";
}

std::optional<Status> StatusFromName(std::string_view name) {
    for (const auto& [known, text] : kNames) {
        if (text == name) {
            return known;
        }
    }
    return std::nullopt;
}

}  // namespace tamrix::host::check
