// What one dynamic check of a plug-in concludes: passed or not, and in words why.
#pragma once

#include <string>
#include <utility>

namespace tamrix::host::check {

struct CheckResult {
    bool passed = true;
    std::string detail;  // on a failure what went wrong; on a pass what was tried
};

inline CheckResult Passed(std::string detail) {
    return CheckResult{true, std::move(detail)};
}

inline CheckResult Failed(std::string detail) {
    return CheckResult{false, std::move(detail)};
}

}  // namespace tamrix::host::check
