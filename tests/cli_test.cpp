// tamrix as a filter and as a lister of plug-ins: outputs byte for byte, names, titles, every
// error with its message and status, help and version.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tamrix_run.h"
#include "tests/oracles/case_table.h"

namespace tamrix::test {
namespace {

TEST_F(Tamrix, FiltersStandardInputByteForByte) {
    const std::string text = MixedText();
    for (const ShippedPlugin& plugin : kShippedPlugins) {
        SCOPED_TRACE(plugin.name);
        const Outcome run = Run({std::string(plugin.name)}, text);
        EXPECT_TRUE(run.end.Exited(0)) << run.end.Describe() << run.err;
        EXPECT_EQ(run.err, "");
        const std::string expected = InProcess(plugin.name, text);
        if (plugin.deterministic) {
            EXPECT_EQ(EncodeBytes(run.out), EncodeBytes(expected));
        } else {
            EXPECT_EQ(run.out.size(), expected.size());
        }
    }
}

TEST_F(Tamrix, EmptyInputGivesEmptyOutput) {
    const Outcome run = Run({"sql"});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(Tamrix, ShortNamesInAnyCaseAndPathsFindTheSameLibrary) {
    const std::string text = " select a from t where x = 1";
    const std::string expected = InProcess("SQL", text);
    const std::string path =
        (host::ExecutableDirectory() / ("TamrixPluginSQL" + std::string(host::kLibrarySuffix))).string();
    for (const std::string name : {"sql", "SQL", "Sql", "sQL", path.c_str()}) {
        SCOPED_TRACE(name);
        const Outcome run = Run({name}, text);
        EXPECT_TRUE(run.end.Exited(0)) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(Tamrix, FilesAndStandardInputGoOutInOrder) {
    const std::string first = " select a from t", piped = " delete from u where k = 2", last = "update v set w = 3";
    const fs::path a = Write("a.sql", first), b = Write("b.sql", last);
    const Outcome run = Run({"sql", a.string(), "-", b.string()}, piped);
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(EncodeBytes(run.out),
              EncodeBytes(InProcess("SQL", first) + InProcess("SQL", piped) + InProcess("SQL", last)));
}

TEST_F(Tamrix, AFileNamedFromTheRootIsAFileNotAnOption) {
    // The table of cases beside the tests is on the drive tamrix starts on, so a path from the
    // root names it on Windows too.
    const fs::path file = host::ExecutableDirectory() / "sql.cases";
    const std::string rooted = "/" + file.relative_path().generic_string();
    const Outcome run = Run({"sql", rooted});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(EncodeBytes(run.out), EncodeBytes(InProcess("SQL", ReadBytes(file))));
}

TEST_F(Tamrix, PluginDirFindsShortNamesThere) {
    const Outcome run = Run({"--plugin-dir", FaultyPlugins().string(), "sharedresult"}, "kept as it is");
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(run.out, "kept as it is");
    const Outcome missing = Run({"--plugin-dir", FaultyPlugins().string(), "sql"}, "x");
    EXPECT_TRUE(missing.end.Exited(2));
    EXPECT_NE(missing.err.find("no plug-in named 'sql'"), std::string::npos) << missing.err;
}

TEST_F(Tamrix, TitleOfEachPlugin) {
    for (const ShippedPlugin& plugin : kShippedPlugins) {
        const Outcome run = Run({"--title", std::string(plugin.name)});
        EXPECT_TRUE(run.end.Exited(0)) << run.err;
        const host::PluginLibrary* library = LoadedPlugin(plugin.name);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(Lines(run.out), std::vector<std::string>{library->Title()});
    }
}

TEST_F(Tamrix, ListShowsEveryShippedPluginWithItsTitle) {
    const Outcome run = Run({"--list"});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), kShippedPlugins.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view name = kShippedPlugins[i].name;
        EXPECT_TRUE(lines[i].starts_with(std::string(name) + " ")) << lines[i];
        EXPECT_NE(lines[i].find(LoadedPlugin(name)->Title()), std::string::npos) << lines[i];
    }
}

TEST_F(Tamrix, ListOfAFolderWithoutPluginsIsAnError) {
    const Outcome run = Run({"--list", "--plugin-dir", (dir_ / "work").string()});
    EXPECT_TRUE(run.end.Exited(2));
    EXPECT_TRUE(run.err.starts_with("tamrix: no plug-ins in ")) << run.err;
}

// The check's lines: the rules that passed and, apart, the ones that failed with their reasons.

struct ErrorCase {
    std::string what;
    std::vector<std::string> arguments;
    std::string input;
    unsigned long status;
    std::string message;  // found in the one line on standard error
};

TEST_F(Tamrix, EachErrorHasItsOwnMessageAndStatus) {
    const std::string missing = (dir_ / "work" / "missing.sql").string();
    const std::string folder = (dir_ / "work").string();
    const std::string nul = Write("holds-nul.sql", std::string("ab\0cd", 5)).string();
    const std::string text = Write("text.sql", "select 1").string();
    const std::string missingLibrary = (dir_ / ("TamrixPluginGone" + std::string(host::kLibrarySuffix))).string();
    const std::vector<ErrorCase> cases{
        {"no PLUGIN", {}, "", 2, "name the PLUGIN to run"},
        {"unknown short name", {"nosuch"}, "", 2, "no plug-in named 'nosuch' in "},
        {"missing library file", {missingLibrary}, "", 2, "no plug-in library at " + missingLibrary},
        {"file that is no library", {FaultyPlugin("NotALibrary").string()}, "", 2, "NotALibrary"},
        {"library without the exports",
         {FaultyPlugin("MissingExport").string()},
         "",
         2,
         "has no export named FreeBuffer"},
        {"unknown option", {"--bogus", "sql"}, "", 2, "--bogus"},
        {"in place without files", {"sql", "-i"}, "", 2, "--in-place needs a FILE"},
        {"in place on standard input", {"sql", "-i", text, "-"}, "", 2, "cannot replace standard input"},
        {"list with a plug-in", {"--list", "sql"}, "", 2, "excludes"},
        {"check with files", {"--check", "sql", "-i", text}, "", 2, "excludes"},
        {"check report of an unknown format", {"--check", "sql", "--format", "xml"}, "", 2, "--format"},
        {"time limit that is no time", {"--check", "sql", "--timeout", "0"}, "", 2, "--timeout"},
        {"title without a plug-in", {"--title"}, "", 2, "--title"},
        {"plug-in folder that does not exist", {"--plugin-dir", missing, "sql"}, "", 2, missing},
        {"check of an unknown name", {"--check", "nosuch"}, "", 2, "no plug-in named 'nosuch'"},
        {"missing file", {"sql", missing}, "", 1, "cannot read " + missing + ": "},
        {"folder for a file", {"sql", folder}, "", 1, "cannot read " + folder + ": "},
        {"NUL byte in a file", {"sql", nul}, "", 1, nul + ": NUL byte at offset 2;"},
        {"NUL byte on standard input", {"sql"}, std::string("select\0", 7), 1, "standard input: NUL byte at offset 6;"},
        {"null result",
         {FaultyPlugin("NoResult").string()},
         "text",
         1,
         "standard input: the plug-in returned no result"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.arguments, c.input);
        EXPECT_TRUE(run.end.Exited(c.status)) << run.end.Describe() << ": " << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_TRUE(lines[0].starts_with("tamrix: ")) << lines[0];
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Tamrix, AnOutputThatRefusesBytesFailsTheText) {
#if defined(_WIN32)
    const fs::path full = "Z:\\dev\\full";  // Wine's view of the Linux device
#else
    const fs::path full = "/dev/full";
#endif
    if (!std::ofstream(full).is_open()) {
        GTEST_SKIP() << "needs a device that is always full";
    }
    const Outcome run = Run({"sql"}, " select a from t", full);
    EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe();
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("tamrix: cannot write standard output: ")) << lines[0];
}

TEST_F(Tamrix, HelpShowsEveryOptionAndAnExample) {
    const Outcome run = Run({"--help"});
    EXPECT_TRUE(run.end.Exited(0));
    for (const char* word : {"PLUGIN", "FILE", "--in-place", "--plugin-dir", "--list", "--title", "--check", "--help",
                             "--version", "Examples:", "tamrix sql < "}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(run.out.find("--check-rule"), std::string::npos) << "the check's own child option stays hidden";
}

TEST_F(Tamrix, VersionIsTheProjectVersion) {
    const Outcome run = Run({"--version"});
    EXPECT_TRUE(run.end.Exited(0));
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{"tamrix " TAMRIX_VERSION});
}

}  // namespace
}  // namespace tamrix::test
