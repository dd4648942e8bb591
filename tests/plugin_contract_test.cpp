// What every Tamrix plug-in promises its host, checked through the library's exports.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "contract/sanitizers.h"
#include "loaded_plugin.h"

namespace tamrix::test {
namespace {

// Runs one set of tests against each plug-in listed in kPlugins. SetUp fetches the library by
// name, and each test then drives it through Title, Process and Free. A result is either held in a
// PluginResult or passed to Free by hand where the order of release is what is tested. Text that
// must survive a later call is first copied into a std::string, so a change made in place shows
// up.
struct PluginUnderTest {
    std::string_view name;
    std::string_view titleStart;
};

constexpr std::array kPlugins{
    PluginUnderTest{"SQL", "Marlune plugin."},
    PluginUnderTest{"Vornish", "Vornish plugin."},
};

class PluginContract : public testing::TestWithParam<PluginUnderTest> {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests use plugin_
    // without a check of their own.
    void SetUp() override {
        plugin_ = LoadedPlugin(GetParam().name);
        ASSERT_NE(plugin_, nullptr);
    }
    const host::PluginLibrary* plugin_ = nullptr;
};

TEST_P(PluginContract, TitleIsOneConstantText) {
    const char* title = plugin_->Title();
    ASSERT_NE(title, nullptr);
    const std::string first = title;
    // rfind from position 0 can match only at the start, so 0 means the title begins with
    // titleStart.
    EXPECT_EQ(first.rfind(GetParam().titleStart, 0), 0u) << first;
    // "Marlune plugin." has 15 characters, so the title needs at least 17: the opening words, one
    // more character and some text after it.
    EXPECT_GT(first.size(), GetParam().titleStart.size() + 1) << "a description follows the opening words";

    host::PluginResult result(*plugin_, plugin_->Process(" select a from b"));
    // Both sides are const char*, so this compares addresses; the next line compares the
    // characters.
    EXPECT_EQ(plugin_->Title(), title) << "the same pointer on every call";
    EXPECT_EQ(std::string(plugin_->Title()), first);
}

TEST_P(PluginContract, NullTextGivesNullResult) {
    EXPECT_EQ(plugin_->Process(nullptr), nullptr);
}

// An empty input still gives a block that has to be freed, unlike a null one.
TEST_P(PluginContract, EmptyTextGivesOnlyNul) {
    char* result = plugin_->Process("");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result[0], '\0');
    plugin_->Free(result);
}

// FreeBuffer(NULL) does nothing: a result held meanwhile stays as it was, and the next call works.
TEST_P(PluginContract, FreeBufferIgnoresNull) {
    const std::string text = " select a from t where x = 1";
    host::PluginResult held(*plugin_, plugin_->Process(text.c_str()));
    ASSERT_TRUE(held);
    const std::string before = held.get();
    plugin_->Free(nullptr);
    EXPECT_EQ(held.get(), before);
    host::PluginResult next(*plugin_, plugin_->Process(text.c_str()));
    ASSERT_TRUE(next);
    // Only the lengths are compared, because a plug-in may give different bytes for the same text.
    EXPECT_EQ(std::strlen(next.get()), before.size()) << "the same text gives an output of the same length";
}

TEST_P(PluginContract, InputIsOnlyRead) {
    const std::string original = " select a, b from t where x = 'on'\r\n";
    std::vector<char> input(original.begin(), original.end());
    input.push_back('\0');
    host::PluginResult result(*plugin_, plugin_->Process(input.data()));
    ASSERT_TRUE(result);
    EXPECT_EQ(std::string(input.data()), original);
}

TEST_P(PluginContract, ResultsOutliveLaterCallsAndReleaseInAnyOrder) {
    char* first = plugin_->Process(" select a from t inner join u on t.k = u.k");
    ASSERT_NE(first, nullptr);
    const std::string kept = first;

    char* second = plugin_->Process(" delete from log where day < 3");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first, kept);
    plugin_->Free(second);
    EXPECT_EQ(first, kept);
    plugin_->Free(first);
}

TEST_P(PluginContract, ManyResultsOutstandingAtOnce) {
    std::vector<char*> results;
    std::vector<std::string> copies;
    for (int i = 0; i < 200; ++i) {
        // The table name grows by one x each round, so the results held together differ in length
        // as well as content.
        const std::string text = " select c" + std::to_string(i) + " from t" + std::string(i, 'x');
        results.push_back(plugin_->Process(text.c_str()));
        ASSERT_NE(results.back(), nullptr);
        copies.emplace_back(results.back());
    }
    // Release odd ones first, then the even ones from the back.
    for (std::size_t i = 1; i < results.size(); i += 2) {
        plugin_->Free(results[i]);
    }
    // The test comes before the decrement, so i runs from 199 down to 0 and the unsigned index
    // never wraps inside the body.
    for (std::size_t i = results.size(); i-- > 0;) {
        if (i % 2 == 0) {
            EXPECT_EQ(results[i], copies[i]);
            plugin_->Free(results[i]);
        }
    }
}

#if defined(__linux__) && !defined(TAMRIX_ADDRESS_SANITIZER) && !defined(TAMRIX_THREAD_SANITIZER)
// Large results start on a 2 MB boundary, where the large-page advice can cover them whole. (Not
// under the sanitizers, whose realloc moves every block it resizes.)
TEST_P(PluginContract, LargeResultStartsOnALargePage) {
    // 5 << 20 is 5242880 bytes, more than two whole 2 MB pages.
    const std::string text(std::size_t{5} << 20, 'x');
    host::PluginResult result(*plugin_, plugin_->Process(text.c_str()));
    ASSERT_TRUE(result);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result.get()) % (std::uintptr_t{2} << 20), 0u);
}
#endif

INSTANTIATE_TEST_SUITE_P(AllPlugins, PluginContract, testing::ValuesIn(kPlugins),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamrix::test
