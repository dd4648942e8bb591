// The operating system's own words for why its last call failed.
#pragma once

#include <string>

namespace tamrix::host {

// The message for GetLastError() on Windows, for errno elsewhere.
std::string LastOsError();

}  // namespace tamrix::host
