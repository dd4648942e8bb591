#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "filter.h"
#include "host/utf8_path.h"

namespace tamrix::cli {
namespace {

constexpr const char* kDescription =
    "Runs a Tamrix plug-in over texts, as the editor host does: each FILE (standard input when there is "
    "none) is one text, passed to the plug-in's ProcessBuffer, and the results go to standard output in "
    "order.";

// The examples, in the shell of each platform: on Windows cmd, which hands * and ? to tamrix.
#if defined(_WIN32)
constexpr const char* kExamples =
    "Examples (cmd; in a .bat file write %%f for %f):\n"
    "  tamrix sql < query.sql > laid-out.sql\n"
    "  type query.sql | tamrix sql\n"
    "  tamrix sql -i reports\\*.sql             lays out every .sql file in reports in place\n"
    "  for %f in (*.sql) do tamrix sql \"%f\" > \"laid-out\\%f\"\n"
    "  tamrix --list                           shows the plug-ins and their titles\n"
    "  tamrix --check TamrixPluginMine.dll\n"
    "  tamrix --check-all --format junit > check.xml\n"
    "\n"
    "A FILE with * or ? stands for the files it matches in its folder, in the order of their names; one that "
    "matches none is an error (status 1).\n";
#else
constexpr const char* kExamples =
    "Examples:\n"
    "  tamrix sql < query.sql > laid-out.sql\n"
    "  printf 'select a from t where x = 1' | tamrix sql\n"
    "  tamrix sql -i one.sql two.sql       lays out both files in place\n"
    "  tamrix --list                       shows the plug-ins and their titles\n"
    "  tamrix --check ./TamrixPluginMine.so\n"
    "  tamrix --check-all --format junit > check.xml\n";
#endif

constexpr const char* kPluginNote =
    "PLUGIN is a short name, in any case, for the library TamrixPlugin<Name> in the plug-in folder "
    "(beside tamrix, then ../lib/tamrix), or a path to a library file.\n"
    "\n";

// What a user of the SQL layout must know before putting it into a hook or a check.
constexpr const char* kSqlNotes =
    "\n"
    "The SQL layout is not idempotent: laid out again, its output changes (select a from t gives an empty line, "
    "SELECT a and FROM t; the second pass puts one blank on the empty line, the third indents every line by "
    "it), so it is no formatter for a hook or a CI check that fails when a file changes. It knows no "
    "comments: it joins the line after a -- or # comment onto the comment, and starts a new line before a "
    "clause keyword inside one; tamrix warns with the numbers of such lines (--quiet silences it).\n"
    "\n";

constexpr const char* kFooterEnd =
    "--check runs each rule in a process of its own under a time limit (--timeout, 10 s by default, more "
    "for the rules that make many calls); a "
    "rule passes only when its process says so. Rules: library-loads (loads and unloads, doing nothing "
    "else), exports-exactly-three (GetTitle, ProcessBuffer, FreeBuffer and no other export, which "
    "fails the rule too; on Windows with ordinals 2, 3, 1 and the file's own name), imports-system-only "
    "(Windows: no DLL beyond the system's), title-constant, null-gives-null, empty-gives-nul, "
    "input-read-only (the text is in read-only memory ending at its NUL), result-new-block, "
    "free-any-order, texts-of-every-kind, cdecl-calls (32-bit Windows: no export pops its arguments or takes "
    "them in registers), "
    "load-cycles (300 loads leave no TLS slot, thread, handle or memory; the message says what grows a "
    "load and what most often keeps it), overlapping-calls (8 threads), allocation-failure (each allocation of a call "
    "refused "
    "in turn, or the first ones and a spread to the last), leaks (1,000 calls on texts up to 1 MB: heap "
    "blocks, the run-time's own, mapped memory), linear-cost (4 MB vs 256 KB, at most 4 times the cost a "
    "byte), fuzzed-texts (the seed texts, and --fuzz SECONDS of random ones, 0 by default; --seed S, "
    "which every report prints, replays them). A slow plug-in gets fewer and shorter texts. "
    "Each ends pass, fail, crash, timeout or skip (not for this platform, or needs what another rule "
    "found missing). A text in flight when a rule crashed, exited or timed out is kept in a file the "
    "report names.\n"
    "\n"
    "Exit status: 0 on success, 1 when a text (or a --check rule) failed, 2 for a usage error or a "
    "plug-in that cannot be found or loaded.";

// CLI11's own check would read the name in the ANSI code page on Windows; tamrix holds UTF-8.
CLI::Validator ExistingFolder() {
    return CLI::Validator(
        [](const std::string& name) {
            std::error_code ignored;
            return std::filesystem::is_directory(host::PathFromUtf8(name), ignored)
                       ? std::string()
                       : "Directory does not exist: " + name;
        },
        "");
}

// Seconds within [least, most]: a limit of years overflows the clocks that measure it, and NaN
// compares with nothing.
CLI::Validator SecondsBetween(double least, double most) {
    return CLI::Validator(
        [least, most](const std::string& text) {
            double seconds = 0;
            if (CLI::detail::lexical_cast(text, seconds) && seconds >= least && seconds <= most) {
                return std::string();
            }
            char range[96];
            std::snprintf(range, sizeof range, "%s is not a number of seconds from %g to %g", text.c_str(), least,
                          most);
            return std::string(range);
        },
        "");
}

// The limits of --timeout and --fuzz: a tenth of a second is less than any child needs to start, a
// day more than any check needs.
constexpr double kLeastTimeout = 0.1;
constexpr double kMostSeconds = 86400;

constexpr const char* kInPlaceHelp =
    "Replace each FILE by its result, atomically: the original is always either wholly old or wholly new "
    "(more below)";

constexpr const char* kInPlaceNotes =
    "\n\n"
    "In place (-i): only regular files, and none that is read-only (on Linux without write permission for\n"
    "you, or for anyone; on Windows with the read-only attribute); anything else is refused and left as it\n"
    "is. A symbolic link is followed and its target replaced. The new file keeps the mode, setuid, setgid\n"
    "and sticky bits included, and where allowed the owner and group (on Windows the attributes and access\n"
    "control list). It is a new file under the same name: other hard links to the old one keep the old\n"
    "text. SIGINT, SIGTERM or SIGHUP (Ctrl-C, Ctrl-Break) removes the temporary file and ends tamrix with\n"
    "status 128 + the signal's number.\n"
    "\n"
    "In Vim, on a Unix-format buffer: :%!tamrix sql --unix";

// Help that shows each option with its argument only; which options exclude which is told in words.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string& type = option->get_type_name();
        return type.empty() ? "" : " " + type;
    }
};

void Define(CLI::App& app, CommandLine& line) {
    app.set_version_flag("--version", std::string("tamrix ") + TAMRIX_VERSION, "Print the version and exit");
    auto* plugin = app.add_option("PLUGIN", line.plugin, "The plug-in to run")->type_name("");
    auto* files = app.add_option("FILE", line.files, "Texts to run through it; - is standard input")->type_name("");
    auto* inPlace = app.add_flag("-i,--in-place", line.inPlace, kInPlaceHelp);
    app.add_flag("--unix", line.unixLineBreaks,
                 "For text with Unix line breaks: tamrix hands the plug-in each lone LF as CR LF and writes each "
                 "CR LF of the result as LF (done by tamrix on both sides, not by the plug-in)");
    app.add_flag("--quiet", line.quiet, "No warnings, such as the one about comments that the SQL layout changes");
    app.add_option("--plugin-dir", line.pluginDir, "Look plug-ins up in DIR only")
        ->type_name("DIR")
        ->check(ExistingFolder());
    auto* list = app.add_flag("-l,--list", line.list, "List the plug-ins in the plug-in folder with their titles");
    auto* title = app.add_option("--title", line.title, "Print the plug-in's title")->type_name("PLUGIN");
    auto* check = app.add_option("--check", line.check,
                                 "Check libraries against the plug-in contract, one line per rule; exit status 0 "
                                 "only if every library keeps it")
                      ->type_name("PLUGIN...")
                      ->expected(1, -1);
    auto* checkAll =
        app.add_flag("--check-all", line.checkAll, "Check every plug-in in the plug-in folder, as --check does");
    app.add_option("--format", line.format, "The report of --check: text (the default), json or junit")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json", "junit"}).description(""));
    app.add_option("--timeout", line.timeout,
                   "Time limit of each --check rule, and of opening each library for --list and --title")
        ->type_name("SECONDS")
        ->check(SecondsBetween(kLeastTimeout, kMostSeconds));
    app.add_option("--fuzz", line.fuzz,
                   "Seconds of random and mutated texts for the --check rule fuzzed-texts "
                   "(default 0: none)")
        ->type_name("SECONDS")
        ->check(SecondsBetween(0, kMostSeconds));
    app.add_option("--seed", line.seed,
                   "Seed of the --fuzz texts; every --check report prints it, so that a failure replays with it")
        ->type_name("S");
    // The child side of --check: one rule on the library after "--" (host/check/child_protocol.h).
    auto* checkRule = app.add_option("--check-rule", line.checkRule)->group("");
    app.add_option("--check-dir", line.checkDir)->group("")->needs(checkRule);
    app.add_option("--check-parent", line.checkParent)->group("")->needs(checkRule);

    for (CLI::Option* command : {list, title, check, checkAll}) {
        command->excludes(plugin)->excludes(files)->excludes(inPlace);
    }
    list->excludes(title)->excludes(check)->excludes(checkAll);
    title->excludes(check)->excludes(checkAll);
}

// What CLI11 cannot say: PLUGIN is needed unless another command is given, and -i needs real files.
std::optional<std::string> UsageProblem(const CommandLine& line) {
    const bool command = line.list || !line.title.empty() || !line.check.empty() || line.checkAll;
    if (!line.checkRule.empty()) {
        return line.plugin.empty() ? std::optional<std::string>("--check-rule needs the library after --")
                                   : std::nullopt;
    }
    if (!command && line.plugin.empty()) {
        return "name the PLUGIN to run (tamrix --list shows the plug-ins, tamrix --help the options)";
    }
    if (line.inPlace && line.files.empty()) {
        return "--in-place needs a FILE to replace (tamrix --help shows the options)";
    }
    if (line.inPlace && std::find(line.files.begin(), line.files.end(), kStandardInput) != line.files.end()) {
        return "--in-place cannot replace standard input (-); name the files to replace";
    }
    return std::nullopt;
}

// Whether `argument`, which begins with a single '-', is more than one short option. CLI11 would
// read -h.so as -h followed by more short options, show the help and exit 0 in place of checking
// the library or running the text. No two of tamrix's short options (-h, -i, -l) go together, so
// such an argument names a file.
bool IsShortOptionsRun(std::string_view argument) {
    return argument.size() > 2 && argument[0] == '-' && argument[1] != '-';
}

// The arguments as CLI11 is to read them: a name among --check's libraries that begins with '-',
// or any name after a -- on a command line with --check, goes to --check as --check=NAME, since
// CLI11 ends the list at anything that looks like an option and reads on after a -- that follows
// a --check as if it were not there.
// Any other argument such as -h.sql is a usage error, whose message this returns; such a FILE goes
// after --.
std::optional<std::string> ArgumentsToParse(const CLI::App& app, int argc, char** argv,
                                            std::vector<std::string>& arguments) {
    bool inCheck = false;
    bool checks = false;  // --check came, in either spelling
    bool reopen = false;  // the last library went as --check=NAME: the next needs a --check again
    // A --check just before libraries that go as --check=NAME names nothing of its own.
    const auto dropBareCheck = [&arguments] {
        if (!arguments.empty() && arguments.back() == "--check") {
            arguments.pop_back();
        }
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--" && checks) {
            // CLI11 would end the list here and read what follows as options: -h.so as -h.
            dropBareCheck();
            for (int j = i + 1; j < argc; ++j) {
                arguments.push_back("--check=" + std::string(argv[j]));
            }
            break;
        }
        if (argument == "--") {
            arguments.insert(arguments.end(), argv + i, argv + argc);
            break;
        }
        if (IsShortOptionsRun(argument)) {
            if (!inCheck) {
                return "there is no option " + std::string(argument) +
                       "; a FILE whose name begins with - goes after --, as in tamrix PLUGIN -- " +
                       std::string(argument);
            }
            dropBareCheck();
            arguments.push_back("--check=" + std::string(argument));
            reopen = true;
            continue;
        }
        if (argument.starts_with('-')) {
            inCheck = argument == "--check";
            checks = checks || inCheck || argument.starts_with("--check=");
            reopen = false;
        } else if (reopen) {
            arguments.emplace_back("--check");
            reopen = false;
        }
        arguments.emplace_back(argument);
        // An option's value, whatever it looks like, stays the option's.
        const CLI::Option* option = argument.starts_with('-') && argument.find('=') == std::string_view::npos
                                        ? app.get_option_no_throw(std::string(argument))
                                        : nullptr;
        if (!inCheck && option != nullptr && option->get_expected_min() > 0 && i + 1 < argc) {
            arguments.emplace_back(argv[++i]);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
    CLI::App app(kDescription, "tamrix");
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(std::string(kPluginNote) + kExamples + kSqlNotes + kFooterEnd + kInPlaceNotes);
    // On Windows the parser would otherwise take /tmp/a.sql for an option named tmp/a.sql; a
    // file named from the root of the drive must stay a file.
    app.allow_windows_style_options(false);
    Define(app, line);
    std::vector<std::string> arguments;
    if (const auto problem = ArgumentsToParse(app, argc, argv, arguments)) {
        return Fail(kUsageOrLoadFailed, *problem);
    }
    std::vector<char*> pointers{argv[0]};
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& done) {
        return app.exit(done);  // --help or --version, printed on standard output
    } catch (const CLI::ParseError& error) {
        return Fail(kUsageOrLoadFailed, std::string(error.what()) + " (tamrix --help shows the options)");
    }
    if (const auto problem = UsageProblem(line)) {
        return Fail(kUsageOrLoadFailed, *problem);
    }
    return std::nullopt;
}

}  // namespace tamrix::cli
