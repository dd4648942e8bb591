#include "leaks.h"

#include <string>
#include <vector>

#include "call_trace.h"
#include "check_texts.h"

namespace tamrix::host::check {

CheckResult CheckLeaks(const PluginLibrary& plugin, AllocationWatch& watch, unsigned calls) {
    std::vector<std::string> texts{std::string(SampleText())};
    for (const std::string_view seed : SeedTexts()) {
        texts.emplace_back(seed);
    }
    for (const std::string& text : texts) {
        KeepText(text);
    }
    plugin.Free(plugin.Process(texts[0].c_str()));
    watch.Start();
    for (unsigned i = 0; i < calls; ++i) {
        plugin.Free(plugin.Process(texts[i % texts.size()].c_str()));
    }
    watch.Stop();
    const std::int64_t blocks = watch.LiveBlocks();
    const std::int64_t bytes = watch.LiveBytes();
    const std::string pairs = std::to_string(calls) + " ProcessBuffer + FreeBuffer pairs";
    if (blocks > 0 || bytes > 0) {
        return Failed(std::to_string(blocks) + " blocks of " + std::to_string(bytes) + " bytes still held after " +
                      pairs + ": " + std::to_string(bytes / calls) + " bytes a call");
    }
    return Passed(pairs + " left no block behind (" + std::to_string(watch.Allocations()) + " allocations)");
}

}  // namespace tamrix::host::check
