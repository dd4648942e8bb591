// tamrix --check, --list and --title against libraries that each break the contract in one way,
// against Good, which keeps it, and against the shipped plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX names no header that must declare it
#endif

#include "contract/sanitizers.h"
#include "cost_report.h"
#include "host/check/host_text.h"
#include "host/check/rule_table.h"
#include "tamrix_run.h"

namespace tamrix::test {
namespace {

// One line of the text report: "STATUS  ID  TITLE[: DETAIL]".
struct RuleLine {
    std::string status;
    std::string detail;
};

// The rule lines of a text report by rule id; a line for a rule that does not exist fails the test.
std::map<std::string, RuleLine> ReadCheck(const std::string& out) {
    std::map<std::string, RuleLine> rules;
    for (const std::string& line : Lines(out)) {
        const std::size_t idAt = line.find_first_not_of(' ', line.find(' '));
        if (line.starts_with("checking ") || idAt == std::string::npos || line.find(": ") < idAt) {
            continue;  // the first line and the summary
        }
        const std::string id = line.substr(idAt, line.find(' ', idAt) - idAt);
        const host::check::Rule* rule = host::check::FindRule(id);
        if (rule == nullptr) {
            ADD_FAILURE() << "a line for no rule: " << line;
            continue;
        }
        const std::size_t titleAt = line.find(rule->title);
        const std::size_t detailAt = titleAt == std::string::npos ? line.size() : titleAt + rule->title.size() + 2;
        rules[id] = {line.substr(0, line.find(' ')), detailAt < line.size() ? line.substr(detailAt) : ""};
    }
    EXPECT_EQ(rules.size(), host::check::Rules().size()) << out;
    return rules;
}

// How __builtin_trap, which the probes crash with, ends a process: an undefined instruction on x86,
// a breakpoint (brk) on AArch64.
#if defined(_WIN32)
constexpr std::string_view kTrap = "Windows exception 0xC000001D (illegal instruction)";
#elif defined(__aarch64__)
constexpr std::string_view kTrap = "SIGTRAP (signal 5)";
#else
constexpr std::string_view kTrap = "SIGILL (signal 4)";
#endif

// Under AddressSanitizer a bad access of a probe ends its child with the sanitizer's report and
// status 1, and the probes' own heap reads are watched too: the dynamic rules pass their texts in
// heap blocks, where ReadsPastNul's one byte too many is seen.
#if defined(TAMRIX_ADDRESS_SANITIZER)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// strdup allocates inside the C run-time: on Windows past the plug-in's imports, so only the heap's
// figure shows it; on Linux through malloc, which the watch sees, but under AddressSanitizer by the
// sanitizer's own strdup.
#if defined(_WIN32) || defined(TAMRIX_ADDRESS_SANITIZER)
constexpr std::string_view kStrdupKept = "the process's heaps hold ";
#else
constexpr std::string_view kStrdupKept = " bytes still held after 100 ProcessBuffer + FreeBuffer pairs";
#endif

#if defined(_WIN32)
constexpr const char* kCrashHandlerLeft = "the unload left the unhandled-exception filter pointing into the library";
#else
constexpr const char* kCrashHandlerLeft = "the unload left the handler of SIGSEGV pointing into the library";
#endif

bool RunsHere(std::string_view id) {
    return host::check::AppliesHere(*host::check::FindRule(id));
}

// What the first broken rule's detail must say: words it holds, or, for a rule that measures, a
// report whose shape and figures a test can hold it to whatever the load on the machine.
class Reason {
public:
    using Shape = testing::AssertionResult (*)(const std::string& detail);

    Reason(const char* words) : words_(words) {}
    Reason(std::string words) : words_(std::move(words)) {}
    Reason(Shape shape) : shape_(shape) {}

    testing::AssertionResult In(const std::string& detail) const {
        if (shape_ != nullptr) {
            return shape_(detail);
        }
        if (detail.find(words_) == std::string::npos) {
            return testing::AssertionFailure() << "no \"" << words_ << "\" in: " << detail;
        }
        return testing::AssertionSuccess();
    }

private:
    std::string words_;
    Shape shape_ = nullptr;
};

// A probe and what --check must say of it, run with `options`: exactly these rules fail, with
// these statuses, the first for `reason`.
struct Probe {
    std::string_view fault;
    std::vector<std::pair<std::string_view, std::string_view>> broken;  // rule id, status
    Reason reason;
    unsigned long status = 1;
    std::vector<std::string> options = {};
};

// The probes that hang get a short time limit; the others keep each rule's own, which the
// dynamic rules need under Wine. Fuzzing, off by default, runs for the probes it exists for.
const std::vector<std::string> kShortLimit{"--timeout", "5"};
const std::vector<std::string> kFuzzing{"--fuzz", "2", "--seed", "5"};

// The rules that texts over 64 KB reach, and so every fault on a long text.
std::vector<std::pair<std::string_view, std::string_view>> LongTexts(std::string_view status) {
    return {{"texts-of-every-kind", status},
            {"overlapping-calls", status},
            {"allocation-failure", status},
            {"leaks", status},
            {"linear-cost", status}};
}

const std::vector<Probe>& Probes() {
    static const std::vector<Probe> probes = [] {
        const std::string crash = "crashed: " + std::string(kTrap);
#if defined(_WIN32)
        // The Windows loader goes on past a crash in an unload that the child does not watch.
        const std::vector<std::pair<std::string_view, std::string_view>> crashAtUnload{{"library-loads", "crash"}};
#else
        const std::vector<std::pair<std::string_view, std::string_view>> crashAtUnload{{"library-loads", "crash"},
                                                                                       {"load-cycles", "crash"}};
#endif
        // Under a sanitizer load-cycles leaves committed memory out (its own bookkeeping grows a load).
        std::vector<std::pair<std::string_view, std::string_view>> mapsPerCall{{"leaks", "fail"}};
        std::vector<std::pair<std::string_view, std::string_view>> mapsPerLoad;
        if (!kSanitized) {
            mapsPerCall.emplace_back("load-cycles", "fail");
            mapsPerLoad.emplace_back("load-cycles", "fail");
        }
        std::vector<std::pair<std::string_view, std::string_view>> readsPastNul{{"input-read-only", "fail"}};
        if (kSanitized) {
            for (const std::string_view id :
                 {"load-cycles", "overlapping-calls", "allocation-failure", "leaks", "linear-cost"}) {
                readsPastNul.emplace_back(id, "fail");
            }
        }
        std::vector<Probe> all{
            {"Good", {}, "", 1, kFuzzing},
            {"Ucrt", {}, ""},
            {"UcrtApiSet", {}, ""},
            {"KernelHeap", {}, ""},
            {"SlowLinear", {}, ""},
            {"VerySlowLinear",
             {{"texts-of-every-kind", "skip"}, {"overlapping-calls", "skip"}, {"leaks", "skip"}},
             "ProcessBuffer works at ",
             0},
            {"WaitsOnLongText", {}, ""},  // without the variable it waits for nothing
            {"BusyAtFirst", {}, ""},
            {"NotALibrary", {{"library-loads", "fail"}}, "does not load", 2},
            {"ExitAtLoad", {{"library-loads", "fail"}}, "exited with status 0 during the load, without a verdict", 2},
            {"CrashAtLoad", {{"library-loads", "crash"}}, crash + " during the load", 2},
            {"CrashAtUnload", crashAtUnload, crash + " during the unload"},
            {"HangAtLoad", {{"library-loads", "timeout"}}, "timed out after 5 s during the load", 2, kShortLimit},
            {"MissingExport",
             {{"exports-exactly-three", "fail"}, {"load-cycles", "fail"}},
             "no export named FreeBuffer"},
            {"ExtraExport", {{"exports-exactly-three", "fail"}}, "it also exports ExtraFunction"},
            {"NullTitle", {{"title-constant", "fail"}, {"load-cycles", "fail"}}, "GetTitle returned NULL"},
            // fuzzed-texts' seed texts, which it runs with no fuzzing too, meet the faults it looks for.
            {"MovingTitle", {{"title-constant", "fail"}, {"fuzzed-texts", "fail"}}, "another pointer"},
            {"TitleChangesLate", {{"title-constant", "fail"}, {"fuzzed-texts", "fail"}}, "another pointer"},
            {"RewritesTitle",
             {{"title-constant", "fail"}, {"fuzzed-texts", "fail"}},
             "the title text changed after a ProcessBuffer call"},
            {"NullForNull", {{"null-gives-null", "fail"}}, "returned a block"},
            {"NotOnlyNul", {{"empty-gives-nul", "fail"}}, "1 bytes before its NUL"},
            {"WritesInput", {{"input-read-only", "fail"}}, "wrote into the input text at offset 0"},
            {"ReadsPastNul", readsPastNul, "read past the NUL of the input text, at offset 1"},
            {"ReturnsInput", {{"result-new-block", "fail"}, {"fuzzed-texts", "fail"}}, "returned the input pointer"},
            {"SharedResult",
             {{"result-new-block", "fail"}, {"overlapping-calls", "fail"}},
             "two results held at once are the same block"},
            {"CrashOnFreeNull", {{"free-any-order", "crash"}}, crash + " during FreeBuffer"},
            {"CrashOnLongText", LongTexts("crash"), crash + " during ProcessBuffer"},
            {"ExitOnLongText", LongTexts("fail"), "exited with status 0 during ProcessBuffer"},
            {"FakesVerdict", LongTexts("fail"), "exited with status 0 during ProcessBuffer"},
            {"HangOnLongText", LongTexts("timeout"), "timed out after 5 s during ProcessBuffer", 1, kShortLimit},
            {"HangWithChild", LongTexts("timeout"), "timed out after 5 s during ProcessBuffer", 1, kShortLimit},
            {"NoResult",
             {{"result-new-block", "fail"},
              {"texts-of-every-kind", "fail"},
              {"overlapping-calls", "fail"},
              {"allocation-failure", "fail"},
              {"linear-cost", "fail"}},
             "returned NULL"},
            {"LeakPerCall", {{"leaks", "fail"}}, "bytes a call"},
            {"LeakOnLongText", {{"leaks", "fail"}}, " bytes still held after 100 ProcessBuffer + FreeBuffer pairs"},
            {"MapsPerCall", mapsPerCall, "memory mapped (mmap, VirtualAlloc) and never given back"},
            {"KeepsStrdup", {{"leaks", "fail"}}, std::string(kStrdupKept)},
            {"OwnAllocator",
             {{"allocation-failure", "skip"}, {"leaks", "skip"}},
             "cannot watch the library's heap: ProcessBuffer made a result without an allocation",
             0},
            {"LeakPerLoad", {{"load-cycles", "fail"}}, "heap bytes grew by"},
            {"MapsPerLoad", mapsPerLoad, "committed memory grew by"},
            {"LeavesSignalHandler",
             {{"library-loads", "fail"}, {"load-cycles", "fail"}},
             "handler of SIGTERM pointing into the library"},
            {"LeavesExceptionFilter", {{"library-loads", "fail"}, {"load-cycles", "fail"}}, kCrashHandlerLeft},
            {"ClosesDescriptors",
             {{"library-loads", "fail"}, {"load-cycles", "fail"}},
             ", the check's report, during the load: close only what you opened"},
            {"SlotPerLoad", {{"load-cycles", "fail"}}, "free"},
            {"SharedScratch", {{"overlapping-calls", "fail"}}, ""},
            {"UncheckedAllocation",
             {{"allocation-failure", kSanitized ? "fail" : "crash"}},
             kSanitized ? "exited with status 1" : "crashed: "},
            {"Quadratic", {{"linear-cost", "fail"}}, ReportsCostOver},
            {"SleepsQuadratic", {{"linear-cost", "fail"}}, ReportsCostOver},
            {"CheapNowAndThen", {{"linear-cost", "fail"}}, ReportsCostOver},
            {"RemembersTexts", {{"linear-cost", "fail"}}, ReportsCostOver},
            {"YieldsToItsWorker", {{"linear-cost", "fail"}}, ReportsCostOver},
            {"StuckAfterRefusal", {{"allocation-failure", "fail"}}, "the next call, with the heap willing again"},
            {"ChecksFirst300",
             {{"allocation-failure", kSanitized ? "fail" : "crash"}},
             " during ProcessBuffer (a text of 70000 bytes, allocation 302 of 1096 refused)"},
            {"ShortOnRefusal", {{"allocation-failure", "fail"}}, "gave a wrong result instead of NULL"},
            {"CrashOnRareBytes", {{"fuzzed-texts", "crash"}}, "crashed: ", 1, kFuzzing},
            {"WriteOnRareBytes", {{"fuzzed-texts", "fail"}}, "seed 5, text ", 1, kFuzzing},
        };
        const std::vector<Probe> windows{
            {"WrongOrdinals", {{"exports-exactly-three", "fail"}}, "FreeBuffer has ordinal 3, not 1"},
            {"WrongRecordedName", {{"exports-exactly-three", "fail"}}, "records the name TamrixPluginSomeOther.dll"},
            {"ForeignImport", {{"imports-system-only", "fail"}}, "imports tamrix_probe_helper.dll"},
            {"Stdcall", {{"cdecl-calls", "fail"}}, "ProcessBuffer pops 4 bytes"},
            {"Fastcall", {{"cdecl-calls", "fail"}}, "ProcessBuffer takes its text from the register ECX"},
        };
        if (RunsHere("cdecl-calls")) {
            all.insert(all.end(), windows.begin(), windows.end());
        }
        return all;
    }();
    return probes;
}

// Every rule passes but the broken ones, and the ones that do not run here or need what a broken
// one lacks are skipped.
void ExpectVerdicts(const std::map<std::string, RuleLine>& rules, const Probe& probe, const std::string& out) {
    for (const auto& [id, line] : rules) {
        std::string wanted = RunsHere(id) ? "pass" : "skip";
        for (const auto& [broken, status] : probe.broken) {
            wanted = broken == id ? std::string(status) : wanted;
        }
        if (wanted == "pass" && line.status == "skip" && !probe.broken.empty()) {
            continue;  // a rule that needs what the broken rule found missing
        }
        EXPECT_EQ(line.status, wanted) << id << ": " << line.detail << "\n" << out;
    }
    if (!probe.broken.empty()) {
        const RuleLine& first = rules.at(std::string(probe.broken.front().first));
        EXPECT_TRUE(probe.reason.In(first.detail));
    }
}

// The file named in "the text in flight is kept in FILE" (or "the text is kept in FILE") at the end
// of a detail.
std::optional<fs::path> KeptText(const std::string& detail) {
    constexpr std::string_view kKept = " is kept in ";
    const std::size_t at = detail.find(kKept);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return fs::path(detail.substr(at + kKept.size()));
}

// A kept text, and the run's folder that holds it once nothing else is left in it.
void RemoveKept(const fs::path& kept) {
    std::error_code ignored;
    fs::remove(kept, ignored);
    fs::remove(kept.parent_path(), ignored);
}

TEST_F(Tamrix, CheckFailsExactlyTheRuleEachProbeBreaks) {
    for (const Probe& probe : Probes()) {
        SCOPED_TRACE(probe.fault);
        std::vector<std::string> arguments{"--check", FaultyPlugin(probe.fault).string()};
        arguments.insert(arguments.end(), probe.options.begin(), probe.options.end());
        const Outcome run = Run(arguments);
        EXPECT_TRUE(run.end.Exited(probe.broken.empty() ? 0 : probe.status))
            << run.end.Describe() << run.out << run.err;
        const auto rules = ReadCheck(run.out);
        ExpectVerdicts(rules, probe, run.out);
        for (const auto& [id, line] : rules) {
            if (const auto kept = KeptText(line.detail)) {
                RemoveKept(*kept);
            }
        }
    }
}

TEST_F(Tamrix, CheckPassesEveryRuleOfEveryShippedPlugin) {
    for (const ShippedPlugin& plugin : kShippedPlugins) {
        SCOPED_TRACE(plugin.name);
        const Outcome run = Run({"--check", std::string(plugin.name), "--seed", "42"});
        EXPECT_TRUE(run.end.Exited(0)) << run.out << run.err;
        // The seed of the fuzzed texts heads the report, so that a failure replays with it.
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find(" (seed 42)"), std::string::npos) << run.out;
        ExpectVerdicts(ReadCheck(run.out), {plugin.name, {}, ""}, run.out);
    }
}

// Whichever rule makes the call, and on whichever thread, the call is named and its text kept.
TEST_F(Tamrix, CheckKeepsTheTextInFlightWhenACallNeverReturns) {
    const std::string longest = host::check::SampleTexts().back();
    for (const std::string_view fault : {"CrashOnLongText", "ExitOnLongText", "HangOnLongText"}) {
        SCOPED_TRACE(fault);
        const Outcome run = Run({"--check", FaultyPlugin(fault).string(), "--timeout", "2"});
        auto rules = ReadCheck(run.out);
        for (const auto& [id, status] : LongTexts("")) {
            SCOPED_TRACE(id);
            const std::string& detail = rules[std::string(id)].detail;
            EXPECT_NE(detail.find(" during ProcessBuffer"), std::string::npos) << detail;
            // The long text breaks the call before anything is refused on it.
            EXPECT_EQ(detail.find("refused"), std::string::npos) << detail;
            const auto kept = KeptText(detail);
            ASSERT_TRUE(kept) << run.out;
            const std::string text = ReadBytes(*kept);
            if (id == "texts-of-every-kind") {
                EXPECT_EQ(text, longest) << "a replay of " << kept->string() << " must give the same call";
            }
            EXPECT_GT(text.size(), std::size_t{1} << 16) << "the probe breaks only on long texts";
            RemoveKept(*kept);
        }
    }
    // A rule that fails by its own verdict, with no call in flight, keeps nothing.
    const Outcome run = Run({"--check", FaultyPlugin("SharedResult").string()});
    EXPECT_FALSE(KeptText(ReadCheck(run.out)["result-new-block"].detail)) << run.out;
}

// The temporary folder of the programs started from now on, while alive; the inherited one after.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& folder) {
        fs::create_directories(folder);
        for (const char* name : kNames) {
            const char* was = std::getenv(name);
            before_.emplace_back(was != nullptr ? std::optional<std::string>(was) : std::nullopt);
            SetEnvironment(name, folder.string());
        }
    }
    ~TemporaryFolder() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
#if defined(_WIN32)
            SetEnvironment(kNames[i], before_[i].value_or(""));
#else
            if (before_[i]) {
                setenv(kNames[i], before_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
#endif
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
#if defined(_WIN32)
    static constexpr const char* kNames[] = {"TMP", "TEMP"};
#else
    static constexpr const char* kNames[] = {"TMPDIR"};
#endif
    std::vector<std::optional<std::string>> before_;
};

std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Every file and folder under `folder`, for a message.
std::string Tree(const fs::path& folder) {
    std::string names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names += entry.path().string() + "\n";
    }
    return names;
}

// A check works in one temporary folder, which goes at its end unless it holds the texts kept for
// the user, and then holds only those, each named in the report.
TEST_F(Tamrix, CheckLeavesItsFolderOnlyForTheTextsItKeeps) {
    const fs::path temporary = dir_ / "temporary";
    const TemporaryFolder folder(temporary);
    const Outcome good = Run({"--check", FaultyPlugin("Good").string(), "--fuzz", "1"});
    EXPECT_TRUE(good.end.Exited(0)) << good.out;
    EXPECT_TRUE(Entries(temporary).empty()) << Tree(temporary) << good.out;

    const Outcome crash = Run({"--check", FaultyPlugin("CrashOnLongText").string()});
    std::vector<fs::path> named;
    for (const auto& [id, line] : ReadCheck(crash.out)) {
        if (const auto kept = KeptText(line.detail)) {
            named.push_back(*kept);
        }
    }
    std::sort(named.begin(), named.end());
    const std::vector<fs::path> run = Entries(temporary);
    ASSERT_EQ(run.size(), 1u) << Tree(temporary) << crash.out;
#if !defined(_WIN32)
    EXPECT_EQ(fs::status(run.front()).permissions() & fs::perms::all, fs::perms::owner_all) << "for its owner only";
#endif
    EXPECT_EQ(named.size(), LongTexts("crash").size()) << crash.out;
    std::vector<fs::path> kept = Entries(run.front());
    for (fs::path& file : kept) {
        file = fs::canonical(file);
    }
    for (fs::path& file : named) {
        file = fs::canonical(file);
    }
    EXPECT_EQ(kept, named);
}

// Whether the process `id` ends (or has ended) within five seconds.
bool ProcessEnds(unsigned long id) {
#if defined(_WIN32)
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#else
    for (int wait = 0; wait < 100; ++wait) {
        // Gone, or a zombie that no one reaps: either way it has ended.
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        if (kill(static_cast<pid_t>(id), 0) != 0 || !(stat >> pid >> name >> state) || state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
#endif
}

TEST_F(Tamrix, CheckKillsAtTheTimeLimitWhatTheChildStarted) {
    const fs::path pidFile = dir_ / "endless.pid";
    SetEnvironment("TAMRIX_PROBE_PID_FILE", pidFile.string());
    const Outcome run = Run({"--check", FaultyPlugin("HangWithChild").string(), "--timeout", "2"});
    SetEnvironment("TAMRIX_PROBE_PID_FILE", "");
    const auto rules = ReadCheck(run.out);
    EXPECT_EQ(rules.at("texts-of-every-kind").status, "timeout") << run.out;
    for (const auto& [id, line] : rules) {
        if (const auto kept = KeptText(line.detail)) {
            RemoveKept(*kept);
        }
    }
    unsigned long id = 0;
    std::ifstream(pidFile) >> id;
    ASSERT_NE(id, 0u) << "the probe started no process";
    EXPECT_TRUE(ProcessEnds(id)) << "process " << id << " outlived the check";
}

#if !defined(_WIN32)
// The processes whose command line holds `words`: the children of a check whose temporary folder it
// is, and what they started.
std::vector<pid_t> ProcessesNaming(const std::string& words) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string state;
        std::ifstream(entry.path() / "stat") >> state >> state >> state;
        const std::string line = ReadBytes(entry.path() / "cmdline");
        if (state != "Z" && line.find(words) != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// tamrix started in the background, its output in files of `dir`.
pid_t StartTamrix(const std::vector<std::string>& arguments, const fs::path& dir) {
    std::vector<std::string> words{TamrixProgram().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// SIGINT, SIGTERM or SIGHUP to a check of a plug-in that hangs, each rule's child having started a
// process of its own, ends every one of them and removes the check's folder, and tamrix ends with
// 128 + the signal.
TEST_F(Tamrix, AnInterruptedCheckEndsEveryChild) {
    const fs::path temporary = dir_ / "temporary";
    const TemporaryFolder folder(temporary);
    const fs::path pidFile = dir_ / "endless.pid";
    SetEnvironment("TAMRIX_PROBE_PID_FILE", pidFile.string());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(pidFile);
        const pid_t check = StartTamrix({"--check", FaultyPlugin("HangWithChild").string()}, dir_);
        for (int wait = 0; wait < 600 && !fs::exists(pidFile); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        unsigned long endless = 0;
        std::ifstream(pidFile) >> endless;
        ASSERT_NE(endless, 0u) << "the probe started no process";
        EXPECT_GT(ProcessesNaming(temporary.string()).size(), 1u) << "the rules' children run";
        kill(check, signal);
        int status = 0;
        ASSERT_EQ(waitpid(check, &status, 0), check);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status << ReadBytes(dir_ / "stderr");
        EXPECT_TRUE(ProcessEnds(endless)) << "process " << endless << " outlived the check";
        for (int wait = 0; wait < 100 && !ProcessesNaming(temporary.string()).empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(ProcessesNaming(temporary.string()).empty()) << "children outlived the check";
        EXPECT_TRUE(Entries(temporary).empty()) << Tree(temporary);
    }
    SetEnvironment("TAMRIX_PROBE_PID_FILE", "");
}

// A check killed outright, which can clean nothing up, still takes its rules' children with it.
TEST_F(Tamrix, TheChildrenOfAKilledCheckDieWithIt) {
    const fs::path temporary = dir_ / "temporary";
    const TemporaryFolder folder(temporary);
    const pid_t check = StartTamrix({"--check", FaultyPlugin("HangOnLongText").string()}, dir_);
    for (int wait = 0; wait < 600 && ProcessesNaming(temporary.string()).size() < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(ProcessesNaming(temporary.string()).size(), 3u) << "the rules' children run";
    kill(check, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(check, &status, 0), check);
    for (int wait = 0; wait < 100 && !ProcessesNaming(temporary.string()).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ProcessesNaming(temporary.string()).empty()) << "children outlived the check";
    fs::remove_all(temporary);
}

// A child whose parent died before it asked to die with it sees another parent, and ends at once
// without running the rule; one started by the parent it names runs it.
TEST_F(Tamrix, ARuleChildWhoseParentIsGoneEndsAtOnce) {
    struct Case {
        unsigned long parent;
        bool runs;
    };
    const Case kCases[] = {{host::ThisProcessId(), true}, {static_cast<unsigned long>(getppid()), false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.parent);
        const fs::path dir = dir_ / ("rule-" + std::to_string(c.parent));
        fs::create_directories(dir);
        const Outcome run = Run({"--check-rule", "library-loads", "--check-dir", dir.string(), "--check-parent",
                                 std::to_string(c.parent), "--", ShippedPluginFile("SQL").string()});
        EXPECT_EQ(fs::exists(dir / "report"), c.runs);
        EXPECT_TRUE(run.end.Exited(c.runs ? 0 : 1)) << run.end.Describe() << run.err;
    }
}
#endif

// A copy of Good whose header names another machine: for Linux an AArch64 ELF (an x86-64 one on
// AArch64), for Windows an x86-64 PE.
fs::path ForeignMachineLibrary(const fs::path& dir) {
    std::string bytes = ReadBytes(FaultyPlugin("Good"));
#if defined(_WIN32)
    const std::size_t machine =
        static_cast<unsigned char>(bytes[0x3C]) + 256u * static_cast<unsigned char>(bytes[0x3D]) + 4;
    bytes[machine] = '\x64';
    bytes[machine + 1] = '\x86';
#elif defined(__aarch64__)
    bytes[18] = 62;
    bytes[19] = 0;
#else
    bytes[18] = static_cast<char>(183);
    bytes[19] = 0;
#endif
    fs::path file = dir / ("TamrixPluginForeign" + std::string(host::kLibrarySuffix));
    WriteBytes(file, bytes);
    return file;
}

TEST_F(Tamrix, CheckSaysWhenALibraryIsForAnotherMachine) {
    const Outcome run = Run({"--check", ForeignMachineLibrary(dir_ / "work").string()});
    EXPECT_TRUE(run.end.Exited(2)) << run.end.Describe();
    const RuleLine loads = ReadCheck(run.out)["library-loads"];
    EXPECT_EQ(loads.status, "fail");
#if defined(_WIN32)
    EXPECT_NE(loads.detail.find("it is a Windows (PE) library for x86-64, and this host loads Windows i386"),
              std::string::npos)
        << loads.detail;
    EXPECT_NE(loads.detail.find("(error "), std::string::npos) << "the system's error number: " << loads.detail;
#elif defined(__aarch64__)
    EXPECT_NE(loads.detail.find("it is an ELF library for x86-64, and this host loads ELF AArch64"), std::string::npos)
        << loads.detail;
#else
    EXPECT_NE(loads.detail.find("it is an ELF library for AArch64, and this host loads ELF x86-64"), std::string::npos)
        << loads.detail;
#endif
}

// Library files named like options, in the working folder of the test, named relative to it.
class OptionLikeName : public Tamrix {
protected:
    void TearDown() override {
        for (const fs::path& file : made_) {
            fs::remove(file);
        }
        Tamrix::TearDown();
    }
    std::string Make(const std::string& name, const std::string& bytes) {
        made_.push_back(fs::current_path() / name);
        WriteBytes(made_.back(), bytes);
        return name;
    }
    std::vector<fs::path> made_;
};

TEST_F(OptionLikeName, CheckPassesTheLibraryAsAFileNeverAsAnOption) {
    const std::string suffix(host::kLibrarySuffix);
    const std::string text = Make("-h" + suffix, "not a library\n");
    const Outcome help = Run({"--check", text});
    EXPECT_TRUE(help.end.Exited(2)) << help.end.Describe() << help.out;
    EXPECT_EQ(ReadCheck(help.out)["library-loads"].status, "fail") << help.out;

    const std::string good = Make("--version" + suffix, ReadBytes(FaultyPlugin("Good")));
    const Outcome version = Run({"--check=" + good});
#if defined(_WIN32)
    // Good's export table records its own file name, which a copy of another name breaks alone.
    const Probe renamed{"Good", {{"exports-exactly-three", "fail"}}, "records the name TamrixPluginGood.dll"};
#else
    const Probe renamed{"Good", {}, ""};
#endif
    EXPECT_TRUE(version.end.Exited(renamed.broken.empty() ? 0 : 1)) << version.end.Describe() << version.err;
    ExpectVerdicts(ReadCheck(version.out), renamed, version.out);
}

// The libraries in the order the report summarises them.
std::vector<std::string> Summarised(const std::string& out) {
    std::vector<std::string> libraries;
    for (const std::string& line : Lines(out)) {
        if (line.find(": keeps the contract (") != std::string::npos ||
            line.find(": breaks the contract (") != std::string::npos) {
            libraries.push_back(line.substr(0, line.find(':')));
        }
    }
    return libraries;
}

// A later name in --check's list that looks like a run of short options (-h.so would be -h, the
// help, with exit status 0) is a library too, and so is every name after it or after a -- on a
// command line with --check; elsewhere such an argument is a usage error, and a FILE named so goes
// after --.
TEST_F(OptionLikeName, LaterLibrariesAndFilesAreNeverTakenForOptions) {
    const std::string suffix(host::kLibrarySuffix);
    const std::string notALibrary = Make("-h" + suffix, "not a library\n");
    const std::string good = FaultyPlugin("Good").string();
    const Outcome check = Run({"--check", good, notALibrary, good});
    EXPECT_TRUE(check.end.Exited(2)) << check.end.Describe() << check.out;
    const std::string goodName = FaultyPlugin("Good").filename().string();
    EXPECT_EQ(Summarised(check.out), (std::vector<std::string>{goodName, notALibrary, goodName})) << check.out;
    const Outcome afterDashesInList = Run({"--check", good, "--", notALibrary});
    EXPECT_TRUE(afterDashesInList.end.Exited(2)) << afterDashesInList.end.Describe() << afterDashesInList.out;
    EXPECT_EQ(Summarised(afterDashesInList.out), (std::vector<std::string>{goodName, notALibrary}))
        << afterDashesInList.out;
    const Outcome afterOneValue = Run({"--check=" + good, "--", notALibrary});
    EXPECT_TRUE(afterOneValue.end.Exited(2)) << afterOneValue.end.Describe() << afterOneValue.out;
    EXPECT_EQ(Summarised(afterOneValue.out), (std::vector<std::string>{goodName, notALibrary})) << afterOneValue.out;

    const std::string text = Make("-h.sql", "select 1");
    const Outcome file = Run({"sql", text});
    EXPECT_TRUE(file.end.Exited(2)) << file.end.Describe() << file.out;
    EXPECT_EQ(file.out, "");
    EXPECT_NE(file.err.find("there is no option -h.sql; "), std::string::npos) << file.err;
    const Outcome afterDashes = Run({"sql", "--", text});
    EXPECT_TRUE(afterDashes.end.Exited(0)) << afterDashes.end.Describe() << afterDashes.err;
    EXPECT_EQ(afterDashes.out, "\r\nSELECT 1");
}

TEST_F(Tamrix, CheckOfSeveralLibrariesSummarisesEachAndFailsForAny) {
    const Outcome run = Run({"--check", FaultyPlugin("Good").string(), FaultyPlugin("NullTitle").string()});
    EXPECT_TRUE(run.end.Exited(1)) << run.end.Describe();
    const std::string suffix(host::kLibrarySuffix);
    EXPECT_EQ(Summarised(run.out),
              (std::vector<std::string>{"TamrixPluginGood" + suffix, "TamrixPluginNullTitle" + suffix}));

    const Outcome all = Run({"--check-all"});
    EXPECT_TRUE(all.end.Exited(0)) << all.out << all.err;
    EXPECT_EQ(Lines(all.out).size(), kShippedPlugins.size() * (host::check::Rules().size() + 2)) << all.out;
}

// Limits beyond what the clocks can count, or that are no number, are refused before any child
// starts, instead of timing a good plug-in out or fuzzing for ever.
TEST_F(Tamrix, CheckRefusesSecondsOutsideASaneRange) {
    const std::pair<std::string, std::string> kRefused[] = {
        {"--timeout", "1e10"}, {"--timeout", "0.01"}, {"--timeout", "nan"}, {"--timeout", "inf"},
        {"--fuzz", "1e300"},   {"--fuzz", "-1"},      {"--fuzz", "nan"},
    };
    for (const auto& [option, value] : kRefused) {
        SCOPED_TRACE(option + " " + value);
        const Outcome run = Run({"--check", FaultyPlugin("Good").string(), option, value});
        EXPECT_TRUE(run.end.Exited(2)) << run.end.Describe() << run.out;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(option + ": " + value + " is not a number of seconds from "), std::string::npos)
            << run.err;
    }
}

// What --list and --title must say of the probes that cannot be used; every other probe shows its title.
const std::map<std::string, std::string>& Unusable() {
    static const std::map<std::string, std::string> reasons{
        {"NotALibrary", "does not load: "},
        {"ExitAtLoad", "exited with status 0 during the load"},
        {"CrashAtLoad", "crashed: " + std::string(kTrap) + " during the load"},
        {"MissingExport", "has no export named FreeBuffer"},
        {"NullTitle", "GetTitle returned NULL"},
        {"HangAtLoad", "timed out after 2 s during the load"},
    };
    return reasons;
}

TEST_F(Tamrix, ListShowsEveryLibraryWhateverItDoes) {
    const Outcome run = Run({"-l", "--plugin-dir", FaultyPlugins().string(), "--timeout", "2"});
    EXPECT_TRUE(run.end.Exited(0)) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.size(), Probes().size()) << run.out;
    for (const std::string& line : lines) {
        const std::string name = line.substr(0, line.find(' '));
        const auto unusable = Unusable().find(name);
        const std::string wanted =
            unusable == Unusable().end() ? " Faulty plugin. " : "(cannot be used: " + unusable->second;
        EXPECT_NE(line.find(wanted), std::string::npos) << line;
    }
}

TEST_F(Tamrix, TitleOfALibraryThatCannotBeUsedIsAnError) {
    for (const auto& [name, reason] : Unusable()) {
        SCOPED_TRACE(name);
        const Outcome run = Run({"--title", FaultyPlugin(name).string(), "--timeout", "2"});
        EXPECT_TRUE(run.end.Exited(2)) << run.end.Describe();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("cannot be used: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace tamrix::test
