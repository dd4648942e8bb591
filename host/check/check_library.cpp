/*
 * Turns one library into a report with one result per rule, in table order. The first rule runs
 * alone through Run, and the load flag it brings back decides whether the others start or are
 * recorded as skipped. Each result points at its rule in the table, so the table must outlive the
 * report.
 */
#include "check_library.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "rule_runner.h"
#include "rule_table.h"

namespace tamrix::host::check {
namespace {

RuleResult Skipped(const Rule& rule, std::string why) {
    return {&rule, Status::Skip, std::move(why), 0};
}

// A rule that does not apply here starts no job and leaves `*loads` as the caller set it.
RuleResult Run(const Rule& rule, const std::filesystem::path& library, const Settings& settings,
               bool* loads = nullptr) {
    if (!AppliesHere(rule)) {
        return Skipped(rule, rule.platforms == Platforms::Windows ? "for Windows libraries only"
                                                                  : "for 32-bit Windows libraries only");
    }
    JobOutcome outcome = RunJob(rule.id, library, settings, TimeLimit(rule, settings));
    if (loads != nullptr) {
        *loads = outcome.loaded;
    }
    return {&rule, outcome.status, std::move(outcome.detail), outcome.seconds};
}

// A function pointer carries no default arguments, so std::async could not call Run without its
// fourth one.
RuleResult RunInThread(const Rule& rule, const std::filesystem::path& library, const Settings& settings) {
    return Run(rule, library, settings);
}

}  // namespace

bool LibraryReport::Keeps() const {
    // The qualifier is needed because this member hides the namespace's Keeps; with no results the
    // answer is true.
    return std::all_of(rules.begin(), rules.end(),
                       [](const RuleResult& result) { return check::Keeps(result.status); });
}

LibraryReport UnfoundLibrary(const std::filesystem::path& name, const std::string& why) {
    LibraryReport report{name, {}};
    const std::span<const Rule> rules = Rules();
    report.rules.push_back({&rules.front(), Status::Fail, why, 0});
    for (const Rule& rule : rules.subspan(1)) {
        report.rules.push_back(Skipped(rule, "the library cannot be found"));
    }
    return report;
}

LibraryReport CheckLibrary(const std::filesystem::path& library, const Settings& settings) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(library, ignored);
    LibraryReport report{absolute, {}};
    report.seed = settings.seed;
    const std::span<const Rule> rules = Rules();
    report.rules.push_back(Run(rules.front(), absolute, settings, &report.loads));
    // The flag is asked, not the status: a first rule that fails after a good load, at the unload
    // say, still lets the others run.
    if (!report.loads) {
        for (const Rule& rule : rules.subspan(1)) {
            report.rules.push_back(Skipped(rule, "the library does not load"));
        }
        return report;
    }
    std::vector<std::future<RuleResult>> running;
    for (const Rule& rule : rules.subspan(1)) {
        running.push_back(
            std::async(std::launch::async, RunInThread, std::cref(rule), std::cref(absolute), std::cref(settings)));
    }
    for (auto& result : running) {
        // Taken in launch order, so a quick third rule still lands behind a slow second one.
        report.rules.push_back(result.get());
    }
    return report;
}

}  // namespace tamrix::host::check
