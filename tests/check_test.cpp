// tamrix --check and --list against libraries that each break the contract in one way, and against
// the shipped plug-ins, which keep it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamrix_run.h"

namespace tamrix::test {
namespace {

constexpr std::size_t kContractRules = 10;

struct BrokenRule {
    std::string_view fault;
    std::vector<std::string_view> failing;  // the start of each rule that must fail, in order
    std::string_view reason;                // found in the first failing line
};

const std::vector<BrokenRule>& BrokenRules() {
    static const std::vector<BrokenRule> rules {
        {"MissingExport",
         {"exports FreeBuffer", "GetTitle gives", "ProcessBuffer(NULL)", "an empty text", "FreeBuffer(NULL)",
          "two results", "texts of every kind"},
         "no export"},
            {"MovingTitle", {"GetTitle gives one constant text"}, "another pointer"},
            {"NullForNull", {"ProcessBuffer(NULL) gives NULL"}, "returned a block"},
            {"NotOnlyNul", {"an empty text gives a result holding only NUL"}, "1 bytes before its NUL"},
            {"SharedResult", {"two results released in reverse order"}, "first result changed"},
            {"CrashOnFreeNull", {"FreeBuffer(NULL) does nothing"}, "crashed"},
            {"CrashOnLongText", {"texts of every kind"}, "crashed"},
            {"NoResult", {"two results released", "texts of every kind"}, "no first result"},
#if defined(_WIN32)
            {"WrongOrdinals", {"exports FreeBuffer as ordinal 1", "exports ProcessBuffer as ordinal 3"}, "ordinal 3"},
#endif
    };
    return rules;
}

// The probe that breaks nothing, and those whose faults only show over many calls, loads or
// threads, or when the heap refuses: they keep every rule above.
constexpr std::size_t kDynamicFaults = 11;

TEST_F(Tamrix, ListSaysWhyALibraryCannotBeUsed) {
    const Outcome run = Run({"-l", "--plugin-dir", FaultyPlugins().string()});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // and the file that is no library
    EXPECT_EQ(lines.size(), BrokenRules().size() + kDynamicFaults + 1) << run.out;
    for (const std::string& line : lines) {
        if (line.starts_with("MissingExport ")) {
            EXPECT_NE(line.find("(cannot be used: has no export named FreeBuffer)"), std::string::npos) << line;
        } else if (line.starts_with("NotALibrary ")) {
            EXPECT_NE(line.find("(cannot be used: does not load: "), std::string::npos) << line;
        } else {
            EXPECT_NE(line.find(" Faulty plugin. "), std::string::npos) << line;
        }
    }
}

struct CheckLines {
    std::vector<std::string> passed;
    std::vector<std::string> failed;
};

CheckLines ReadCheck(const std::string& out) {
    CheckLines lines;
    for (const std::string& line : Lines(out)) {
        if (line.starts_with("pass  ")) {
            lines.passed.push_back(line.substr(6));
        } else if (line.starts_with("fail  ")) {
            lines.failed.push_back(line.substr(6));
        }
    }
    return lines;
}

TEST_F(Tamrix, CheckPassesOnEveryShippedPlugin) {
    for (const ShippedPlugin& plugin : kShippedPlugins) {
        SCOPED_TRACE(plugin.name);
        const Outcome run = Run({"--check", std::string(plugin.name)});
        EXPECT_TRUE(run.end.Exited(0)) << run.out << run.err;
        const CheckLines lines = ReadCheck(run.out);
        EXPECT_EQ(lines.passed.size(), kContractRules) << run.out;
        EXPECT_TRUE(lines.failed.empty()) << run.out;
#if defined(_WIN32)
        EXPECT_NE(run.out.find("pass  exports GetTitle as ordinal 2"), std::string::npos) << run.out;
#endif
    }
}

TEST_F(Tamrix, CheckFailsExactlyTheRulesALibraryBreaks) {
    for (const BrokenRule& broken : BrokenRules()) {
        SCOPED_TRACE(broken.fault);
        const Outcome run = Run({"--check", FaultyPlugin(broken.fault).string()});
        EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe() << "\n" << run.out << run.err;
        const CheckLines lines = ReadCheck(run.out);
        EXPECT_EQ(lines.passed.size() + lines.failed.size(), kContractRules) << run.out;
        ASSERT_EQ(lines.failed.size(), broken.failing.size()) << run.out;
        for (std::size_t i = 0; i < broken.failing.size(); ++i) {
            EXPECT_TRUE(lines.failed[i].starts_with(broken.failing[i])) << lines.failed[i];
        }
        EXPECT_NE(lines.failed[0].find(broken.reason), std::string::npos) << lines.failed[0];
    }
}

TEST_F(Tamrix, CheckOfAFileThatDoesNotLoadStopsAtTheFirstRule) {
    const Outcome run = Run({"--check", FaultyPlugin("NotALibrary").string()});
    EXPECT_TRUE(run.end.Exited(2)) << run.end.Describe();
    const CheckLines lines = ReadCheck(run.out);
    ASSERT_EQ(lines.failed.size(), 1u) << run.out;
    EXPECT_TRUE(lines.failed[0].starts_with("the library loads: ")) << lines.failed[0];
    EXPECT_TRUE(lines.passed.empty());
}

}  // namespace
}  // namespace tamrix::test
