// tamrix as a user runs it: a separate process, its standard streams in files, its exit status
// and messages checked. The same program runs natively and, for tamrix.exe, under Wine.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/text_io.h"
#include "host/plugin_locator.h"
#include "host/subprocess.h"
#include "loaded_plugin.h"
#include "tests/oracles/case_table.h"

namespace tamrix::test {
namespace {

namespace fs = std::filesystem;

struct ShippedPlugin {
    std::string_view name;
    bool deterministic;  // the same text always gives the same result
};

constexpr std::array kShippedPlugins{
    ShippedPlugin{"SQL", true},
    ShippedPlugin{"Vornish", false},
};

constexpr std::size_t kContractRules = 10;

fs::path TamrixProgram() {
    return host::ExecutableDirectory() / ("tamrix" + std::string(host::kExecutableSuffix));
}

fs::path FaultyPlugins() {
    return host::ExecutableDirectory() / "faulty-plugins";
}

fs::path FaultyPlugin(std::string_view fault) {
    return FaultyPlugins() /
           (std::string(host::kPluginPrefix) + std::string(fault) + std::string(host::kLibrarySuffix));
}

std::string ReadBytes(const fs::path& file) {
    return cli::ReadFile(file).value_or("<unreadable>");
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Messages and listings are text: on Windows their lines end in CR LF.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// What the plug-in gives for `text` when this process loads it, to compare tamrix's output with.
std::string InProcess(std::string_view plugin, const std::string& text) {
    const host::PluginLibrary* library = LoadedPlugin(plugin);
    return library != nullptr ? RunPlugin(*library, text).value_or("<null result>") : "<not loaded>";
}

// A text with every byte value but NUL, CR LF and lone LFs, leading blanks and clause keywords.
std::string MixedText() {
    std::string text = "  select a, b from t\r\n where x = 1 and y <> 'on'\n\torder by a;";
    for (int b = 1; b < 256; ++b) {
        text += static_cast<char>(b);
    }
    return text;
}

struct Outcome {
    host::ProcessEnd end;
    std::string out;
    std::string err;
};

class Tamrix : public testing::Test {
protected:
    void SetUp() override {
        static int made = 0;
        dir_ = fs::temp_directory_path() / ("tamrix-cli-test-" + std::to_string(++made) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file in the test's own working folder.
    fs::path Write(const std::string& name, std::string_view bytes) const {
        const fs::path file = dir_ / "work" / name;
        WriteBytes(file, bytes);
        return file;
    }

    // The names in the working folder, to show that nothing was left behind.
    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "work")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Runs tamrix on `input`; its standard output goes to `out` when one is given.
    Outcome Run(const std::vector<std::string>& arguments, std::string_view input = {}, fs::path out = {}) const {
        const host::StandardStreams streams{dir_ / "stdin", out.empty() ? dir_ / "stdout" : out, dir_ / "stderr"};
        WriteBytes(streams.in, input);
        std::string error;
        const auto end = host::RunProcess(TamrixProgram(), arguments, streams, error);
        if (!end) {
            ADD_FAILURE() << error;
            return {};
        }
        EXPECT_FALSE(end->crashed) << "tamrix " << end->Describe();
        return {*end, out.empty() ? ReadBytes(streams.out) : "", ReadBytes(streams.err)};
    }

    fs::path dir_;
};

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

TEST_F(Tamrix, ListSaysWhyALibraryCannotBeUsed) {
    const Outcome run = Run({"-l", "--plugin-dir", FaultyPlugins().string()});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), BrokenRules().size() + 1) << run.out;  // and the file that is no library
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

TEST_F(Tamrix, ListOfAFolderWithoutPluginsIsAnError) {
    const Outcome run = Run({"--list", "--plugin-dir", (dir_ / "work").string()});
    EXPECT_TRUE(run.end.Exited(2));
    EXPECT_TRUE(run.err.starts_with("tamrix: no plug-ins in ")) << run.err;
}

// The check's lines: the rules that passed and, apart, the ones that failed with their reasons.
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

TEST_F(Tamrix, InPlaceReplacesEachFileAndLeavesNothingBehind) {
    const std::string first = " select a from t", second = "\tdelete from u where k = 2 and j = 3";
    const fs::path a = Write("a.sql", first), b = Write("b.sql", second);
    const Outcome run = Run({"sql", "-i", a.string(), b.string()});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(EncodeBytes(ReadBytes(a)), EncodeBytes(InProcess("SQL", first)));
    EXPECT_EQ(EncodeBytes(ReadBytes(b)), EncodeBytes(InProcess("SQL", second)));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"a.sql", "b.sql"}));
}

TEST_F(Tamrix, InPlaceLeavesATextWithANulByteUntouched) {
    const std::string good = " select a from t", holdsNul = std::string(" select a\0 from t", 17);
    const fs::path a = Write("good.sql", good), b = Write("holds-nul.sql", holdsNul);
    const Outcome run = Run({"--in-place", "sql", b.string(), a.string()});
    EXPECT_TRUE(run.end.Exited(1));
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: " + b.string() +
                                                       ": NUL byte at offset 9; a plug-in takes a text only up to "
                                                       "its first NUL, so this one cannot pass whole"});
    EXPECT_EQ(ReadBytes(b), holdsNul);
    EXPECT_EQ(ReadBytes(a), InProcess("SQL", good)) << "the files after a failed one still run";
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"good.sql", "holds-nul.sql"}));
}

TEST_F(Tamrix, InPlaceLeavesTheFileUntouchedWithoutAResult) {
    const fs::path file = Write("text.txt", "some text");
    const Outcome run = Run({"-i", FaultyPlugin("NoResult").string(), file.string()});
    EXPECT_TRUE(run.end.Exited(1));
    EXPECT_EQ(Lines(run.err),
              std::vector<std::string>{"tamrix: " + file.string() + ": the plug-in returned no result"});
    EXPECT_EQ(ReadBytes(file), "some text");
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"text.txt"});
}

#if !defined(_WIN32)
// Modes and symbolic links are POSIX file-system features.
TEST_F(Tamrix, InPlaceKeepsTheModeAndReplacesWhatALinkPointsTo) {
    const fs::path target = Write("target.sql", " select a from t");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir_ / "work" / "link.sql";
    fs::create_symlink(target, link);
    const Outcome run = Run({"sql", "-i", link.string()});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), InProcess("SQL", " select a from t"));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"link.sql", "target.sql"}));
}
#endif

// The replacement itself, where a failure after the temporary file exists can be provoked: a rename
// over a folder that holds a file fails on every platform, even for root.
TEST_F(Tamrix, AFailedReplacementRemovesItsTemporaryFile) {
    const fs::path folder = dir_ / "work" / "folder";
    fs::create_directory(folder);
    WriteBytes(folder / "inside.txt", "kept");
    std::string error;
    EXPECT_FALSE(cli::ReplaceAtomically(folder, "new bytes", error));
    EXPECT_TRUE(error.starts_with("cannot rename ")) << error;
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"folder"});
    EXPECT_EQ(ReadBytes(folder / "inside.txt"), "kept");

    const fs::path nowhere = dir_ / "work" / "missing-folder" / "file.txt";
    EXPECT_FALSE(cli::ReplaceAtomically(nowhere, "new bytes", error));
    EXPECT_TRUE(error.starts_with("cannot create a temporary file ")) << error;
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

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
        {"check with files", {"--check", "sql", text}, "", 2, "excludes"},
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
