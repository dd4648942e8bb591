// How tamrix takes a file's text, through a view of the file where it can: whole at every size,
// from where standard input stands, as forgiving to plug-ins that misuse the text as a block read
// from the file was, and safe when another program changes the file while the plug-in works on it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tamrix_run.h"
#include "tests/oracles/case_table.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tamrix::test {
namespace {

std::string Repeated(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += MixedText();
    }
    return text.substr(0, size);
}

// A view needs room in the file's last page for the NUL (and a little more); the sizes around a
// page's end, as a file and as standard input.
TEST_F(Tamrix, TextsOfEverySizeAroundAPageGoThroughWhole) {
    for (const std::size_t size : {1u, 4031u, 4032u, 4033u, 4095u, 4096u, 4097u, 8192u, 65537u}) {
        SCOPED_TRACE(size);
        const std::string text = Repeated(size);
        const std::string expected = EncodeBytes(InProcess("SQL", text));
        const Outcome named = Run({"sql", Arg(Write("t.sql", text))});
        EXPECT_TRUE(named.end.Exited(0)) << named.end.Describe() << named.err;
        EXPECT_EQ(EncodeBytes(named.out), expected);
        const Outcome piped = Run({"sql"}, text);
        EXPECT_TRUE(piped.end.Exited(0)) << piped.end.Describe() << piped.err;
        EXPECT_EQ(EncodeBytes(piped.out), expected);
    }
}

// Standard input is read from where it stands, to its end: a second "-" finds nothing left.
TEST_F(Tamrix, StandardInputNamedTwiceIsReadOnce) {
    const std::string text = " select a from t where x = 1";
    const Outcome run = Run({"sql", "-", "-"}, text);
    EXPECT_TRUE(run.end.Exited(0)) << run.end.Describe() << run.err;
    EXPECT_EQ(EncodeBytes(run.out), EncodeBytes(InProcess("SQL", text) + InProcess("SQL", "")));
}

// Plug-ins that break the contract in how they use the text: one returns the text itself as its
// result, one reads the byte after the NUL. tamrix gives their output as it always did, at sizes
// seen through a view and sizes read, with and without -i.
TEST_F(Tamrix, PluginsThatMisuseTheTextStillGetItWhole) {
    struct Case {
        const char* fault;
        std::size_t size;
        bool inPlace;
    };
    const std::vector<Case> cases{
        {"ReturnsInput", 100, false}, {"ReturnsInput", 4096, false}, {"ReturnsInput", 100, true},
        {"ReturnsInput", 4096, true}, {"ReadsPastNul", 4032, false}, {"ReadsPastNul", 4095, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.size) + (c.inPlace ? " -i" : ""));
        const std::string text(c.size, 'y');
        const fs::path file = Write("t.txt", text);
        std::vector<std::string> arguments{Arg(FaultyPlugin(c.fault)), Arg(file)};
        if (c.inPlace) {
            arguments.insert(arguments.begin() + 1, "-i");
        }
        const Outcome run = Run(arguments);
        EXPECT_TRUE(run.end.Exited(0)) << run.end.Describe() << ": " << run.err;
        EXPECT_EQ(c.inPlace ? ReadBytes(file) : run.out, text);
    }
}

// Runs tamrix with the probe plug-in WaitsOnLongText and does `meanwhile` while the plug-in's call
// waits; `trouble` gets "" or what went wrong with it.
class FileInUse : public Tamrix {
protected:
    Outcome RunWhileThePluginWaits(const std::vector<std::string>& arguments, std::string_view input,
                                   const std::function<std::string()>& meanwhile, std::string& trouble) const {
        SetEnvironment("TAMRIX_PROBE_DIR", Arg(dir_));
        trouble = "the plug-in's call never began";
        std::thread other([&] {
            for (int tries = 0; tries < 3000 && !fs::exists(dir_ / "started"); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (fs::exists(dir_ / "started")) {
                trouble = meanwhile();
            }
            WriteBytes(dir_ / "go", "");
        });
        std::vector<std::string> all{Arg(FaultyPlugin("WaitsOnLongText"))};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Outcome run = Run(all, input);
        other.join();
        SetEnvironment("TAMRIX_PROBE_DIR", "");
        fs::remove(dir_ / "started");
        fs::remove(dir_ / "go");
        return run;
    }
};

// Writes a NUL at `offset` of `file` as another program would, sharing it with tamrix.
std::string WriteNulInto(const fs::path& file, std::streamoff offset) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(offset);
    stream.put('\0');
    stream.flush();
    return stream.good() ? "" : "cannot write into " + Arg(file);
}

// A NUL that another program writes into the file while the plug-in works on it would cut the
// plug-in's text short without a word: tamrix says so and writes nothing, so that -i in
// particular leaves the file as the other program made it.
TEST_F(FileInUse, ANulWrittenIntoItFailsTheText) {
    const std::string text(200001, 'x');
    std::string changed = text;
    changed[100] = '\0';
    const fs::path named = Write("long.sql", text), piped = dir_ / "stdin";
    const struct {
        std::vector<std::string> arguments;
        fs::path file;
        std::string shown;
    } cases[] = {{{"-i", Arg(named)}, named, Arg(named)}, {{}, piped, "standard input"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::string trouble;
        const Outcome run = RunWhileThePluginWaits(
            c.arguments, text, [&] { return WriteNulInto(c.file, 100); }, trouble);
        ASSERT_EQ(trouble, "");
        EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe() << ": " << run.err;
        EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: " + c.shown +
                                                           ": another program wrote into it while it was in use (a NUL "
                                                           "byte is now at offset 100), so the plug-in took only part "
                                                           "of it; tamrix wrote nothing for it"});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(EncodeBytes(ReadBytes(c.file)), EncodeBytes(changed));
        WriteBytes(named, text);
    }
}

// The Unix name of a file, for a Linux program that tamrix.exe's tests start under Wine; the name
// itself natively; nothing on Windows without Wine.
std::optional<std::string> UnixName(const fs::path& file) {
#if defined(_WIN32)
    using UnixNameOf = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixNameOf>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName != nullptr ? unixName(fs::absolute(file).c_str()) : nullptr;
    if (name == nullptr) {
        return std::nullopt;
    }
    const std::string copy = name;
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
#else
    return Arg(file);
#endif
}

// A Linux program, run to its end: natively at its path, from tamrix.exe's tests through Wine.
fs::path LinuxProgram(const std::string& path) {
#if defined(_WIN32)
    return "Z:" + path;
#else
    return path;
#endif
}

// Cuts `file` short as a Linux program does, which Windows does not refuse while a view of it is
// mapped; "" or what went wrong.
std::string CutShort(const fs::path& file, std::size_t size, const fs::path& folder) {
    const std::optional<std::string> name = UnixName(file);
    if (!name) {
        return "only a Unix program under Wine can cut short a file in use";
    }
    const host::StandardStreams streams{folder / "cut.in", folder / "cut.out", folder / "cut.err"};
    WriteBytes(streams.in, "");
    std::string error;
    const auto end =
        host::RunProcess(LinuxProgram("/usr/bin/truncate"), {"-s", std::to_string(size), *name}, streams, error);
    if (!end || !end->Exited(0)) {
        return !end ? error : "truncate " + end->Describe();
    }
    // Wine does not wait for a Linux program: the cut is done once the file shows it.
    for (int tries = 0; tries < 1000; ++tries) {
        std::error_code failed;
        if (fs::file_size(file, failed) == size) {
            return "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "truncate did not cut " + Arg(file) + " to " + std::to_string(size) + " bytes";
}

// A file cut short and written longer while the plug-in works on it (as an editor saving in place
// does). Natively the view's last page is tamrix's own, so the text the plug-in reads still ends
// at its NUL, with nothing after it from elsewhere in the process; the call ends and tamrix finds
// the file changed. Under Wine the cut takes that page back too, and the plug-in reads on past the
// view, which tamrix tells from a fault of the plug-in's own. Either way it writes nothing and
// does not crash. Windows refuses to cut a file in use short, but a Unix program under Wine is not
// asked.
TEST_F(FileInUse, CutShortAndWrittenLongerTheTextStillEndsAtItsNul) {
    if (!UnixName(dir_)) {
        GTEST_SKIP() << "only a Unix program under Wine can cut short a file in use";
    }
    const std::string text(200001, 'x');
    const fs::path file = Write("long.sql", text);
    std::string trouble;
    const Outcome run = RunWhileThePluginWaits(
        {Arg(file)}, {},
        [&]() -> std::string {
            std::string cut = CutShort(file, 0, dir_);
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(300000, 'y');
            return cut;
        },
        trouble);
    ASSERT_EQ(trouble, "");
    EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe();
#if defined(_WIN32)
    const std::string why =
        "its file failed while in use (cut short by another program, or a disk or network error); tamrix stops here";
#else
    const std::string why =
        "its file changed while in use (another program made it longer, from 200001 to 300000 bytes); tamrix wrote "
        "nothing for it";
#endif
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: cannot read " + Arg(file) + ": " + why});
    EXPECT_EQ(run.out, "");
}

// A file cut short while the plug-in works on it: the plug-in's next read of the text faults, and
// tamrix must end with a message, not a crash, and leave the file as the other program did.
// Windows refuses to cut a file short while a view of it exists, but a Unix program under Wine is
// not asked.
TEST_F(FileInUse, CutShortEndsTamrixWithAMessage) {
    if (!UnixName(dir_)) {
        GTEST_SKIP() << "only a Unix program under Wine can cut short a file in use";
    }
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "-i" : "to standard output");
        const fs::path file = Write("long.sql", std::string(200001, 'x'));
        std::string trouble;
        const Outcome run = RunWhileThePluginWaits(
            inPlace ? std::vector<std::string>{"-i", Arg(file)} : std::vector<std::string>{Arg(file)}, {},
            [&] { return CutShort(file, 0, dir_); }, trouble);
        ASSERT_EQ(trouble, "");
        EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe() << ": " << run.err;
        EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: cannot read " + Arg(file) +
                                                           ": its file failed while in use (cut short by another "
                                                           "program, or a disk or network error); tamrix stops here"});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(file), "");
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"long.sql"});
    }
}

enum class Change { kCutShort, kMadeLonger, kWrittenInto, kReplaced };

struct ChangeCase {
    const char* what;
    std::size_t size;  // of the text: 200001 bytes are seen through a view, 204800 (whole pages) read
    Change change;
    std::size_t sizeAfter;  // when cut short or made longer
    std::string said;       // what tamrix says of it
};

// Does to `file`, of `text`, what another program does in `c`; gives "" or what went wrong, and the
// bytes the file then holds.
std::string Apply(const ChangeCase& c, const fs::path& file, const std::string& text, const fs::path& folder,
                  std::string& left) {
    switch (c.change) {
        case Change::kCutShort:
            left = text.substr(0, c.sizeAfter);
            return CutShort(file, c.sizeAfter, folder);
        case Change::kMadeLonger:
            left = text + std::string(c.sizeAfter - c.size, 'y');
            std::ofstream(file, std::ios::binary | std::ios::app) << std::string(c.sizeAfter - c.size, 'y');
            return "";
        case Change::kWrittenInto: {
            // Later than the file's last write by more than a file system's tick of time.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            left = text;
            left[100] = 'z';
            std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
            stream.seekp(100);
            stream.put('z');
            return stream.flush().good() ? "" : "cannot write into " + Arg(file);
        }
        case Change::kReplaced:
            left = std::string(c.size, 'w');
            WriteBytes(folder / "work" / "new.sql", left);
            fs::rename(folder / "work" / "new.sql", file);
            return "";
    }
    return "no such change";
}

// A file cut short (within the view's last page, which is tamrix's own copy, so that no read
// faults), made longer, written into or replaced while the plug-in works on its text, read or seen
// through a view: tamrix finds it changed, says so and writes nothing, and -i leaves the file as
// the other program left it.
TEST_F(FileInUse, ChangedWhileInUseFailsTheTextAndLeavesTheFile) {
    const std::vector<ChangeCase> cases{
        {"view, cut short", 200001, Change::kCutShort, 199999, "cut it short, from 200001 to 199999 bytes"},
        {"view, made longer", 200001, Change::kMadeLonger, 201001, "made it longer, from 200001 to 201001 bytes"},
        {"view, written into", 200001, Change::kWrittenInto, 0, "wrote into it"},
        {"read, cut short", 204800, Change::kCutShort, 100000, "cut it short, from 204800 to 100000 bytes"},
        {"read, made longer", 204800, Change::kMadeLonger, 205800, "made it longer, from 204800 to 205800 bytes"},
        {"read, written into", 204800, Change::kWrittenInto, 0, "wrote into it"},
        {"read, replaced", 204800, Change::kReplaced, 0, "removed it or put another file in its place"},
    };
    std::string skipped;
    for (const ChangeCase& c : cases) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", -i" : ""));
            const std::string text(c.size, 'x');
            const fs::path file = Write("long.sql", text);
            std::string trouble, left;
            const Outcome run = RunWhileThePluginWaits(
                inPlace ? std::vector<std::string>{"-i", Arg(file)} : std::vector<std::string>{Arg(file)}, {},
                [&] { return Apply(c, file, text, dir_, left); }, trouble);
            if (trouble.starts_with("only a Unix program")) {
                skipped += std::string(skipped.empty() ? "" : ", ") + c.what;
                continue;
            }
            ASSERT_EQ(trouble, "");
            EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe() << ": " << run.err;
            EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: cannot read " + Arg(file) +
                                                               ": its file changed while in use (another program " +
                                                               c.said + "); tamrix wrote nothing for it"});
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(ReadBytes(file) == left) << "the file is not as the other program left it";
            EXPECT_EQ(WorkFiles(), std::set<std::string>{"long.sql"});
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << "only a Unix program under Wine can cut short a file in use; not run: " << skipped;
    }
}

// Waits at most `seconds` for `file` to appear.
bool Appears(const fs::path& file, int seconds) {
    for (int tries = 0; tries < seconds * 100 && !fs::exists(file); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(file);
}

// A file that another program cuts short between two of tamrix's reads, as in the middle of a
// large file read in parts: tamrix must not take the part it read for the text. A helper holds
// each read of the file (fanotify) and cuts the file before the second since tamrix opened it;
// 32 MiB, whole pages, are read, in 16 MiB parts. Wine reads the first bytes of every file it
// opens, one read more.
TEST_F(Tamrix, CutShortBetweenReadsFailsTheTextAndLeavesTheFile) {
    constexpr std::size_t kSize = std::size_t{32} << 20, kCut = std::size_t{16} << 20;
#if defined(_WIN32)
    const std::string cutBefore = "3";
#else
    const std::string cutBefore = "2";
#endif
    const fs::path helper = host::ExecutableDirectory() / "cut_on_read.py", folder = dir_ / "helper";
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "-i" : "to standard output");
        const std::string text(kSize, 'x');
        const fs::path file = Write("large.sql", text);
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::optional<std::string> unixFile = UnixName(file), unixFolder = UnixName(folder);
        if (!unixFile || !unixFolder) {
            GTEST_SKIP() << "the helper that cuts the file is a Linux program: needs Linux or Wine";
        }
        std::string error;
        std::thread starter([&] {
            const host::StandardStreams streams{dir_ / "helper.in", dir_ / "helper.out", dir_ / "helper.err"};
            WriteBytes(streams.in, "");
            host::RunProcess(LinuxProgram("/usr/bin/python3"),
                             {*UnixName(helper), *unixFile, cutBefore, std::to_string(kCut), *unixFolder}, streams,
                             error);
        });
        for (int tries = 0; tries < 3000 && !fs::exists(folder / "watching") && !fs::exists(folder / "ended");
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::exists(folder / "watching")) {
            starter.join();
            const std::vector<std::string> ended = Lines(ReadBytes(folder / "ended"));
            if (ended.size() == 2 && ended[0] == "3") {
                GTEST_SKIP() << ended[1];
            }
            FAIL() << "the helper never watched the file: " << error << ReadBytes(folder / "ended")
                   << ReadBytes(dir_ / "helper.err");
        }
        const Outcome run = Run(inPlace ? std::vector<std::string>{"vornish", "-i", Arg(file)}
                                        : std::vector<std::string>{"vornish", Arg(file)});
        const bool ended = Appears(folder / "ended", 70);
        starter.join();
        ASSERT_TRUE(ended) << "the helper did not end";
        ASSERT_EQ(Lines(ReadBytes(folder / "ended")).front(), "0")
            << error << ReadBytes(folder / "ended") << ReadBytes(dir_ / "helper.err");
        EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe() << ": " << run.err;
        EXPECT_EQ(Lines(run.err), std::vector<std::string>{"tamrix: cannot read " + Arg(file) +
                                                           ": its file changed while in use (another program cut it "
                                                           "short, from 33554432 to 16777216 bytes); tamrix wrote "
                                                           "nothing for it"});
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(ReadBytes(file) == text.substr(0, kCut)) << "the file is not as the other program left it";
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"large.sql"});
    }
}

}  // namespace
}  // namespace tamrix::test
