// The linear-cost check: the shipped plug-ins and the well-behaved probe pass; a probe that copies
// its whole result again for every 4 KB it adds fails, with both rates in the message. A check of
// the check, not a timed test of the plug-ins: their speed is measured by `make bench`.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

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

// A base counts as the plug-in sees it, up to its first NUL. Repeated whole, a base that begins
// with a NUL would time calls on an empty text, which even a probe that gives NULL for every other
// text passes; one with a NUL inside would time calls on its first piece alone, which the
// quadratic probe does in no time.
TEST(LinearCost, ABaseCountsUpToItsFirstNul) {
    using host::check::CheckLinearCostOf;
    struct Case {
        const char* probe;
        std::string_view text;
        const char* name;
        const char* detail;  // how the check's detail begins
    };
    const Case cases[] = {
        {"NoResult", std::string_view("\0select 1;\r\n", 12), "a base that begins with a NUL", "no text gave a result"},
        {"Quadratic", std::string_view("select 1;\r\n\0\xFF", 13), "a base with a NUL inside",
         "a base with a NUL inside repeated to 4 MB took "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        const auto plugin = OpenLibrary(FaultyPlugin(c.probe));
        ASSERT_NE(plugin, nullptr);
        const CheckResult result = CheckLinearCostOf(*plugin, {{c.text, c.name}});
        EXPECT_FALSE(result.passed) << result.detail;
        EXPECT_TRUE(result.detail.starts_with(c.detail)) << result.detail;
    }
}

}  // namespace
}  // namespace tamrix::test
