#include "exit_status.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tamrix::cli {
namespace {

// Messages are UTF-8. A Windows console shows them in its own code page, so there they go as
// UTF-16, and a file name in any script shows as it is.
void WriteError(const std::string& line) {
#if defined(_WIN32)
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) {
        std::wstring wide(line.size(), L'\0');
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                                                 wide.data(), static_cast<int>(wide.size()))));
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fputs(line.c_str(), stderr);
}

}  // namespace

int Fail(int status, std::string_view message) {
    Warn(message);
    return status;
}

void Warn(std::string_view message) {
    std::fflush(stdout);  // keeps what was printed before the message ahead of it in a shared log
    WriteError("tamrix: " + std::string(message) + "\n");
}

}  // namespace tamrix::cli
