/*
 * Turns the parsed command line into a check run and its outcome into an exit status. The parent
 * side first gathers the libraries, then checks them one by one and prints the reports. A library
 * that cannot be found stays in the list with its reason, so it neither stops the others nor drops
 * out of the JSON and JUnit reports. The child side runs a single rule on one library, with
 * settings built by the same function.
 */
#include "check_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "exit_status.h"
#include "host/check/check_library.h"
#include "host/check/child.h"
#include "host/check/report.h"
#include "host/plugin_locator.h"
#include "host/utf8_path.h"

namespace tamrix::cli {
namespace {

namespace check = host::check;

void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

check::Settings CheckSettings(const CommandLine& line) {
    check::Settings settings;
    // Zero means no --timeout was given and keeps the default in Settings; 0.25 becomes 250 ms.
    if (line.timeout > 0) {
        settings.timeout = std::chrono::milliseconds(std::llround(line.timeout * 1000.0));
    }
    settings.fuzzSeconds = line.fuzz;
    // A run without --seed gets one of its own, which its report prints for a replay.
    settings.seed = line.seed.value_or(std::random_device{}());
    return settings;
}

int RunCheck(const CommandLine& line, const std::vector<std::filesystem::path>& directories) {
    const check::Format format = check::FormatFromName(line.format).value_or(check::Format::Text);
    int status = kSuccess;
    // Each library named, or the reason it cannot be found, in the order of the command line.
    std::vector<std::pair<std::filesystem::path, std::string>> libraries;
    for (const std::string& name : line.check) {
        std::string error;
        if (const auto path = host::LocatePlugin(name, directories, error)) {
            libraries.emplace_back(*path, "");
        } else {
            status = Fail(kUsageOrLoadFailed, error);
            libraries.emplace_back(host::PathFromUtf8(name), error);
        }
    }
    // --check and --check-all may come together: the folder's plug-ins follow the named ones, and
    // duplicates are not merged.
    if (line.checkAll) {
        const auto found = host::ListPlugins(directories);
        if (found.empty()) {
            status = Fail(kUsageOrLoadFailed, "no plug-ins in " + host::FolderList(directories));
        }
        for (const auto& path : found) {
            libraries.emplace_back(path, "");
        }
    }
    std::vector<check::LibraryReport> reports;
    for (const auto& [library, unfound] : libraries) {
        if (!unfound.empty()) {
            // The text format prints nothing more for this library, as Fail has already reported
            // it.
            reports.push_back(check::UnfoundLibrary(library, unfound));
            continue;
        }
        // Settings are made anew for each library, so without --seed each draws its own seed.
        reports.push_back(check::CheckLibrary(library, CheckSettings(line)));
        const check::LibraryReport& report = reports.back();
        if (format == check::Format::Text) {
            Print(check::TextReport(report));
        }
        // The worst outcome wins: after a broken rule (1) and a failed load (2), a library that
        // passes leaves the status at 2.
        status = std::max(status, !report.loads ? kUsageOrLoadFailed : report.Keeps() ? kSuccess : kTextFailed);
    }
    // Both formats make one document of all reports, so they wait for the loop to end. With no
    // reports JSON prints nothing, while JUnit is still written.
    if (format == check::Format::Json && !reports.empty()) {
        Print(check::JsonReport(reports));
    } else if (format == check::Format::Junit) {
        Print(check::JunitReport(reports));
    }
    return status;
}

int RunCheckChild(const CommandLine& line) {
    const int status = check::RunChild(line.checkRule, host::PathFromUtf8(line.plugin),
                                       host::PathFromUtf8(line.checkDir), CheckSettings(line), line.checkParent);
    // Any status but 2 goes back as RunChild gave it.
    if (status == 2) {
        return Fail(kUsageOrLoadFailed, "cannot run the rule " + line.checkRule + ": there is no such rule, or " +
                                            line.checkDir + " takes no report");
    }
    return status;
}

}  // namespace tamrix::cli
