// The options of tamrix, parsed with CLI11.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamrix::cli {

struct CommandLine {
    std::string plugin;                 // PLUGIN: a short name or a library path
    std::vector<std::string> files;     // FILE...; none, or "-", is standard input
    bool inPlace = false;               // -i: each FILE replaced by its result
    bool unixLineBreaks = false;        // --unix: lone LFs handed over as CR LF, the result's CR LF written as LF
    bool quiet = false;                 // --quiet: no warnings
    std::string pluginDir;              // --plugin-dir; empty for the default folders
    bool list = false;                  // -l
    std::string title;                  // --title PLUGIN
    std::vector<std::string> check;     // --check PLUGIN...
    bool checkAll = false;              // --check-all: every plug-in in the plug-in folders
    std::string format = "text";        // --format text|json|junit, of --check
    double timeout = 0;                 // --timeout SECONDS, of each rule and of --list; 0 for the default
    double fuzz = 0;                    // --fuzz SECONDS of fuzzed texts for --check
    std::optional<std::uint64_t> seed;  // --seed S of those texts; a fresh one when absent
    std::string checkRule;              // --check-rule ID, the child side of --check; empty when absent
    std::string checkDir;               // --check-dir DIR, the child's folder
    long long checkParent = 0;          // --check-parent PID, the process that started the child
};

// Fills `line` from the arguments. Returns the exit status when the run ends here: after --help or
// --version (0), or on a usage error (2, with the message already on standard error).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace tamrix::cli
