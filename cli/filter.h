// `tamrix PLUGIN [FILE...]`: each text through the plug-in, to standard output or back into its file.
#pragma once

#include <string>
#include <vector>

#include "host/plugin_library.h"

namespace tamrix::cli {

// The file name that stands for standard input.
inline constexpr const char* kStandardInput = "-";

struct FilterOptions {
    bool inPlace = false;         // each result back into its own file
    bool unixLineBreaks = false;  // each lone LF handed over as CR LF, each CR LF of a result written as LF
    bool quiet = false;           // no warnings
};

// Runs every FILE (UTF-8 names; standard input when there is none) through `plugin`, one
// ProcessBuffer call a file, the results to standard output in order or, in place, each back into
// its own file. On Windows a FILE with * or ? stands for the files it matches. A text that fails
// is reported and skipped; the rest still run. With the SQL plug-in, a text whose line comments
// the layout changes gets a warning. Returns 0, or 1 when any text failed.
int RunFilter(const host::PluginLibrary& plugin, const std::vector<std::string>& files, FilterOptions options);

}  // namespace tamrix::cli
