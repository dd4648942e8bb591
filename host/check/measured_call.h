// Calls into a plug-in that also measure what the call did to the stack pointer: on 32-bit
// Windows a __stdcall function pops its own arguments, which a C caller does again.
#pragma once

#include <cstddef>

namespace tamrix::host::check {

struct MeasuredCall {
    void* result;
    std::ptrdiff_t popped;  // bytes the callee removed from the stack; 0 for the C convention
};

// Calls `function` with the one pointer `argument` on the stack (a function of no arguments ignores
// it) and keeps the stack right whatever the callee pops. On 32-bit x86 the registers ECX and EDX,
// where a __fastcall function takes its first two arguments, hold `inRegisters`. Elsewhere a plain
// call.
MeasuredCall CallWithRegisters(void* function, const void* argument, const void* inRegisters);

// The same with `argument` in ECX and EDX too, so that an export of another convention does what
// it would for a caller of its own and shows its fault only to the rule about conventions.
inline MeasuredCall CallWithPointer(void* function, const void* argument) {
    return CallWithRegisters(function, argument, argument);
}

}  // namespace tamrix::host::check
