#include "filter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "atomic_file.h"
#include "exit_status.h"
#include "text_io.h"

namespace tamrix::cli {
namespace {

std::string DisplayName(const std::string& file) {
    return file == kStandardInput ? "standard input" : file;
}

std::optional<std::string> ReadText(const std::string& file) {
    return file == kStandardInput ? ReadAll(stdin) : ReadFile(file);
}

// One text from reading to output; false when it failed, with the message already given.
bool FilterOne(const host::PluginLibrary& plugin, const std::string& file, bool inPlace, bool& outputBroken) {
    const std::string name = DisplayName(file);
    const std::optional<std::string> text = ReadText(file);
    if (!text) {
        Fail(kTextFailed, "cannot read " + name + ": " + std::strerror(errno));
        return false;
    }
    // The contract carries NUL-terminated texts, so a NUL inside would silently cut the text short.
    if (const auto nul = text->find('\0'); nul != std::string::npos) {
        Fail(kTextFailed, name + ": NUL byte at offset " + std::to_string(nul) +
                              "; a plug-in takes a text only up to its first NUL, so this one cannot pass whole");
        return false;
    }
    const host::PluginResult result(plugin, plugin.Process(text->c_str()));
    if (!result) {
        Fail(kTextFailed, name + ": the plug-in returned no result");
        return false;
    }
    if (inPlace) {
        std::string error;
        if (!ReplaceAtomically(file, result.get(), error)) {
            Fail(kTextFailed, error + "; " + name + " is unchanged");
            return false;
        }
        return true;
    }
    if (!WriteAll(stdout, result.get())) {
        Fail(kTextFailed, std::string("cannot write standard output: ") + std::strerror(errno));
        outputBroken = true;
        return false;
    }
    return true;
}

}  // namespace

int RunFilter(const host::PluginLibrary& plugin, const std::vector<std::string>& files, bool inPlace) {
    UseBinaryStandardStreams();
    const std::vector<std::string> texts = files.empty() ? std::vector<std::string>{kStandardInput} : files;
    int status = kSuccess;
    bool outputBroken = false;
    for (const std::string& file : texts) {
        bool passed = false;
        try {
            passed = FilterOne(plugin, file, inPlace, outputBroken);
        } catch (const std::bad_alloc&) {
            Fail(kTextFailed, DisplayName(file) + ": not enough memory for the text");
        }
        if (!passed) {
            status = kTextFailed;
        }
        if (outputBroken) {
            break;  // no later result could reach the reader either
        }
    }
    return status;
}

}  // namespace tamrix::cli
