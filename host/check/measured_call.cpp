#include "measured_call.h"

#include <cstdint>

namespace tamrix::host::check {

#if defined(__i386__)
MeasuredCall CallWithRegisters(void* function, const void* argument, const void* inRegisters) {
    void* result = nullptr;
    auto ecx = reinterpret_cast<std::uintptr_t>(inRegisters);
    auto edx = ecx;
    // esi keeps the caller's stack pointer and edi the one at the call; both survive any call.
    // The stack is aligned to 16 bytes at the call, as the compiler's own calls leave it. ECX comes
    // back as the bytes the callee popped.
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl $12, %%esp\n\t"
        "pushl %[argument]\n\t"
        "movl %%esp, %%edi\n\t"
        "call *%[function]\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "+c"(ecx), "+d"(edx)
        : [function] "r"(function), [argument] "r"(argument)
        : "esi", "edi", "memory", "cc");
    return {result, static_cast<std::ptrdiff_t>(ecx)};
}
#else
MeasuredCall CallWithRegisters(void* function, const void* argument, const void*) {
    using Function = void* (*)(const void*);
    return {reinterpret_cast<Function>(function)(argument), 0};
}
#endif

}  // namespace tamrix::host::check
