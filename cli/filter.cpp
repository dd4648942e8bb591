#include "filter.h"

#include <cstdint>
#include <new>
#include <optional>

#include "atomic_file.h"
#include "exit_status.h"
#include "host/utf8_path.h"
#include "interrupt_cleanup.h"
#include "line_breaks.h"
#include "nul_search.h"
#include "text_io.h"

namespace tamrix::cli {
namespace {

constexpr const char* kNoResult =
    ": the plug-in returned no result (it may be out of memory, or the result would be over 2 GB, the most a "
    "plug-in may return)";

std::string DisplayName(const std::string& file) {
    return file == kStandardInput ? "standard input" : file;
}

std::optional<Text> ReadText(const std::optional<std::filesystem::path>& path, std::string& error) {
    return path ? ReadFile(*path, error) : ReadAll(StandardInput(), error);
}

// A view of a file shows what other programs write into it meanwhile: a NUL that came in after
// the text was checked has cut the plug-in's text short.
bool ChangedWhileInUse(const Text& text, const std::string& name) {
    if (!text.IsViewOfFile()) {
        return false;
    }
    const std::size_t offset = FirstNul(text.data(), text.size());
    if (offset == text.size() && text.data()[offset] == '\0') {
        return false;
    }
    const std::string what =
        offset == text.size() ? "the NUL after it is gone" : "a NUL byte is now at offset " + std::to_string(offset);
    Fail(kTextFailed, name + ": another program wrote into it while it was in use (" + what +
                          "), so the plug-in took only part of it; tamrix wrote nothing for it");
    return true;
}

// Whether `part` and `text`, each with the NUL after it, share a byte.
bool Overlaps(std::string_view part, std::string_view text) {
    const auto begin = [](std::string_view bytes) { return reinterpret_cast<std::uintptr_t>(bytes.data()); };
    return begin(part) <= begin(text) + text.size() && begin(text) <= begin(part) + part.size();
}

// One text from reading to output; false when it failed, with the message already given.
bool FilterOne(const host::PluginLibrary& plugin, const std::string& file, FilterOptions options, bool& outputBroken) {
    const std::string name = DisplayName(file);
    std::string error;
    std::optional<std::filesystem::path> path;
    if (file != kStandardInput) {
        path = host::PathFromUtf8(file);
    }
    // What -i would replace is known, and refused when it is no regular file, before a byte is read.
    if (options.inPlace && !(path = ReplaceableFile(*path, error))) {
        Fail(kTextFailed, error);
        return false;
    }
    std::optional<Text> text = ReadText(path, error);
    if (!text) {
        Fail(kTextFailed, "cannot read " + name + ": " + error);
        return false;
    }
    // The contract carries NUL-terminated texts, so a NUL inside would silently cut the text short.
    if (const std::size_t offset = FirstNul(text->data(), text->size()); offset != text->size()) {
        Fail(kTextFailed, name + ": NUL byte at offset " + std::to_string(offset) +
                              "; a plug-in takes a text only up to its first NUL, so this one cannot pass whole");
        return false;
    }
    const host::PluginResult result(plugin, plugin.Process(text->data()));
    if (!result) {
        Fail(kTextFailed, name + kNoResult);
        return false;
    }
    if (ChangedWhileInUse(*text, name)) {
        return false;
    }
    std::string copy;
    std::string_view bytes = result.get();
    if (options.unixLineBreaks) {
        copy = WithUnixLineBreaks(bytes);
        bytes = copy;
    }
    if (options.inPlace) {
        // Windows renames nothing over a file while a view of it is mapped, so the text goes
        // first; a result inside it (a faulty plug-in's) is copied out beforehand.
        if (Overlaps(bytes, text->view())) {
            copy.assign(bytes);
            bytes = copy;
        }
        text.reset();
        if (!ReplaceAtomically(*path, bytes, error)) {
            Fail(kTextFailed, error + "; " + name + " is unchanged");
            return false;
        }
        return true;
    }
    if (!WriteAll(StandardOutput(), bytes, error)) {
        Fail(kTextFailed, "cannot write standard output: " + error);
        outputBroken = true;
        return false;
    }
    return true;
}

}  // namespace

int RunFilter(const host::PluginLibrary& plugin, const std::vector<std::string>& files, FilterOptions options) {
    if (options.inPlace) {
        CleanUpOnInterrupt();
    }
    const std::vector<std::string> texts = files.empty() ? std::vector<std::string>{kStandardInput} : files;
    int status = kSuccess;
    bool outputBroken = false;
    for (const std::string& file : texts) {
        bool passed = false;
        try {
            passed = FilterOne(plugin, file, options, outputBroken);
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
