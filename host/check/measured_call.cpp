#include "measured_call.h"

namespace tamrix::host::check {

#if defined(__i386__)
MeasuredCall CallWithPointer(void* function, const void* argument) {
    void* result = nullptr;
    std::ptrdiff_t popped = 0;
    // esi keeps the caller's stack pointer and edi the one at the call; both survive any call.
    // The stack is aligned to 16 bytes at the call, as the compiler's own calls leave it.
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
        : "=a"(result), "=c"(popped)
        : [function] "r"(function), [argument] "r"(argument)
        : "esi", "edi", "edx", "memory", "cc");
    return {result, popped};
}
#else
MeasuredCall CallWithPointer(void* function, const void* argument) {
    using Function = void* (*)(const void*);
    return {reinterpret_cast<Function>(function)(argument), 0};
}
#endif

}  // namespace tamrix::host::check
