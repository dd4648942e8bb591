// The operating system's own words for why its last call failed.
#pragma once

#include <string>

namespace tamrix::host {

// The message for GetLastError() on Windows, with its number ("... (error 193)"), for errno
// elsewhere.
std::string LastOsError();

#if defined(_WIN32)
// The system's message for the Windows error `code`, with its number.
std::string OsErrorText(unsigned long code);
#endif

}  // namespace tamrix::host
