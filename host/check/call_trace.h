// The child's trace of the plug-in's calls in its report (child_protocol.h): when each call begins
// and returns, the text it was given, and the call a crash came in, so that the parent names the
// call in flight at a crash, an exit or a hang, and keeps its text, whichever thread made it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "host/plugin_library.h"

namespace tamrix::host::check {

// From now on calls are traced into the report, with texts kept in `dir`; a crash of the process
// first notes the call its thread was in. Until then (the tests' own runs of the checks) nothing
// is traced. Once a process.
void StartTrace(const std::filesystem::path& dir);

// The watch that every PluginLibrary of the child reports its calls to: null before StartTrace.
const CallWatch* TraceWatch();

// Saves `text` as what a call given `text.data()` passes from now on, the text to keep should that
// call never return. A check saves each text when it makes or changes it, outside any timed or
// watched stretch; a call on a text never saved names no text. Thread-safe.
void KeepText(std::string_view text);

// A call made without a PluginLibrary, and its return (PluginCalls); safe on any thread, and
// without allocating.
std::uint64_t TraceCallStart(CallWatch::Export call, const void* argument);
void TraceCallEnd(std::uint64_t call);

// Notes in the report what the child does from now on when no call is in flight (child_protocol.h),
// for a check that loads and unloads the library itself; nothing before StartTrace.
void TracePhase(std::string_view phase);

// Notes in the report what the check does to the calls from now on, which the parent adds to a
// crash's, an exit's or a hang's detail ("allocation 301 of 1095 refused"); "" for nothing more.
void TraceContext(std::string_view words);

// Notes in the report the call that the calling thread is in, if any: for a crash handler.
void TraceFault();

}  // namespace tamrix::host::check
