// How a child ended, in words: the exit status, the crash by name and number, or the time limit.
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "subprocess.h"

namespace tamrix::host {
namespace {

struct ExceptionName {
    unsigned long code;
    std::string_view name;
};

// The exceptions a faulty plug-in raises most, by their NTSTATUS codes.
constexpr std::array<ExceptionName, 9> kExceptionNames{{
    {0xC0000005, "access violation"},
    {0xC000001D, "illegal instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0x80000003, "breakpoint"},
    {0xC0000096, "privileged instruction"},
    {0xE06D7363, "C++ exception"},
}};

}  // namespace

// Formats the code as eight hexadecimal digits and adds the name if the table has one: 0xC0000005
// gives "Windows exception 0xC0000005 (access violation)". A code not listed keeps just its
// number.
std::string WindowsExceptionText(unsigned long code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    std::string text = std::string("Windows exception ") + hex;
    for (const ExceptionName& known : kExceptionNames) {
        if (known.code == code) {
            text += " (" + std::string(known.name) + ")";
        }
    }
    return text;
}

namespace {

#if !defined(_WIN32)
std::string SignalText(unsigned long code) {
    // The abbreviation comes without its SIG prefix and is null for a number that is no known
    // signal; 11 becomes "SIGSEGV (signal 11)" on Linux.
    const char* abbreviation = sigabbrev_np(static_cast<int>(code));
    const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation : "an unknown signal";
    return name + " (signal " + std::to_string(code) + ")";
}
#endif

std::string Seconds(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    // Whole seconds print as an integer, others with up to three significant digits: 2000 ms gives
    // "2 s", 1500 ms "1.5 s".
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " s";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms) / 1000.0);
    return text;
}

}  // namespace

std::string ProcessEnd::Describe() const {
    // The time limit is tested first because RunProcess leaves `crashed` false for a child it
    // killed on expiry; without this test such a child would be reported as having exited with a
    // status.
    if (timedOut) {
        return "timed out after " + Seconds(limit);
    }
    if (!crashed) {
        return "exited with status " + std::to_string(code);
    }
#if defined(_WIN32)
    return "crashed: " + WindowsExceptionText(code);
#else
    // Here `code` holds a signal number, as RunProcess stores it for a crashed child, not an exit
    // status.
    return "crashed: " + SignalText(code);
#endif
}

}  // namespace tamrix::host
