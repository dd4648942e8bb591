// tamrix -i: each file replaced by its result, atomically, or left exactly as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
// Modes are a POSIX file-system feature.
TEST_F(Tamrix, InPlaceKeepsTheModeOfWhatALinkPointsTo) {
    const fs::path target = Write("target.sql", " select a from t");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir_ / "work" / "link.sql";
    fs::create_symlink(target, link);
    const Outcome run = Run({"sql", "-i", link.string()});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// setuid, setgid and sticky survive, though the new file gets its owner first (which clears them).
TEST_F(Tamrix, InPlaceKeepsTheSpecialModeBitsAndTheOwner) {
    const bool root = ::geteuid() == 0;
    for (const mode_t mode : {04755, 02755, 01644, 06750, 0600}) {
        SCOPED_TRACE(std::to_string(mode));
        const fs::path file = Write("special.sql", " select a from t");
        // As root the file goes to another owner and group, which only a privileged tamrix can keep.
        if (root && ::chown(file.c_str(), 4321, 4321) != 0) {
            // A user namespace that maps root alone, as the arm64 tests' may, has no other owner.
            ASSERT_EQ(errno, EINVAL) << std::strerror(errno);
            GTEST_SKIP() << "root here can give a file to no other owner: " << std::strerror(errno);
        }
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const Outcome run = Run({"sql", "-i", Arg(file)});
        EXPECT_TRUE(run.end.Exited(0)) << run.err;
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed over the old one";
    }
}

struct Interruption {
    int signal;
    const char* name;
};

// A signal that comes while the temporary file exists removes it; tamrix ends with 128 + the
// signal, and the file holds its whole old text (or, had the rename just won the race, its whole
// new one).
TEST_F(Tamrix, AnInterruptedReplacementLeavesNothingBehind) {
    const std::string text(std::size_t{64} << 20, 'e');
    const fs::path file = Write("large.txt", text);
    for (const Interruption interruption :
         {Interruption{SIGINT, "SIGINT"}, Interruption{SIGTERM, "SIGTERM"}, Interruption{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(interruption.name);
        const std::string program = Arg(TamrixProgram()), filePath = Arg(file);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("vornish"),
                                const_cast<char*>("-i"), const_cast<char*>(filePath.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        bool seen = false;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !seen && std::chrono::steady_clock::now() < deadline;) {
            for (const std::string& name : WorkFiles()) {
                seen = seen || name.starts_with(".tamrix-");
            }
            if (!seen) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        ::kill(child, interruption.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(seen) << "the temporary file never appeared";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + interruption.signal);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"large.txt"});
        const std::string after = ReadBytes(file);
        EXPECT_EQ(after.size(), text.size());
        if (after != text) {
            EXPECT_EQ(after.find_first_not_of("e3E="), std::string::npos) << "neither the old text nor a whole new one";
        }
        WriteBytes(file, text);
    }
}
#endif

constexpr const char* kRefused =
    " is not a regular file; --in-place replaces only regular files and leaves it as it is";

void ExpectRefused(const Outcome& run, const std::string& name, const std::string& why) {
    EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe();
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: " + name + why});
    EXPECT_EQ(run.out, "");
}

TEST_F(Tamrix, InPlaceRefusesAFolderAndLeavesItAsItIs) {
    const fs::path folder = dir_ / "work" / "folder.sql";
    fs::create_directory(folder);
    const Outcome run = Run({"sql", "-i", Arg(folder)});
    ExpectRefused(run, Arg(folder), kRefused);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"folder.sql"});
}

#if defined(_WIN32)
TEST_F(Tamrix, InPlaceRefusesADevice) {
    const Outcome run = Run({"sql", "-i", "NUL"});
    ExpectRefused(run, "NUL", kRefused);
    EXPECT_EQ(WorkFiles(), std::set<std::string>{});
}
#else
// A FIFO is refused without being opened: were it opened, this writer would hand tamrix a text and
// the FIFO would turn into a regular file.
TEST_F(Tamrix, InPlaceRefusesAFifoWithoutOpeningIt) {
    const fs::path fifo = dir_ / "work" / "pipe.sql";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, " select a from t", 16);
            ::close(fd);
        }
    });
    const Outcome run = Run({"sql", "-i", Arg(fifo)});
    // Lets the writer go when tamrix never opened the FIFO.
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0) {
        ::close(release);
    }
    ExpectRefused(run, Arg(fifo), kRefused);
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"pipe.sql"});
}

TEST_F(Tamrix, InPlaceRefusesADeviceNode) {
    const fs::path device = dir_ / "work" / "null.sql";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    }
    const Outcome run = Run({"sql", "-i", Arg(device)});
    ExpectRefused(run, Arg(device), kRefused);
    struct stat info {};
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
}
#endif

// Read-only: on Windows the attribute, which Wine gives a file without write permission; on
// Linux a file without write permission for anyone, which root could write but is not meant to.
TEST_F(Tamrix, InPlaceRefusesAReadOnlyFile) {
    const std::string text = " select a from t";
    const fs::path file = Write("read-only.sql", text);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::perms before = fs::status(file).permissions();
    const Outcome run = Run({"sql", "-i", Arg(file)});
    ExpectRefused(run, Arg(file), " is read-only; --in-place leaves read-only files as they are");
    EXPECT_EQ(ReadBytes(file), text);
    EXPECT_EQ(fs::status(file).permissions(), before);
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"read-only.sql"});
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// A symbolic link stays a link; the file it points to gets the result.
TEST_F(Tamrix, InPlaceFollowsASymbolicLinkToItsTarget) {
    const std::string text = " select a from t";
    const fs::path target = Write("target.sql", text), link = dir_ / "work" / "link.sql";
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    const Outcome run = Run({"sql", "-i", Arg(link)});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), InProcess("SQL", text));
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"link.sql", "target.sql"}));
}

// -i gives the named path a new file: another name for the old one keeps the old text.
TEST_F(Tamrix, InPlaceGivesTheNamedPathANewFileAndOtherHardLinksTheOldText) {
    const std::string text = " select a from t";
    const fs::path file = Write("named.sql", text), other = dir_ / "work" / "other.sql";
    std::error_code error;
    fs::create_hard_link(file, other, error);
    if (error) {
        GTEST_SKIP() << "no hard links here: " << error.message();
    }
    const Outcome run = Run({"sql", "-i", Arg(file)});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(ReadBytes(file), InProcess("SQL", text));
    EXPECT_EQ(ReadBytes(other), text);
    EXPECT_EQ(fs::hard_link_count(file), 1u);
}

// The temporary file's name fits wherever the file's own does: a name of 250 bytes, near the most
// a file system allows (255), is replaced like any other.
TEST_F(Tamrix, InPlaceReplacesAFileWithALongName) {
    const std::string name = std::string(246, 'n') + ".sql";
    const std::string text = " select a from t";
    const fs::path file = Write(name, text);
    ASSERT_EQ(ReadBytes(file), text) << "the file system takes no name of 250 bytes";
    const Outcome run = Run({"sql", "-i", Arg(file)});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(EncodeBytes(ReadBytes(file)), EncodeBytes(InProcess("SQL", text)));
    EXPECT_EQ(WorkFiles(), std::set<std::string>{name});
}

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
