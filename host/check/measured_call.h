// Calls into a plug-in that also measure what the call did to the stack pointer: on 32-bit
// Windows a __stdcall function pops its own arguments, which a C caller does again.
#pragma once

#include <cstddef>

namespace tamrix::host::check {

struct MeasuredCall {
    void* result;
    std::ptrdiff_t popped;  // bytes the callee removed from the stack; 0 for the C convention
};

// Calls `function` with the one pointer `argument` (a function of no arguments ignores it) and
// keeps the stack right whatever the callee pops. Elsewhere than on 32-bit x86 a plain call.
MeasuredCall CallWithPointer(void* function, const void* argument);

}  // namespace tamrix::host::check
