// tamrix as a filter and as a lister of plug-ins: outputs byte for byte, names, titles, every
// error with its message and status, help and version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/line_breaks.h"
#include "tamrix_run.h"
#include "tests/oracles/case_table.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tamrix::test {
namespace {

// The expected bytes come from running the same plug-in in this process, so a difference points to
// what the program does around the call: reading, writing or line-break translation. A plug-in
// that is not deterministic can only be held to the length of its result, which must therefore
// depend on the text alone.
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

// An empty text is a valid input and not a usage error, hence status 0 with nothing written.
TEST_F(Tamrix, EmptyInputGivesEmptyOutput) {
    const Outcome run = Run({"sql"});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(Tamrix, ShortNamesInAnyCaseAndPathsFindTheSameLibrary) {
    const std::string text = " select a from t where x = 1";
    const std::string expected = InProcess("SQL", text);
    // The full path carries the folder, the file prefix and the platform's suffix, so it bypasses
    // the short-name search that the other four spellings go through.
    const std::string path =
        (host::ExecutableDirectory() / ("TamrixPluginSQL" + std::string(host::kLibrarySuffix))).string();
    // The list deduces its element type from its members, so path goes in as a const char* like
    // the literals. It points into path, which must outlive the loop.
    for (const std::string name : {"sql", "SQL", "Sql", "sQL", path.c_str()}) {
        SCOPED_TRACE(name);
        const Outcome run = Run({name}, text);
        EXPECT_TRUE(run.end.Exited(0)) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

TEST_F(Tamrix, FilesAndStandardInputGoOutInOrder) {
    // The three texts differ, so a swapped, dropped or repeated one changes the output. The "-"
    // puts standard input between the two files.
    const std::string first = " select a from t", piped = " delete from u where k = 2", last = "update v set w = 3";
    const fs::path a = Write("a.sql", first), b = Write("b.sql", last);
    const Outcome run = Run({"sql", a.string(), "-", b.string()}, piped);
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    // Each text is expected to be a plug-in call of its own, with the results joined. Laying out
    // the joined text in one call would not have to give the same bytes.
    EXPECT_EQ(EncodeBytes(run.out),
              EncodeBytes(InProcess("SQL", first) + InProcess("SQL", piped) + InProcess("SQL", last)));
}

TEST_F(Tamrix, AFileNamedFromTheRootIsAFileNotAnOption) {
    // The table of cases beside the tests is on the drive tamrix starts on, so a path from the
    // root names it on Windows too.
    const fs::path file = host::ExecutableDirectory() / "sql.cases";
    // relative_path drops the drive and the root, so C:\x\sql.cases becomes x/sql.cases and then
    // /x/sql.cases with the slash put back. On Linux this restores the original path. The UTF-8
    // form avoids a conversion through the ANSI code page on Windows.
    const std::u8string generic = file.relative_path().generic_u8string();
    std::string rooted = "/";
    // generic_u8string yields char8_t, which std::string does not accept; the cast passes the same
    // bytes on as char.
    rooted.append(reinterpret_cast<const char*>(generic.data()), generic.size());
    const Outcome run = Run({"sql", rooted});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(EncodeBytes(run.out), EncodeBytes(InProcess("SQL", ReadBytes(file))));
}

// Names outside any one ANSI code page, through every option that takes a path: the files, the
// plug-in folder, a plug-in's own path, and the messages that name them.
TEST_F(Tamrix, FileNamesInAnyScript) {
    const std::string library = "TamrixPluginSQL" + std::string(host::kLibrarySuffix);
    const std::string text = " select a from t where x = 1";
    const std::string expected = InProcess("SQL", text);
    for (const std::string name : {"日本語のクエリ", "Запрос", "Ερώτημα"}) {
        SCOPED_TRACE(name);
        const fs::path file = Write(name + ".sql", text);
        const Outcome read = Run({"sql", Arg(file)});
        EXPECT_TRUE(read.end.Exited(0)) << read.err;
        EXPECT_EQ(read.out, expected);

        // This run overwrites the file with its laid-out form. From here on the file holds
        // expected and no longer text, which the run by path below depends on.
        const Outcome inPlace = Run({"sql", "-i", Arg(file)});
        EXPECT_TRUE(inPlace.end.Exited(0)) << inPlace.err;
        EXPECT_EQ(ReadBytes(file), expected);

        // PathFromUtf8 is needed because a narrow string turned directly into a path is read in
        // the ANSI code page on Windows. The blank in the folder name also makes every argument
        // built from it depend on correct quoting.
        const fs::path folder = dir_ / "work" / host::PathFromUtf8(name + " plug-ins");
        fs::create_directory(folder);
        // The copy keeps its library file name, so the short name sql still resolves once
        // --plugin-dir points at this folder.
        fs::copy_file(host::ExecutableDirectory() / library, folder / library);
        const Outcome fromFolder = Run({"--plugin-dir", Arg(folder), "sql"}, text);
        EXPECT_TRUE(fromFolder.end.Exited(0)) << fromFolder.err;
        EXPECT_EQ(fromFolder.out, expected);
        const Outcome byPath = Run({Arg(folder / library), Arg(file)});
        EXPECT_TRUE(byPath.end.Exited(0)) << byPath.err;
        // The input file was already laid out in place, so the right answer is the plug-in applied
        // to its own result, not expected itself.
        EXPECT_EQ(byPath.out, InProcess("SQL", expected));
        const Outcome title = Run({"--title", Arg(folder / library)});
        EXPECT_EQ(Lines(title.out), std::vector<std::string>{LoadedPlugin("SQL")->Title()}) << title.err;
        const Outcome list = Run({"--list", "--plugin-dir", Arg(folder)});
        // The folder holds one library, so its line must be the first.
        EXPECT_TRUE(list.out.starts_with("SQL ")) << list.out << list.err;

        const std::string missing = Arg(dir_ / "work" / host::PathFromUtf8(name + " missing.sql"));
        const Outcome error = Run({"sql", missing});
        EXPECT_TRUE(error.end.Exited(1));
        // The message must repeat the path exactly as it was passed in, and only the system's
        // reason after the colon is left open. Status 1 stands for a text that failed, unlike the
        // 2 of a plug-in that cannot be found.
        EXPECT_TRUE(error.err.starts_with("tamrix: cannot read " + missing + ": ")) << error.err;
        const Outcome noLibrary = Run({"sql", "--plugin-dir", Arg(folder / "none")});
        EXPECT_NE(noLibrary.err.find(Arg(folder / "none")), std::string::npos) << noLibrary.err;
    }
}

// --unix is the host's own conversion on both sides: each lone LF goes to the plug-in as CR LF, as
// the editor's buffer would hold it, and each CR LF of the result comes back as LF. A text with
// Unix line breaks then gets no CR, and laid out again no more lines: the plug-in folds its line
// breaks as it folds the editor's.
TEST_F(Tamrix, UnixLineBreaksAreStableFromRunToRun) {
    const std::vector<std::string> texts{
        "select a, b\nfrom t where x = 1;\nselect c from u;\n",
        "  select a\n\n\nfrom t\n\twhere x = 1 and y = 2\n",
        "select a from t inner join u on t.k = u.k\nwhere b = 2\ngroup by c\n",
        "grant all on db.* to u;\nselect a from t;\n",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(EncodeBytes(text));
        std::string previous = text;
        std::size_t lines = 0;
        for (int pass = 1; pass <= 3; ++pass) {
            const Outcome run = Run({"sql", "--unix"}, previous);
            EXPECT_TRUE(run.end.Exited(0)) << run.err;
            EXPECT_EQ(EncodeBytes(run.out),
                      EncodeBytes(cli::WithUnixLineBreaks(InProcess("SQL", cli::WithCrLfLineBreaks(previous)))));
            EXPECT_EQ(run.out.find('\r'), std::string::npos) << "pass " << pass;
            const auto count = static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
            if (pass > 1) {
                EXPECT_LE(count, lines) << "pass " << pass << " gave more lines than the one before";
            }
            lines = count;
            previous = run.out;
        }
    }
    // The same in place, as a pre-commit hook would run it on every commit.
    const std::string text = "select a,\nb from t\nwhere x = 1\n";
    const fs::path file = Write("unix.sql", text);
    std::string first;
    for (int pass = 1; pass <= 3; ++pass) {
        const Outcome inPlace = Run({"sql", "--unix", "-i", Arg(file)});
        EXPECT_TRUE(inPlace.end.Exited(0)) << inPlace.err;
        const std::string laidOut = ReadBytes(file);
        EXPECT_EQ(laidOut.find('\r'), std::string::npos);
        first = pass == 1 ? laidOut : first;
        EXPECT_EQ(std::count(laidOut.begin(), laidOut.end(), '\n'), std::count(first.begin(), first.end(), '\n'))
            << "pass " << pass;
    }
    EXPECT_EQ(first, cli::WithUnixLineBreaks(InProcess("SQL", cli::WithCrLfLineBreaks(text))));
}

// A text that already holds CR LF goes over as it is, lone CRs included, and only the CR LF pairs
// of the result change.
TEST_F(Tamrix, UnixLineBreaksLeaveCrLfAndLoneCrAsTheyAre) {
    const std::string text = MixedText();
    const Outcome run = Run({"sql", "--unix"}, text);
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(EncodeBytes(run.out),
              EncodeBytes(cli::WithUnixLineBreaks(InProcess("SQL", cli::WithCrLfLineBreaks(text)))));
    EXPECT_EQ(run.out.find("\r\n"), std::string::npos);
}

TEST(UnixLineBreaks, TouchOnlyLineBreaks) {
    struct Case {
        std::string text, crLf, unix;
    };
    const std::vector<Case> cases{
        {"", "", ""},
        {"\n", "\r\n", "\n"},
        {"\r\n", "\r\n", "\n"},
        {"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n", "a\nb\n"},
        {"\r", "\r", "\r"},
        {"\r\r\n", "\r\r\n", "\r\n"},
        {"\n\r", "\r\n\r", "\n\r"},
        {"x\ry\n", "x\ry\r\n", "x\ry\n"},
        {"\n\n", "\r\n\r\n", "\n\n"},
        {"\r\n\n", "\r\n\r\n", "\n\n"},
        {"\n\r\n", "\r\n\r\n", "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EncodeBytes(c.text));
        EXPECT_EQ(EncodeBytes(cli::WithCrLfLineBreaks(c.text)), EncodeBytes(c.crLf));
        EXPECT_EQ(EncodeBytes(cli::WithUnixLineBreaks(c.text)), EncodeBytes(c.unix));
    }
}

#if !defined(_WIN32)
// Vim's own filter command on a Unix-format buffer, as the README gives it: with --unix every
// line that comes back is a line of its own, with no CR left in it.
TEST_F(Tamrix, TheVimRecipeKeepsAUnixBufferFreeOfCarriageReturns) {
    if (std::system("vim --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Vim is not installed (cmake/ensure-deps.sh test installs it)";
    }
    const std::string text = "select a, b\nfrom t where x = 1 and y = 2\n";
    for (const bool unix : {true, false}) {
        SCOPED_TRACE(unix ? "with --unix" : "without --unix");
        const fs::path file = Write("buffer.sql", text);
        const std::string filter = "%!" + Arg(TamrixProgram()) + " sql" + (unix ? " --unix" : "");
        const std::string command = "vim -u NONE -i NONE -N -es '+set fileformat=unix' '+" + filter + "' '+wq' '" +
                                    Arg(file) + "' </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string laidOut = ReadBytes(file);
        if (unix) {
            // Vim sends each line with its LF and ends the last line read back with one.
            EXPECT_EQ(EncodeBytes(laidOut),
                      EncodeBytes(cli::WithUnixLineBreaks(InProcess("SQL", cli::WithCrLfLineBreaks(text))) + "\n"));
            EXPECT_EQ(laidOut.find('\r'), std::string::npos);
            // The recipe run again on its own result gives no more lines.
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            const std::string again = ReadBytes(file);
            EXPECT_LE(std::count(again.begin(), again.end(), '\n'), std::count(laidOut.begin(), laidOut.end(), '\n'))
                << EncodeBytes(again);
        } else {
            EXPECT_NE(laidOut.find("\r\n"), std::string::npos) << "the mix --unix is there to avoid";
        }
    }
}
#endif

// An output that takes only part of each write, and at times none, still gets every byte in order.
TEST(TextOutput, ShortWritesLoseNothing) {
    // The letters repeat every 23 bytes, which divides neither the pipe size nor the reader's
    // chunk. Losing 4096 bytes, for example, shifts all that follows by 4096 mod 23 = 2 letters,
    // so a lost or misplaced piece shows in the comparison.
    std::string bytes(std::size_t{8} << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('a' + i % 23);
    }
#if defined(_WIN32)
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    // With PIPE_NOWAIT a write to a full pipe returns at once, having taken fewer bytes or none,
    // instead of waiting for the reader.
    DWORD noWait = PIPE_NOWAIT;
    const bool nonBlocking = SetNamedPipeHandleState(writeEnd, &noWait, nullptr, nullptr);
    // Once the write end is closed and the pipe is drained, ReadFile fails and this gives -1,
    // where the POSIX version gets 0 from read. The reader's loop stops at either.
    const auto readSome = [&](char* into, std::size_t room) {
        DWORD got = 0;
        return ReadFile(readEnd, into, static_cast<DWORD>(room), &got, nullptr) ? static_cast<long>(got) : -1L;
    };
    const auto closeWrite = [&] { CloseHandle(writeEnd); };
    const auto closeRead = [&] { CloseHandle(readEnd); };
#else
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Only the write end is made non-blocking. The read end must go on waiting for data, or the
    // reader would take an empty pipe for the end of the output and stop early.
    const bool nonBlocking = ::fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0;
    const int readEnd = ends[0], writeEnd = ends[1];
    const auto readSome = [&](char* into, std::size_t room) { return static_cast<long>(::read(readEnd, into, room)); };
    const auto closeWrite = [&] { ::close(writeEnd); };
    const auto closeRead = [&] { ::close(readEnd); };
#endif
    EXPECT_TRUE(nonBlocking) << "the output takes whole writes: this checks only the chunking";
    std::string received;
    // The reader has to run beside the writer, since 8 MB do not fit in the pipe and WriteAll
    // could not finish with no one draining it.
    std::thread reader([&] {
        char chunk[3000];  // less than a pipe's buffer, so that the writer finds it full
        for (long got; (got = readSome(chunk, sizeof chunk)) > 0;) {
            received.append(chunk, static_cast<std::size_t>(got));
            // This varies the pace of the reader. With full chunks the total is a multiple of 64
            // at every eighth one, 8 * 3000 = 24000 = 375 * 64, and the writer then gets a chance
            // to run ahead.
            if (received.size() % 64 == 0) {
                std::this_thread::yield();
            }
        }
    });
    std::string error;
    // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
    // terminates the whole test program.
    EXPECT_TRUE(cli::WriteAll(writeEnd, bytes, error)) << error;
    // The write end must close before the join, because the reader leaves its loop only at the end
    // of the pipe's data. After the join, received belongs to this thread alone.
    closeWrite();
    reader.join();
    closeRead();
    EXPECT_EQ(received.size(), bytes.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 8 MB strings, as EXPECT_EQ
    // would.
    EXPECT_TRUE(received == bytes);
}

#if defined(_WIN32)
// Large-address-aware: on 64-bit Windows (and Wine) the 32-bit tamrix.exe gets 4 GB of address
// space, so that a text and its result of more than a gigabyte together fit.
TEST(LargeAddressAware, TheFlagIsInThePeHeader) {
    const std::string image = ReadBytes(TamrixProgram());
    // The DOS header is 0x40 bytes long, and its last four, at 0x3C, hold the offset of the PE
    // header.
    ASSERT_GT(image.size(), 0x40u);
    std::uint32_t header = 0;
    std::memcpy(&header, image.data() + 0x3C, sizeof header);
    // 24 bytes are the 4 of the signature and the 20 of the file header, so the flags read below,
    // at bytes 22 and 23, lie inside the image.
    ASSERT_LT(header + 24u, image.size());
    // The length is given explicitly because the signature ends in two NUL bytes, which a plain C
    // string would lose.
    ASSERT_EQ(image.substr(header, 4), std::string("PE\0\0", 4));
    std::uint16_t characteristics = 0;
    // The characteristics are the last two bytes of the file header, 18 bytes in, after the 4-byte
    // signature. memcpy is used since the field need not be aligned in the string.
    std::memcpy(&characteristics, image.data() + header + 4 + 18, sizeof characteristics);
    EXPECT_NE(characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0) << std::hex << characteristics;
}

TEST_F(Tamrix, ASixHundredMegabyteTextGoesThrough) {
    // The leet plug-in's result is as long as its text: 600 MB in, 600 MB out, 1.2 GB at once.
    constexpr std::size_t kSize = std::size_t{600} << 20;
    const std::string line = "Every byte keeps its place, 0123456789.\r\n";
    const fs::path file = dir_ / "work" / "large.txt", out = dir_ / "work" / "large.out";
    {
        std::string block;
        // A line is 41 bytes, so 25575 of them make 1048575 bytes and the resize adds a single
        // blank. The block is then exactly 1 MB and 600 writes give kSize with nothing over.
        while (block.size() + line.size() <= (1u << 20)) {
            block += line;
        }
        block.resize(1u << 20, ' ');
        // The stream lives in this inner scope so that it is flushed and closed, and the block
        // released, before tamrix opens the file.
        std::ofstream stream(file, std::ios::binary);
        for (std::size_t written = 0; written < kSize; written += block.size()) {
            stream.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        ASSERT_TRUE(stream.good());
    }
    // The third argument sends standard output to a file, so the test itself need not hold 600 MB.
    const Outcome run = Run({"vornish", Arg(file)}, {}, out);
    EXPECT_TRUE(run.end.Exited(0)) << run.end.Describe() << ": " << run.err;
    EXPECT_EQ(fs::file_size(out), kSize);
    // The end of the result: the bytes the leet table keeps (blanks, line breaks, 4, 8, "," and
    // ".") where the text had them.
    const auto tail = [&](const fs::path& of) {
        std::ifstream stream(of, std::ios::binary);
        // The size is cast to a signed type before it is negated; negating the unsigned value
        // would wrap around to a huge positive offset. Four lines of 41 bytes make a tail of 164
        // bytes.
        stream.seekg(-static_cast<std::streamoff>(line.size() * 4), std::ios::end);
        std::string bytes(line.size() * 4, '\0');
        stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        for (char& c : bytes) {
            c = std::string_view(" \r\n48,.").find(c) == std::string_view::npos ? '?' : c;
        }
        return bytes;
    };
    EXPECT_EQ(EncodeBytes(tail(out)), EncodeBytes(tail(file)));
    fs::remove(file);
    fs::remove(out);
}
#endif

TEST_F(Tamrix, PluginDirFindsShortNamesThere) {
    // The probe's file is named SharedResult, so the lower-case name also shows that the search in
    // a given folder ignores case.
    const Outcome run = Run({"--plugin-dir", FaultyPlugins().string(), "sharedresult"}, "kept as it is");
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(run.out, "kept as it is");
    // --plugin-dir replaces the default folder and does not add to it: sql sits beside the
    // program, yet must not be found here.
    const Outcome missing = Run({"--plugin-dir", FaultyPlugins().string(), "sql"}, "x");
    EXPECT_TRUE(missing.end.Exited(2));
    EXPECT_NE(missing.err.find("no plug-in named 'sql'"), std::string::npos) << missing.err;
}

TEST_F(Tamrix, TitleOfEachPlugin) {
    for (const ShippedPlugin& plugin : kShippedPlugins) {
        const Outcome run = Run({"--title", std::string(plugin.name)});
        EXPECT_TRUE(run.end.Exited(0)) << run.err;
        const host::PluginLibrary* library = LoadedPlugin(plugin.name);
        // ASSERT stops before the next line dereferences a library that did not load.
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(Lines(run.out), std::vector<std::string>{library->Title()});
    }
}

TEST_F(Tamrix, ListShowsEveryShippedPluginWithItsTitle) {
    const Outcome run = Run({"--list"});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // The loop runs over the printed lines but indexes kShippedPlugins, so the counts must match
    // before it starts. It also requires the list to follow the order of that table.
    ASSERT_EQ(lines.size(), kShippedPlugins.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view name = kShippedPlugins[i].name;
        // The blank after the name keeps a longer name that merely begins with this one from
        // passing.
        EXPECT_TRUE(lines[i].starts_with(std::string(name) + " ")) << lines[i];
        EXPECT_NE(lines[i].find(LoadedPlugin(name)->Title()), std::string::npos) << lines[i];
    }
}

// The work folder exists but holds no library. That is an error and not an empty list, so a wrong
// folder is noticed.
TEST_F(Tamrix, ListOfAFolderWithoutPluginsIsAnError) {
    const Outcome run = Run({"--list", "--plugin-dir", (dir_ / "work").string()});
    EXPECT_TRUE(run.end.Exited(2));
    EXPECT_TRUE(run.err.starts_with("tamrix: no plug-ins in ")) << run.err;
}

// The check's lines: the rules that passed and, apart, the ones that failed with their reasons.

struct ErrorCase {
    // Label for the failure trace only; it is not passed to tamrix.
    std::string what;
    std::vector<std::string> arguments;
    std::string input;
    // The cases use 2 when the command line is wrong or the plug-in cannot be used, and 1 when the
    // plug-in is there but a text could not be read or processed.
    unsigned long status;
    std::string message;  // found in the one line on standard error
};

TEST_F(Tamrix, EachErrorHasItsOwnMessageAndStatus) {
    // This path is never created. It serves twice: as a FILE it gives status 1, as the
    // --plugin-dir folder status 2.
    const std::string missing = (dir_ / "work" / "missing.sql").string();
    const std::string folder = (dir_ / "work").string();
    // The explicit length keeps the NUL and what follows it in the string; from the literal alone
    // only "ab" would remain. The NUL is the third byte, hence offset 2 in the expected message.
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
         "standard input: the plug-in returned no result (it may be out of memory, or the result would be over "
         "2 GB, the most a plug-in may return)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.arguments, c.input);
        EXPECT_TRUE(run.end.Exited(c.status)) << run.end.Describe() << ": " << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        // Exactly one line is part of the rule, so an error does not bring the help or a second
        // message with it. ASSERT also guards the use of lines[0] below.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_TRUE(lines[0].starts_with("tamrix: ")) << lines[0];
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        // No case may leave output behind, so a script reading standard output cannot mistake part
        // of a failed run for a result.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Tamrix, AnOutputThatRefusesBytesFailsTheText) {
#if defined(_WIN32)
    const fs::path full = "Z:\\dev\\full";  // Wine's view of the Linux device
#else
    const fs::path full = "/dev/full";
#endif
    // Opening the device succeeds even though it is full, because it refuses bytes only when they
    // are written. A failed open therefore means that the device is not there.
    if (!std::ofstream(full).is_open()) {
        GTEST_SKIP() << "needs a device that is always full";
    }
    const Outcome run = Run({"sql"}, " select a from t", full);
    EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe();
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // Only the beginning is compared, since the reason after the colon is the system's own text
    // and varies.
    EXPECT_TRUE(lines[0].starts_with("tamrix: cannot write standard output: ")) << lines[0];
}

TEST_F(Tamrix, HelpShowsEveryOptionAndAnExample) {
    const Outcome run = Run({"--help"});
    EXPECT_TRUE(run.end.Exited(0));
    for (const char* word : {"PLUGIN",           "FILE",
                             "--in-place",       "--unix",
                             "--quiet",          "--plugin-dir",
                             "--list",           "--title",
                             "--check",          "--help",
                             "--version",        "Examples",
                             "tamrix sql < ",    "symbolic link is followed",
                             "setuid",           "hard links",
                             "read-only",        "only regular files",
                             "128 + the signal", "lone LF as CR LF",
                             "not idempotent",   "no formatter for a hook or a CI check",
                             "-- or # comment",  "warns with the numbers"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(run.out.find("--check-rule"), std::string::npos) << "the check's own child option stays hidden";
    // Each platform's examples in its own shell: cmd has no printf, and hands * to the program.
#if defined(_WIN32)
    for (const char* word : {"type query.sql | tamrix sql", "for %f in (*.sql) do tamrix sql", "reports\\*.sql", "%%f",
                             "stands for the files it matches"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(run.out.find("printf"), std::string::npos);
#else
    EXPECT_NE(run.out.find("printf 'select a from t where x = 1' | tamrix sql"), std::string::npos);
#endif
}

#if defined(_WIN32)
// The Windows shell hands * and ? to a program as they stand: tamrix.exe expands them in file
// arguments itself, to the files (not folders) they match in the order of their names, and says so
// of a pattern that matches none. Run from a .bat file, as a user's script runs it.
TEST_F(Tamrix, WildcardsInFileArgumentsExpandInABatchFile) {
    const fs::path work = dir_ / "work", reports = work / "reports";
    fs::create_directories(reports / "d.sql");
    const std::string a = " select a from t", ab = " delete from u where k = 2", b = " update v set w = 3";
    WriteBytes(reports / "a.sql", a);
    WriteBytes(reports / "ab.sql", ab);
    WriteBytes(reports / "B.sql", b);
    WriteBytes(reports / "c.txt", "not laid out");
    // Each line of the script with its status written after it, as a .bat file reads %ERRORLEVEL%.
    std::string script = "@echo off\r\ncd /d \"" + Arg(work) + "\"\r\n";
    for (const auto& [arguments, name] :
         std::vector<std::pair<std::string, std::string>>{{"reports\\*.sql >listed.out", "listed"},
                                                          {"-i reports\\?.sql", "in-place"},
                                                          {"none\\*.sql missing?.sql >none.out", "none"}}) {
        script.append("\"").append(Arg(TamrixProgram())).append("\" sql ").append(arguments);
        script.append(" 2>").append(name).append(".err\r\n>").append(name).append(".status echo %ERRORLEVEL%\r\n");
    }
    script += "exit /b 0\r\n";
    WriteBytes(dir_ / "run.bat", script);
    const char* shell = std::getenv("ComSpec");
    const host::StandardStreams streams{dir_ / "bat.in", dir_ / "bat.out", dir_ / "bat.err"};
    WriteBytes(streams.in, "");
    std::string error;
    const auto end = host::RunProcess(shell != nullptr ? shell : "C:\\windows\\system32\\cmd.exe",
                                      {"/c", Arg(dir_ / "run.bat")}, streams, error);
    ASSERT_TRUE(end && end->Exited(0)) << (end ? end->Describe() : error) << ReadBytes(streams.out)
                                       << ReadBytes(streams.err);
    const auto status = [&](const char* name) { return Lines(ReadBytes(work / name)); };

    EXPECT_EQ(status("listed.status"), std::vector<std::string>{"0"}) << ReadBytes(work / "listed.err");
    EXPECT_EQ(EncodeBytes(ReadBytes(work / "listed.out")),
              EncodeBytes(InProcess("SQL", a) + InProcess("SQL", ab) + InProcess("SQL", b)));

    EXPECT_EQ(status("in-place.status"), std::vector<std::string>{"0"}) << ReadBytes(work / "in-place.err");
    EXPECT_EQ(ReadBytes(reports / "a.sql"), InProcess("SQL", a));
    EXPECT_EQ(ReadBytes(reports / "B.sql"), InProcess("SQL", b));
    EXPECT_EQ(ReadBytes(reports / "ab.sql"), ab) << "? stands for one character";
    EXPECT_EQ(ReadBytes(reports / "c.txt"), "not laid out");

    EXPECT_EQ(status("none.status"), std::vector<std::string>{"1"});
    EXPECT_EQ(Lines(ReadBytes(work / "none.err")), (std::vector<std::string>{"tamrix: no file matches none\\*.sql",
                                                                             "tamrix: no file matches missing?.sql"}));
    EXPECT_EQ(ReadBytes(work / "none.out"), "");
}
#else
// Elsewhere the shell expands patterns before tamrix starts: a * or ? that reaches it is part of a
// file's name.
TEST_F(Tamrix, StarsAndQuestionMarksAreLettersOfANameOnLinux) {
    const std::string text = " select a from t";
    const fs::path file = Write("a*b?.sql", text);
    const Outcome run = Run({"sql", Arg(file)});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    EXPECT_EQ(run.out, InProcess("SQL", text));
    const Outcome missing = Run({"sql", Arg(dir_ / "work" / "*.txt")});
    EXPECT_TRUE(missing.end.Exited(1));
    EXPECT_EQ(Lines(missing.err), std::vector<std::string>{"tamrix: cannot read " + Arg(dir_ / "work" / "*.txt") +
                                                           ": " + std::generic_category().message(ENOENT)});
}
#endif

TEST_F(Tamrix, VersionIsTheProjectVersion) {
    const Outcome run = Run({"--version"});
    EXPECT_TRUE(run.end.Exited(0));
    // TAMRIX_VERSION has to be a string literal, because it is joined to the text before it at
    // compile time. The comparison also requires the version to be the only line printed.
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{"tamrix " TAMRIX_VERSION});
}

}  // namespace
}  // namespace tamrix::test
