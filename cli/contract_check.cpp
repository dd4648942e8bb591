/*
 * Judges a plug-in library by a fixed table of rules and prints a pass or fail line for a rule.
 * The parent walks the table by index and starts tamrix again with that index. The child loads the
 * library, looks the index up in the same table and runs the check found there. The check's
 * verdict becomes both the printed line and the child's exit status, from which the parent counts
 * failures and chooses its own status.
 */
#include "contract_check.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contract/plugin_contract.h"
#include "exit_status.h"
#include "host/plugin_library.h"
#include "host/plugin_locator.h"
#include "host/shared_library.h"
#include "host/subprocess.h"
#include "host/utf8_path.h"

#if defined(_WIN32)
#include <windows.h>

#include "host/pe_exports.h"
#else
#include <sys/resource.h>
#endif

namespace tamrix::cli {
namespace {

// A rule's outcome: passed when `failure` is empty, otherwise what went wrong.
struct Verdict {
    std::string failure;
};

const Verdict kPass{};
// `why` must not be empty, because PrintVerdict takes an empty failure for a pass.
Verdict Failed(std::string why) {
    return Verdict{std::move(why)};
}

// What a rule looks at: the loaded library, and the plug-in when all three exports resolve.
struct Subject {
    const host::SharedLibrary& library;
    // Null when PluginLibrary::Open gives no plug-in; OfPlugin tests this before a behaviour check
    // runs.
    const host::PluginLibrary* plugin;
};

struct Export {
    const char* name;
    unsigned ordinal;
};
// The contract's exports, as its header lists them.
#define TAMRIX_EXPORT_ENTRY(name, ordinal) Export{#name, ordinal},
constexpr Export kExports[] = {TAMRIX_EXPORT_LIST(TAMRIX_EXPORT_ENTRY)};
#undef TAMRIX_EXPORT_ENTRY

// Ordinals 1, 2, 3 belong at indexes 0, 1, 2. A list in the order 2, 1, 3 gives false at i = 0,
// since 2 is not 1, and the build stops.
constexpr bool OrdinalsRunFromOne() {
    for (std::size_t i = 0; i < std::size(kExports); ++i) {
        if (kExports[i].ordinal != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(OrdinalsRunFromOne(), "the rules find each export at its ordinal less one");

// The index is a template parameter so that each export gets a plain function that fits
// Rule::check. ExportsName<1> checks the entry with ordinal 2.
template <std::size_t I>
Verdict ExportsName(const Subject& subject) {
    constexpr Export kExport = kExports[I];
    if (subject.library.Find(kExport.name) == nullptr) {
        return Failed("the library has no export of that name");
    }
#if defined(_WIN32)
    const auto ordinal = host::ExportOrdinal(subject.library.Handle(), kExport.name);
    // An empty optional is unequal to every number, so this one test catches both a wrong ordinal
    // and an unlisted name; the message then tells them apart.
    if (ordinal != kExport.ordinal) {
        return Failed(ordinal ? "it has ordinal " + std::to_string(*ordinal) : "the export table does not list it");
    }
#endif
    return kPass;
}

Verdict TitleIsConstant(const host::PluginLibrary& plugin) {
    const char* title = plugin.Title();
    if (title == nullptr) {
        return Failed("GetTitle returned NULL");
    }
    // A copy of the text, since comparing pointers alone would miss a title rewritten in place.
    const std::string first = title;
    for (int call = 0; call < 3; ++call) {
        plugin.Free(plugin.Process(" select a from b"));
        if (plugin.Title() != title) {
            return Failed("a later call returned another pointer");
        }
        if (first != title) {
            return Failed("the title text changed after a ProcessBuffer call");
        }
    }
    return kPass;
}

// A block returned by mistake is still released before the rule fails.
Verdict NullGivesNull(const host::PluginLibrary& plugin) {
    char* result = plugin.Process(nullptr);
    if (result != nullptr) {
        plugin.Free(result);
        return Failed("ProcessBuffer(NULL) returned a block");
    }
    return kPass;
}

// An empty text must give a block whose first byte is NUL; a NULL result fails, unlike in
// NullGivesNull.
Verdict EmptyGivesNulOnly(const host::PluginLibrary& plugin) {
    const host::PluginResult result(plugin, plugin.Process(""));
    if (!result) {
        return Failed("ProcessBuffer(\"\") returned NULL");
    }
    if (result.get()[0] != '\0') {
        return Failed("the result holds " + std::to_string(std::strlen(result.get())) + " bytes before its NUL");
    }
    return kPass;
}

// There is no result to compare: returning from both calls is the pass. A crash ends the child,
// and CheckContract reports it from the exit status.
Verdict FreeNullIsHarmless(const host::PluginLibrary& plugin) {
    plugin.Free(nullptr);
    plugin.Free(nullptr);
    return kPass;
}

// The inner scope releases the second result while the first is still held. Comparing the first
// with a copy, before and after that release, shows whether the two blocks share storage.
Verdict ResultsReleaseInReverse(const host::PluginLibrary& plugin) {
    const host::PluginResult first(plugin, plugin.Process(" select a, b from t where x = 1 order by a"));
    if (!first) {
        return Failed("no first result");
    }
    const std::string kept = first.get();
    {
        const host::PluginResult second(plugin, plugin.Process(" delete from log where day < 3"));
        if (!second) {
            return Failed("no second result");
        }
        if (kept != first.get()) {
            return Failed("the first result changed when the second was made");
        }
    }
    if (kept != first.get()) {
        return Failed("the first result changed when the second was released");
    }
    return kPass;
}

// Texts of every shape a host may pass: short and long, blanks only, every byte value.
std::vector<std::string> RoundTripTexts() {
    // Starts at 1 because a zero byte would end the text early; the string holds 255 bytes.
    std::string everyByte;
    for (int b = 1; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    // Whole 73-byte lines are added until the text reaches 1 MiB (1,048,576 bytes), so it ends
    // after 14,365 lines with 1,048,645 bytes.
    std::string large;
    while (large.size() < (1u << 20)) {
        large += "select a, b from t inner join u on t.k = u.k where x = 'on' order by a;\r\n";
    }
    return {"x", " \t \r\n\r\n \t", "hello, world\r\n", everyByte, "\xA4\x80\xFF\xC3\xA9", large};
}

// The results' contents are not judged, only that each exists and can be read to its NUL. The
// volatile length keeps the compiler from dropping the strlen, whose reading is the test.
Verdict TextsRoundTrip(const host::PluginLibrary& plugin) {
    for (const std::string& text : RoundTripTexts()) {
        const host::PluginResult result(plugin, plugin.Process(text.c_str()));
        if (!result) {
            return Failed("no result for a text of " + std::to_string(text.size()) + " bytes");
        }
        // A host reads the result up to its NUL, and so does the check: a result without one crashes.
        [[maybe_unused]] const volatile std::size_t length = std::strlen(result.get());
    }
    return kPass;
}

// A rule about the plug-in's behaviour: it needs all three exports, which rules of their own check.
template <Verdict (*Check)(const host::PluginLibrary&)>
Verdict OfPlugin(const Subject& subject) {
    // With an export missing, the rule fails here without calling into the plug-in.
    return subject.plugin != nullptr ? Check(*subject.plugin) : Failed("needs all three exports");
}

struct Rule {
    std::string_view name;
    Verdict (*check)(const Subject&);
};

// One rule for each export of the list, whose ordinals run from 1.
#if defined(_WIN32)
#define TAMRIX_EXPORT_RULE(name, ordinal) {"exports " #name " as ordinal " #ordinal, ExportsName<(ordinal)-1>},
#else
#define TAMRIX_EXPORT_RULE(name, ordinal) {"exports " #name, ExportsName<(ordinal)-1>},
#endif

// Must stay the index of the loading rule in kRules: CheckContract stops at a failure of this one.
constexpr std::size_t kLoadRule = 0;
// A rule's position is its number on the child's command line, so parent and child must use the
// same order. The first check can simply pass, because RunContractRule has already loaded the
// library by then and reports a failed load itself.
constexpr auto kRules = std::to_array<Rule>({
    {"the library loads", [](const Subject&) { return kPass; }},
    TAMRIX_EXPORT_LIST(TAMRIX_EXPORT_RULE){"GetTitle gives one constant text", OfPlugin<TitleIsConstant>},
    {"ProcessBuffer(NULL) gives NULL", OfPlugin<NullGivesNull>},
    {"an empty text gives a result holding only NUL", OfPlugin<EmptyGivesNulOnly>},
    {"FreeBuffer(NULL) does nothing", OfPlugin<FreeNullIsHarmless>},
    {"two results released in reverse order, the first intact", OfPlugin<ResultsReleaseInReverse>},
    {"texts of every kind go through without a crash", OfPlugin<TextsRoundTrip>},
});

#undef TAMRIX_EXPORT_RULE

// Flushed at once because parent and children write to the same output: a line left in the
// parent's buffer would come out after the child's.
void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The returned status becomes the child's exit status; CheckContract ignores it when it prints for
// a child that died.
int PrintVerdict(const Rule& rule, const Verdict& verdict) {
    const bool passed = verdict.failure.empty();
    PrintLine((passed ? "pass  " : "fail  ") + std::string(rule.name) + (passed ? "" : ": " + verdict.failure));
    return passed ? kSuccess : kTextFailed;
}

#if defined(_WIN32)
// Ending the process with the exception code as its exit status lets the parent tell a crash from
// a rule that failed.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

// A crash in the plug-in ends this child with the crash's own code, silently: no core file, no
// error dialog, no debugger.
void EndQuietlyOnCrash() {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndWithExceptionCode);
#else
    // Both the soft and the hard limit are zero, so an unprivileged process cannot raise it again.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif
}

}  // namespace

int RunContractRule(const std::filesystem::path& library, std::size_t rule) {
    if (rule >= kRules.size()) {
        return Fail(kUsageOrLoadFailed, "there is no contract rule " + std::to_string(rule));
    }
    // Comes before the load, since a library's initialisers run while it loads and may crash too.
    EndQuietlyOnCrash();
    std::string error;
    const auto loaded = host::SharedLibrary::Load(library, error);
    if (!loaded) {
        return PrintVerdict(kRules[rule], Failed(error));
    }
    // A second load of the same file shares the module the first one loaded.
    const auto plugin = host::PluginLibrary::Open(library, error);
    // `loaded` and `plugin` outlive the check, which only borrows them through Subject. The error
    // from Open is not printed; a null plug-in makes the behaviour rules fail with their own text.
    return PrintVerdict(kRules[rule], kRules[rule].check(Subject{*loaded, plugin.get()}));
}

int CheckContract(const std::filesystem::path& library) {
    // Each child writes its line straight to the shared standard output, after this one's.
    PrintLine("checking " + host::Utf8Name(library));
    std::size_t failed = 0;
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        std::string error;
        const auto end = host::RunProcess(host::ExecutablePath(),
                                          {"--check-rule", std::to_string(i), host::Utf8Name(library)}, {}, error);
        if (!end) {
            return Fail(kUsageOrLoadFailed, "cannot run the check: " + error);
        }
        // With status 0 or 1 the child has printed its own line. Any other ending means it may not
        // have, so the parent prints the failure in its place.
        if (!end->Exited(kSuccess) && !end->Exited(kTextFailed)) {
            PrintVerdict(kRules[i], Failed("the plug-in " + end->Describe()));
        }
        if (!end->Exited(kSuccess)) {
            // A library that does not load would fail every later rule as well, so the run ends
            // here with status 2 and no summary.
            if (i == kLoadRule) {
                return kUsageOrLoadFailed;
            }
            ++failed;
        }
    }
    // The count is of failures if there are any, otherwise of all rules: with ten rules, two
    // failures read "2 of 10 rules fail" and none "10 of 10 rules pass".
    const std::string count = std::to_string(failed == 0 ? kRules.size() : failed);
    PrintLine(host::Utf8Name(library.filename()) + ": " + count + " of " + std::to_string(kRules.size()) + " rules " +
              (failed == 0 ? "pass" : "fail"));
    return failed == 0 ? kSuccess : kTextFailed;
}

}  // namespace tamrix::cli
