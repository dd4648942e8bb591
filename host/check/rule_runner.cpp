#include "rule_runner.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include "escaped_exception.h"
#include "host/plugin_locator.h"
#include "host/subprocess.h"
#include "host/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamrix::host::check {
namespace fs = std::filesystem;
namespace {

#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
unsigned long ProcessId() {
    return GetCurrentProcessId();
}
#else
constexpr const char* kNullDevice = "/dev/null";
unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}
#endif

// A name no other job of this or another tamrix process uses at the same time.
std::string UniqueName(std::string_view job) {
    static std::atomic<unsigned> made{0};
    return std::to_string(ProcessId()) + "-" + std::to_string(++made) + "-" + std::string(job);
}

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
    return report.phase.empty() ? "before the load" : "during " + report.phase;
}

// The outcome from how the child ended and what it reported.
JobOutcome Judge(const ProcessEnd& end, const ChildReport& report) {
    if (end.timedOut) {
        return Outcome(Status::Timeout, end.Describe() + " " + During(report));
    }
    if (end.crashed) {
        return Outcome(Status::Crash, end.Describe() + " " + During(report));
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
        const std::string phase = report.phase.empty() ? "the load" : report.phase;
        outcome.detail = EscapedWords(*escaped, phase) + " (" + outcome.detail + ")";
    }
}

// Moves the text in flight out of the job's folder, which goes, and says where it is.
std::string KeepText(const fs::path& text, const fs::path& library, std::string_view job) {
    std::error_code failed;
    const fs::path kept = fs::temp_directory_path(failed) / "tamrix-check-texts";
    fs::create_directories(kept, failed);
    const fs::path file = kept / PathFromUtf8(Utf8Name(library.stem()) + "-" + UniqueName(job) + ".txt");
    fs::rename(text, file, failed);
    if (failed) {
        fs::copy_file(text, file, fs::copy_options::overwrite_existing, failed);
    }
    return failed ? "" : "; the text in flight is kept in " + Utf8Name(file);
}

}  // namespace

JobOutcome RunJob(std::string_view job, const fs::path& library, const Settings& settings,
                  std::chrono::milliseconds limit) {
    std::error_code failed;
    const fs::path dir = fs::temp_directory_path(failed) / ("tamrix-check-" + UniqueName(job));
    fs::create_directories(dir, failed);
    if (failed) {
        return Outcome(Status::Fail, "cannot make a folder for the rule: " + failed.message());
    }
    std::vector<std::string> arguments{std::string(kRuleOption), std::string(job), std::string(kDirOption),
                                       Utf8Name(dir)};
    for (std::string& setting : SettingsArguments(settings)) {
        arguments.push_back(std::move(setting));
    }
    arguments.insert(arguments.end(), {"--", Utf8Name(library)});
    const StandardStreams streams{kNullDevice, dir / kOutputFile, dir / kOutputFile};

    const auto start = std::chrono::steady_clock::now();
    std::string error;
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
        if (!Keeps(outcome.status) && report.textInFlight) {
            outcome.detail += KeepText(dir / kTextFile, library, job);
        }
    }
    outcome.seconds = seconds;
    fs::remove_all(dir, failed);
    return outcome;
}

}  // namespace tamrix::host::check
