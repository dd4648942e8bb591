#include "os_error.h"

#include <cerrno>
#include <system_error>

#include "subprocess.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tamrix::host {

#if defined(_WIN32)
std::string OsErrorText(unsigned long code) {
    // The loader passes on an exception raised by a library's start-up as the error itself.
    constexpr unsigned long kErrorSeverity = 0xC0000000;
    if ((code & kErrorSeverity) == kErrorSeverity) {
        return "its start-up raised " + WindowsExceptionText(code);
    }
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "unknown error";
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // The system's texts hold inserts such as %1 for the file, which no argument fills here.
    for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1")) {
        message.replace(at, 2, "the file");
    }
    return message + " (error " + std::to_string(code) + ")";
}
#endif

std::string LastOsError() {
#if defined(_WIN32)
    return OsErrorText(GetLastError());
#else
    return std::generic_category().message(errno);
#endif
}

}  // namespace tamrix::host
