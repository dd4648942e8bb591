/*
 * Runs the describe job on one library in a child and turns the outcome into a title or a reason.
 */
#include "describe_plugin.h"

#include <system_error>

#include "rule.h"
#include "rule_runner.h"

namespace tamrix::host::check {

PluginDescription DescribePlugin(const std::filesystem::path& library, const Settings& settings) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(library, ignored);
    // This job has no rule to take a limit from, so the rules' default applies unless the settings
    // name one.
    const JobOutcome outcome =
        RunJob(kDescribeJob, absolute, settings, settings.timeout.value_or(RuleDefaults{}.timeout));
    if (outcome.status == Status::Pass && outcome.title) {
        return {true, *outcome.title, {}};
    }
    return {false, {}, outcome.detail};
}

}  // namespace tamrix::host::check
