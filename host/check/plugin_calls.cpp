/*
 * Wraps every plug-in call in one sequence: a phase record naming the function, the measured call
 * through an untyped pointer, the largest stack pop kept for that function, and a phase record
 * that hands over to the child's own checks. When a call never returns, the last phase written
 * therefore names the function it was in.
 */
#include "plugin_calls.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "child_protocol.h"
#include "measured_call.h"

namespace tamrix::host::check {

std::optional<std::size_t> TitleLength(const char* title) {
    std::size_t length = 0;
    // The limit is tested before the byte is read: a NUL at index 4095 gives the length 4095, and
    // 4096 bytes without one give nothing. `title` must not be null.
    while (length < kLongestTitle && title[length] != '\0') {
        ++length;
    }
    return length < kLongestTitle ? std::optional<std::size_t>(length) : std::nullopt;
}
namespace {

// Pops of 0, 8 and 0 bytes leave 8, so a later balanced call does not hide an earlier one.
void Keep(std::ptrdiff_t& most, std::ptrdiff_t popped) {
    most = std::max(most, popped);
}

}  // namespace

std::optional<PluginCalls> PluginCalls::Resolve(const SharedLibrary& library, std::filesystem::path textFile) {
    void* title = library.Find("GetTitle");
    void* process = library.Find("ProcessBuffer");
    void* free = library.Find("FreeBuffer");
    if (title == nullptr || process == nullptr || free == nullptr) {
        return std::nullopt;
    }
    return PluginCalls(title, process, free, std::move(textFile));
}

const char* PluginCalls::Title() {
    WriteRecord("phase", "GetTitle");
    const MeasuredCall call = CallWithPointer(title_, nullptr);
    Keep(popped_.title, call.popped);
    CheckingPhase();
    return static_cast<const char*>(call.result);
}

char* PluginCalls::Process(const char* text) {
    WriteRecord("phase", "ProcessBuffer");
    // Null still goes to the plug-in, but a string_view cannot be made from it.
    if (text != nullptr) {
        // Saved before the call, so that a crash, an exit or a hang inside it leaves the text behind.
        SaveText(text);
    }
    const MeasuredCall call = CallWithPointer(process_, text);
    Keep(popped_.process, call.popped);
    CheckingPhase();
    return static_cast<char*>(call.result);
}

void PluginCalls::Free(char* block) {
    WriteRecord("phase", "FreeBuffer");
    Keep(popped_.free, CallWithPointer(free_, block).popped);
    CheckingPhase();
}

void PluginCalls::SaveText(std::string_view text) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the record announces them.
    std::ofstream(textFile_, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    WriteRecord("text", "");
}

void CheckingPhase() {
    WriteRecord("phase", "the rule's own checks");
}

}  // namespace tamrix::host::check
