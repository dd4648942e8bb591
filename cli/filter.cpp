#include "filter.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <new>
#include <optional>

#include "atomic_file.h"
#include "exit_status.h"
#include "file_patterns.h"
#include "file_stamp.h"
#include "host/utf8_path.h"
#include "interrupt_cleanup.h"
#include "line_breaks.h"
#include "nul_search.h"
#include "sql_comments.h"
#include "text_io.h"

namespace tamrix::cli {
namespace {

constexpr const char* kNoResult =
    ": the plug-in returned no result (it may be out of memory, or the result would be over 2 GB, the most a "
    "plug-in may return)";

// What every text of one run shares.
struct Run {
    const host::PluginLibrary& plugin;
    FilterOptions options;
    bool commentWarnings;  // the SQL layout, whose changes to line comments are told
};

std::string DisplayName(const std::string& file) {
    return file == kStandardInput ? "standard input" : file;
}

// The SQL plug-in by its library's name, wherever it was found: only its layout moves lines into
// comments.
bool IsSqlLayout(const host::PluginLibrary& plugin) {
    std::string stem = host::Utf8Name(plugin.Path().stem());
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return stem == "tamrixpluginsql";
}

std::optional<Text> ReadText(const std::optional<std::filesystem::path>& path, std::string& error) {
    return path ? ReadFile(*path, error) : ReadAll(StandardInput(), error);
}

// The text, whole; nothing when it cannot be read or holds a NUL, with the message already given.
std::optional<Text> ReadWhole(const std::optional<std::filesystem::path>& path, const std::string& name) {
    std::string error;
    std::optional<Text> text = ReadText(path, error);
    if (!text) {
        Fail(kTextFailed, "cannot read " + name + ": " + error);
        return std::nullopt;
    }
    // The contract carries NUL-terminated texts, so a NUL inside would silently cut the text short.
    if (const std::size_t offset = FirstNul(text->data(), text->size()); offset != text->size()) {
        Fail(kTextFailed, name + ": NUL byte at offset " + std::to_string(offset) +
                              "; a plug-in takes a text only up to its first NUL, so this one cannot pass whole");
        return std::nullopt;
    }
    return text;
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

// A file that another program cut short, made longer, wrote into or replaced since tamrix opened
// it, whether its text was a view or read: the result is of a text the file no longer holds, or
// only part of it, and -i would write it over the other program's work.
bool ChangedSinceOpened(const std::optional<FileStamp>& before, const std::optional<std::filesystem::path>& path,
                        const std::string& name) {
    if (!before) {
        return false;
    }
    const std::string change = DescribeChange(*before, path ? StampOf(*path) : StampOf(StandardInput()));
    if (change.empty()) {
        return false;
    }
    Fail(kTextFailed, "cannot read " + name + ": its file changed while in use (another program " + change +
                          "); tamrix wrote nothing for it");
    return true;
}

// Whether `part` and `text`, each with the NUL after it, share a byte.
bool Overlaps(std::string_view part, std::string_view text) {
    const auto begin = [](std::string_view bytes) { return reinterpret_cast<std::uintptr_t>(bytes.data()); };
    return begin(part) <= begin(text) + text.size() && begin(text) <= begin(part) + part.size();
}

// From this size on, the comments of a text are looked through on a thread of their own while the
// plug-in works on it: the scan costs about as much as the layout, and a thread less than a
// thousandth of it.
constexpr std::size_t kCommentsBeside = std::size_t{1} << 20;

// The warnings about the comments of `given`, if `wanted`: taken when asked for, or beside the
// plug-in's call for a large text. The future waits for its thread however the text ends.
std::future<std::vector<std::string>> CommentWarningsOf(bool wanted, const std::string& name, std::string_view given) {
    if (!wanted) {
        return {};
    }
    return std::async(given.size() >= kCommentsBeside ? std::launch::async : std::launch::deferred,
                      [name, given] { return CommentWarnings(name, FindCommentChanges(given)); });
}

void WarnAll(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        Warn(warning);
    }
}

// One text from reading to output; false when it failed, with the message already given.
bool FilterOne(const Run& run, const std::string& file, bool& outputBroken) {
    const std::string name = DisplayName(file);
    const FilterOptions options = run.options;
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
    std::optional<Text> text = ReadWhole(path, name);
    if (!text) {
        return false;
    }
    // --unix: the plug-in gets the text as the editor's buffer would hold it, with CR LF.
    const std::string crLf = options.unixLineBreaks ? WithCrLfLineBreaks(text->view()) : std::string();
    const std::string_view given = options.unixLineBreaks ? std::string_view(crLf) : text->view();
    std::future<std::vector<std::string>> comments = CommentWarningsOf(run.commentWarnings, name, given);
    const host::PluginResult result(run.plugin, run.plugin.Process(given.data()));
    if (!result) {
        Fail(kTextFailed, name + kNoResult);
        return false;
    }
    if (ChangedWhileInUse(*text, name)) {
        return false;
    }
    const std::vector<std::string> warnings = comments.valid() ? comments.get() : std::vector<std::string>();
    const std::optional<FileStamp> stamp = text->Stamp();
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
        if (ChangedSinceOpened(stamp, path, name)) {
            return false;
        }
        WarnAll(warnings);
        if (!ReplaceAtomically(*path, bytes, error)) {
            Fail(kTextFailed, error + "; " + name + " is unchanged");
            return false;
        }
        return true;
    }
    if (ChangedSinceOpened(stamp, path, name)) {
        return false;
    }
    WarnAll(warnings);
    if (!WriteAll(StandardOutput(), bytes, error)) {
        Fail(kTextFailed, "cannot write standard output: " + error);
        outputBroken = true;
        return false;
    }
    return true;
}

// The files an argument names: itself, or on Windows those its * and ? match.
std::vector<std::string> FilesOf(const std::string& argument) {
    return IsFilePattern(argument) ? MatchingFiles(argument) : std::vector<std::string>{argument};
}

}  // namespace

int RunFilter(const host::PluginLibrary& plugin, const std::vector<std::string>& files, FilterOptions options) {
    if (options.inPlace) {
        CleanUpOnInterrupt();
    }
    const Run run{plugin, options, !options.quiet && IsSqlLayout(plugin)};
    const std::vector<std::string> arguments = files.empty() ? std::vector<std::string>{kStandardInput} : files;
    int status = kSuccess;
    bool outputBroken = false;
    for (const std::string& argument : arguments) {
        const std::vector<std::string> texts = FilesOf(argument);
        if (texts.empty()) {
            status = Fail(kTextFailed, "no file matches " + argument);
        }
        for (const std::string& file : texts) {
            bool passed = false;
            try {
                passed = FilterOne(run, file, outputBroken);
            } catch (const std::bad_alloc&) {
                Fail(kTextFailed, DisplayName(file) + ": not enough memory for the text");
            }
            if (!passed) {
                status = kTextFailed;
            }
            if (outputBroken) {
                return status;  // no later result could reach the reader either
            }
        }
    }
    return status;
}

}  // namespace tamrix::cli
