// Fuzzed texts: the same seed gives the same texts; the shipped plug-ins survive a second of them;
// a probe that crashes on a rare pair of bytes is found, and the text in flight, written before
// each call, replays the crash; one that writes into such a text fails with the text saved.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/check/check_texts.h"
#include "host/check/child.h"
#include "host/check/fuzzed_texts.h"
#include "probe_plugins.h"

namespace tamrix::test {
namespace {

using host::check::CheckFuzzedTexts;
using host::check::CheckResult;
using host::check::FuzzSettings;

TEST(FuzzedTexts, ASeedReplaysItsTexts) {
    for (std::uint64_t index = 0; index < 50; ++index) {
        // Each text is asked for by seed and index alone, so the two calls agree only if no state
        // carries over from one call to the next.
        EXPECT_EQ(host::check::FuzzedText(7, index), host::check::FuzzedText(7, index));
    }
    // The loop above would also pass if the seed were ignored; this comparison would not.
    EXPECT_NE(host::check::FuzzedText(7, 0) + host::check::FuzzedText(7, 1),
              host::check::FuzzedText(8, 0) + host::check::FuzzedText(8, 1));
}

TEST(FuzzedTexts, OnlyTheSeedTextsUnlessFuzzingIsAskedFor) {
    const auto plugin = OpenLibrary(ShippedPluginFile("SQL"));
    ASSERT_NE(plugin, nullptr);
    const CheckResult result = CheckFuzzedTexts(*plugin, FuzzSettings{0, 42, {}, {}, {}});
    EXPECT_TRUE(result.passed);
    // The count comes from SeedTexts() itself, so adding a seed text does not break the expected
    // wording.
    EXPECT_EQ(result.detail, "the " + std::to_string(host::check::SeedTexts().size()) +
                                 " seed texts, and no fuzzing asked for (seed 42)");
}

TEST(FuzzedTexts, ShippedPluginsSurviveASecondOfThem) {
    for (const ShippedPlugin& shipped : kShippedPlugins) {
        const auto plugin = OpenLibrary(ShippedPluginFile(shipped.name));
        ASSERT_NE(plugin, nullptr);
        // The time is given to each plug-in separately, so the test grows by about a second with
        // every entry in kShippedPlugins.
        const CheckResult result = CheckFuzzedTexts(*plugin, FuzzSettings{1, 42, {}, {}, {}});
        EXPECT_TRUE(result.passed) << result.detail;
        EXPECT_TRUE(result.detail.starts_with("seed 42: ")) << result.detail;
    }
}

TEST(FuzzedTextsDeathTest, FindARareCrashAndKeepItsText) {
    // In this style the child process runs the test again from its top, so it works out inFlight
    // for itself; parent and child must arrive at the same path, or the parent finds no text
    // below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto plugin = OpenLibrary(FaultyPlugin("CrashOnRareBytes"));
    ASSERT_NE(plugin, nullptr);
    const std::filesystem::path inFlight = OwnTempPath("tamrix-fuzz-in-flight");
    std::filesystem::remove(inFlight);
    const auto keep = [&](const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the text has left the
        // process's buffers before the plug-in can crash. Truncating leaves only the latest text.
        std::ofstream(inFlight, std::ios::binary | std::ios::trunc) << text;
    };
    // The empty pattern accepts any error output. If the 20 seconds pass without a crash, the
    // statement returns and the test fails.
    EXPECT_DEATH(
        {
            host::check::EndQuietlyOnCrash();
            CheckFuzzedTexts(*plugin, FuzzSettings{20, 42, {}, keep, {}});
        },
        "");
    std::stringstream kept;
    // A missing or empty file leaves `kept` empty, and the search for the pair then fails.
    kept << std::ifstream(inFlight, std::ios::binary).rdbuf();
    EXPECT_NE(kept.str().find("\xFF\xFF"), std::string::npos);
    std::filesystem::remove(inFlight);
}

TEST(FuzzedTexts, AWriteIntoTheTextFailsWithTheTextSaved) {
    const auto plugin = OpenLibrary(FaultyPlugin("WriteOnRareBytes"));
    ASSERT_NE(plugin, nullptr);
    const std::filesystem::path folder = OwnTempPath("tamrix-fuzz-saved");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const CheckResult result = CheckFuzzedTexts(*plugin, FuzzSettings{20, 42, folder, {}, {}});
    EXPECT_FALSE(result.passed);
    EXPECT_TRUE(result.detail.starts_with("seed 42, text ")) << result.detail;
    // Everything after this wording is taken as the saved file's path, so the path must stay last
    // in the detail.
    const std::string_view kSaved = ": ProcessBuffer wrote into the text; the text is kept in ";
    const std::size_t at = result.detail.find(kSaved);
    ASSERT_NE(at, std::string::npos) << result.detail;
    std::stringstream saved;
    saved << std::ifstream(result.detail.substr(at + kSaved.size()), std::ios::binary).rdbuf();
    EXPECT_NE(saved.str().find("\xFF\xFF"), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tamrix::test
