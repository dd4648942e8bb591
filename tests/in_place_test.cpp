// tamrix -i: each file replaced by its result, atomically, or left exactly as it was.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "tamrix_run.h"
#include "tests/oracles/case_table.h"

namespace tamrix::test {
namespace {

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
              std::vector<std::string>{"tamrix: " + Arg(file) +
                                       ": the plug-in returned no result (it may be out of memory, or the result "
                                       "would be over 2 GB, the most a plug-in may return)"});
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

}  // namespace
}  // namespace tamrix::test
