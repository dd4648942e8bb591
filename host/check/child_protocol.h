// How `tamrix --check` talks to the child process that runs one rule. This header is the whole
// protocol; the parent's side is rule_runner.cpp, the child's side child.cpp.
//
// The parent starts, for each rule,
//     tamrix --check-rule ID --check-dir DIR --check-parent PID [SETTINGS] -- LIBRARY
// ID is a rule id of rule_table.h, or kDescribeJob for --list and --title. DIR is an empty folder
// of the rule's own. PID is the parent's process id, by which a child on Linux sees that the parent
// died before the child could ask to die with it. LIBRARY is absolute and always follows "--", so that no file name is
// taken for an option. SETTINGS are the command line's own options that rules read (Settings below), passed on as the
// parent got them.
//
// The child writes its report to DIR/report, a file it opens itself so that nothing the plug-in
// prints can pass for a record (its standard output goes to DIR/output), one record a line, each
// written through at once, whole, so that the records before a crash survive it and records of
// threads that call at once do not mix:
//     phase WORDS          what the child does from now on when no call is in flight ("the load",
//                          "the rule's own checks", "the unload")
//     text N               DIR/text-N holds a text that calls may pass from now on
//     call C FUNCTION [N]  call C (numbered from 1) of GetTitle, ProcessBuffer or FreeBuffer begins,
//                          ProcessBuffer's on text N
//     done C               call C returned
//     fault C              the crash came in call C, on the thread that made it
//     context WORDS        what the rule does to the calls from now on ("" for nothing special), for
//                          the detail of an end that comes meanwhile
//     closed N             the plug-in closed descriptor (or handle) N, the report's: the report was
//                          opened again, and the rule fails for it
//     title HEX            the library's title, two hex digits a byte (kDescribeJob only)
//     exception WORDS      a C++ exception came out of the library into the child, which then ends
//                          without a verdict
//     verdict STATUS TEXT  the outcome, STATUS one of pass, fail, warn, skip; the last record but
//                          for "phase the unload" of library-loads, the one rule that unloads, and
//                          what that rule finds after the unload, which may be a second verdict
// and then exits with status 0 after a verdict of pass, warn or skip and 1 after fail. A child that
// ends in any other way (no verdict, another status, a signal or an exception, the time limit)
// fails the rule, named for what happened and the call in flight (the one that crashed, else the
// last to begin of those that had not returned), or else the last phase; that call's text is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace tamrix::host::check {

inline constexpr std::string_view kRuleOption = "--check-rule";
inline constexpr std::string_view kDirOption = "--check-dir";
inline constexpr std::string_view kParentOption = "--check-parent";
inline constexpr std::string_view kTimeoutOption = "--timeout";
inline constexpr std::string_view kFuzzOption = "--fuzz";
inline constexpr std::string_view kSeedOption = "--seed";
inline constexpr std::string_view kDescribeJob = "describe";
inline constexpr std::string_view kReportFile = "report";
inline constexpr std::string_view kOutputFile = "output";
inline constexpr std::string_view kTextFile = "text";

inline constexpr int kChildPassed = 0;  // after pass, warn or skip
inline constexpr int kChildFailed = 1;  // after fail

// What the command line sets for the rules, passed on to every child.
struct Settings {
    std::optional<std::chrono::milliseconds> timeout;  // --timeout; each rule's default otherwise
    double fuzzSeconds = 0;                            // --fuzz; 0 leaves fuzzed-texts at its seed texts only
    std::uint64_t seed = 1;                            // --seed; the parent picks one when it is not given
};

// The options that carry `settings` to a child, before its "--".
std::vector<std::string> SettingsArguments(const Settings& settings);

// A call that had begun and not returned when the child ended.
struct CallInFlight {
    std::string function;
    unsigned text = 0;  // the number of its text, 0 for none
};

// A child's report as the parent reads it back.
struct ChildReport {
    std::string phase;  // the last phase; empty when none was reported
    std::optional<CallInFlight> inFlight;
    std::string context;                // the last
    std::optional<std::string> closed;  // the report's lost descriptor, "3"
    std::string closedDuring;           // when: "the load", "ProcessBuffer"
    std::optional<std::string> title;
    std::string exception;              // what escaped, as escaped_exception.h describes it; empty when nothing
    std::optional<Status> loadVerdict;  // the first verdict: on the load, for library-loads
    std::optional<Status> verdict;      // the last
    std::string detail;
};

ChildReport ParseReport(std::string_view report);

// The child's side: opens the report file, where every record goes from then on.
bool OpenReport(const std::filesystem::path& file);

// The child's side: one record, written through to the report. Safe in a signal handler.
void WriteRecord(std::string_view keyword, std::string_view words);

// The child's side: opens the report again, without a record, should the plug-in have closed it
// (in a load that is not the rule's to judge).
void RepairReport();

}  // namespace tamrix::host::check
