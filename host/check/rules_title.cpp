// The title rule: GetTitle gives one constant text, whatever else the plug-in is asked to do.
#include <optional>
#include <string>
#include <vector>

#include "check_texts.h"
#include "host_text.h"
#include "plugin_calls.h"
#include "rules.h"

namespace tamrix::host::check {

Verdict TitleConstant(Subject& subject) {
    PluginCalls& calls = *subject.calls;
    const char* title = calls.Title();
    if (title == nullptr) {
        return Fail("GetTitle returned NULL");
    }
    const std::optional<std::size_t> length = TitleLength(title);
    if (!length) {
        return Fail("the title has no NUL within " + std::to_string(kLongestTitle) + " bytes");
    }
    const std::string first(title, *length);
    // After many texts, not a few: a title may change only after a few calls.
    std::vector<std::string> texts{"", " select a from b", "hello, world", std::string(SampleText())};
    for (const std::string_view seed : SeedTexts()) {
        texts.emplace_back(seed);
    }
    for (const std::string& text : texts) {
        const HostText input(text);
        calls.Free(calls.Process(input.get()));
        const char* again = calls.Title();
        if (again != title) {
            return Fail("a later call of GetTitle returned another pointer");
        }
        if (first != title) {
            return Fail("the title text changed after a ProcessBuffer call");
        }
    }
    return Pass();
}

}  // namespace tamrix::host::check
