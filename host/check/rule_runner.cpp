#include "rule_runner.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "escaped_exception.h"
#include "host/plugin_locator.h"
#include "host/subprocess.h"
#include "host/utf8_path.h"
#include "run_folder.h"

namespace tamrix::host::check {
namespace fs = std::filesystem;
namespace {

#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
constexpr const char* kDescriptor = "handle";
#else
constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kDescriptor = "descriptor";
#endif

// A name no other job of this run uses, in the run's own folder.
std::string UniqueName(std::string_view job) {
    static std::atomic<unsigned> made{0};
    return std::to_string(++made) + "-" + std::string(job);
}

// A file that cannot be opened reads as empty, so a child that died before reporting needs no
// special case here.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

JobOutcome Outcome(Status status, std::string detail) {
    JobOutcome outcome;
    outcome.status = status;
    outcome.detail = std::move(detail);
    return outcome;
}

std::string During(const ChildReport& report) {
    const std::string context = report.context.empty() ? "" : " (" + report.context + ")";
    if (report.inFlight) {
        return "during " + report.inFlight->function + context;
    }
    return (report.phase.empty() ? "before the load" : "during " + report.phase) + context;
}

// The outcome from how the child ended and what it reported.
JobOutcome Judge(const ProcessEnd& end, const ChildReport& report) {
    if (end.timedOut) {
        return Outcome(Status::Timeout, end.Describe() + " " + During(report));
    }
    if (end.crashed) {
        return Outcome(Status::Crash, end.Describe() + " " + During(report));
    }
    if (report.closed) {
        return Outcome(Status::Fail, std::string("the plug-in closed ") + kDescriptor + " " + *report.closed +
                                         ", the check's report, during " + report.closedDuring +
                                         ": close only what you opened");
    }
    if (report.verdict) {
        const bool failed = *report.verdict == Status::Fail;
        if (end.Exited(failed ? kChildFailed : kChildPassed)) {
            return Outcome(*report.verdict, report.detail);
        }
        return Outcome(Status::Fail, end.Describe() + " " + During(report) + ", after a verdict of " +
                                         std::string(StatusName(*report.verdict)));
    }
    return Outcome(Status::Fail, end.Describe() + " " + During(report) + ", without a verdict");
}

// A child that ended without a verdict because an exception left the library: the child's own
// record of it, or the words of the library's C++ run-time, which ended the process (Windows).
void NameEscapedException(JobOutcome& outcome, const ChildReport& report, const fs::path& output) {
    std::optional<std::string> escaped;
    if (!report.exception.empty()) {
        escaped = report.exception;
    } else {
        escaped = ExceptionInOutput(ReadAll(output));
    }
    if (escaped) {
        const std::string phase = report.inFlight        ? report.inFlight->function
                                  : report.phase.empty() ? "the load"
                                                         : report.phase;
        outcome.detail = EscapedWords(*escaped, phase) + " (" + outcome.detail + ")";
    }
}

// Moves the text in flight out of the job's folder, which goes, into the run's, which stays, and
// says where it is.
std::string KeepText(const fs::path& text, const fs::path& library, std::string_view job) {
    const fs::path kept =
        KeepInRunFolder(text, PathFromUtf8(Utf8Name(library.stem()) + "-" + UniqueName(job) + ".txt"));
    return kept.empty() ? "" : "; the text in flight is kept in " + Utf8Name(kept);
}

// Removes the job's folder. Under Wine a child's files may stay open, and so undeletable, for a
// moment after its end is seen: a failed removal is tried again for a while.
void RemoveJobFolder(const fs::path& dir) {
    constexpr int kTries = 50;
    for (int tries = 1; !RemoveTree(dir) && tries < kTries; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

JobOutcome RunJob(std::string_view job, const fs::path& library, const Settings& settings,
                  std::chrono::milliseconds limit) {
    std::string error;
    const fs::path run = RunFolder(error);
    std::error_code failed;
    const fs::path dir = run / UniqueName(job);
    if (run.empty() || !fs::create_directory(dir, failed)) {
        return Outcome(Status::Fail, "cannot make a folder for the rule: " + (run.empty() ? error : failed.message()));
    }
    std::vector<std::string> arguments{std::string(kRuleOption),   std::string(job),
                                       std::string(kDirOption),    Utf8Name(dir),
                                       std::string(kParentOption), std::to_string(host::ThisProcessId())};
    for (std::string& setting : SettingsArguments(settings)) {
        arguments.push_back(std::move(setting));
    }
    arguments.insert(arguments.end(), {"--", Utf8Name(library)});
    const StandardStreams streams{kNullDevice, dir / kOutputFile, dir / kOutputFile};

    const auto start = std::chrono::steady_clock::now();
    const auto end = RunProcess(ExecutablePath(), arguments, streams, error, limit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    JobOutcome outcome = Outcome(Status::Fail, "cannot run the rule's child: " + error);
    if (end) {
        const ChildReport report = ParseReport(ReadAll(dir / kReportFile));
        outcome = Judge(*end, report);
        if (!report.verdict && !end->timedOut) {
            NameEscapedException(outcome, report, dir / kOutputFile);
        }
        outcome.title = report.title;
        outcome.verdict = report.verdict;
        outcome.loaded = report.loadVerdict == Status::Pass;
        if (!Keeps(outcome.status) && report.inFlight && report.inFlight->text != 0) {
            const fs::path text = dir / (std::string(kTextFile) + "-" + std::to_string(report.inFlight->text));
            outcome.detail += KeepText(text, library, job);
        }
    }
    outcome.seconds = seconds;
    RemoveJobFolder(dir);
    return outcome;
}

}  // namespace tamrix::host::check
