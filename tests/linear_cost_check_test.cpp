// The linear-cost check: the shipped plug-ins and the well-behaved probe pass; a probe that copies
// its whole result again for every 4 KB it adds fails, with both rates in the message. A check of
// the check, not a timed test of the plug-ins: their speed is measured by `make bench`.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/check/linear_cost.h"
#include "probe_plugins.h"

namespace tamrix::test {
namespace {

using host::check::CheckLinearCost;
using host::check::CheckResult;

TEST(LinearCost, ShippedPluginsAndTheWellBehavedProbePass) {
    for (const auto& file : {ShippedPluginFile("SQL"), ShippedPluginFile("Vornish"), FaultyPlugin("Good")}) {
        SCOPED_TRACE(file.filename().string());
        const auto plugin = OpenLibrary(file);
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckLinearCost(*plugin);
        EXPECT_TRUE(result.passed) << result.detail;
    }
}

TEST(LinearCost, AQuadraticPluginFails) {
    const auto plugin = OpenLibrary(FaultyPlugin("Quadratic"));
    ASSERT_NE(plugin, nullptr);
    const CheckResult result = CheckLinearCost(*plugin);
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(result.detail.starts_with("the sample text repeated to 4 MB took ")) << result.detail;
    EXPECT_NE(result.detail.find(" ns a byte, to 256 KB "), std::string::npos) << result.detail;
}

}  // namespace
}  // namespace tamrix::test
