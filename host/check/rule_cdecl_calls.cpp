// The rule that every export uses the C calling convention: the caller removes the arguments, so
// the stack pointer is where the caller left it after each call. A __stdcall export pops its own.
#include <string>

#include "host_text.h"
#include "rules.h"

namespace tamrix::host::check {
namespace {

std::string Popping(const char* name, std::ptrdiff_t popped) {
    return std::string(name) + " pops " + std::to_string(popped) + " bytes of its arguments itself (__stdcall?)";
}

}  // namespace

Verdict CdeclCalls(Subject& subject) {
    PluginCalls& calls = *subject.calls;
    calls.Title();
    const HostText text("select a from t");
    // FreeBuffer(NULL) is free-any-order's: this rule frees only real results.
    calls.Free(calls.Process(text.get()));
    calls.Free(calls.Process(text.get()));
    const PluginCalls::Popped& popped = calls.StackPopped();
    if (popped.process != 0) {
        return Fail(Popping("ProcessBuffer", popped.process));
    }
    if (popped.free != 0) {
        return Fail(Popping("FreeBuffer", popped.free));
    }
    if (popped.title != 0) {
        return Fail(Popping("GetTitle", popped.title));
    }
    return Pass();
}

}  // namespace tamrix::host::check
