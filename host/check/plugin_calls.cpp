/*
 * Finds a plug-in's three exports and gives every call to them the same path: a trace entry opens,
 * the measured call runs, the entry closes, and the bytes the callee popped go into a running
 * maximum. The one-argument overloads hand their argument on as the register value too, so each
 * export has a single body that calls it.
 */
#include "plugin_calls.h"

#include <algorithm>
#include <cstring>

#include "call_trace.h"
#include "child_protocol.h"
#include "measured_call.h"

namespace tamrix::host::check {

// `title` must not be null. A NUL at index 4095 still gives 4095; with none before index 4096 the
// loop stops there, without reading that byte, and the answer is nothing.
std::optional<std::size_t> TitleLength(const char* title) {
    std::size_t length = 0;
    while (length < kLongestTitle && title[length] != '\0') {
        ++length;
    }
    return length < kLongestTitle ? std::optional<std::size_t>(length) : std::nullopt;
}
namespace {

// A maximum, so one unbalanced call still shows after later balanced ones; a negative reading is
// lost, since the counts start at 0.
void Keep(std::ptrdiff_t& most, std::ptrdiff_t popped) {
    most = std::max(most, popped);
}

}  // namespace

std::optional<PluginCalls> PluginCalls::Resolve(const SharedLibrary& library) {
    void* title = library.Find("GetTitle");
    void* process = library.Find("ProcessBuffer");
    void* free = library.Find("FreeBuffer");
    if (title == nullptr || process == nullptr || free == nullptr) {
        return std::nullopt;
    }
    return PluginCalls(title, process, free);
}

const char* PluginCalls::Title() {
    const std::uint64_t traced = TraceCallStart(CallWatch::Export::GetTitle, nullptr);
    const MeasuredCall call = CallWithPointer(title_, nullptr);
    TraceCallEnd(traced);
    Keep(popped_.title, call.popped);
    return static_cast<const char*>(call.result);
}

char* PluginCalls::Process(const char* text) {
    // With the text on the stack and in the registers, a callee finds it whichever it reads; only
    // the two-argument form can tell them apart.
    return Process(text, text);
}

char* PluginCalls::Process(const char* text, const void* inRegisters) {
    // Null is a valid argument for the call but has no characters to save.
    if (text != nullptr) {
        // Saved before the call, so that a crash, an exit or a hang inside it leaves the text behind.
        KeepText(text);
    }
    const std::uint64_t traced = TraceCallStart(CallWatch::Export::ProcessBuffer, text);
    const MeasuredCall call = CallWithRegisters(process_, text, inRegisters);
    TraceCallEnd(traced);
    Keep(popped_.process, call.popped);
    return static_cast<char*>(call.result);
}

void PluginCalls::Free(char* block) {
    Free(block, block);
}

void PluginCalls::Free(char* block, const void* inRegisters) {
    const std::uint64_t traced = TraceCallStart(CallWatch::Export::FreeBuffer, block);
    const MeasuredCall call = CallWithRegisters(free_, block, inRegisters);
    TraceCallEnd(traced);
    Keep(popped_.free, call.popped);
}

void CheckingPhase() {
    WriteRecord("phase", "the rule's own checks");
}

}  // namespace tamrix::host::check
