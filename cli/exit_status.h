// What tamrix tells its caller, as exit statuses and as messages on standard error.
#pragma once

#include <string_view>

namespace tamrix::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kTextFailed = 1;         // a text, or a rule of --check, failed
inline constexpr int kUsageOrLoadFailed = 2;  // a bad command line, or a plug-in that cannot be used

// Writes "tamrix: <message>" on standard error and gives back `status`, for `return Fail(...)`.
int Fail(int status, std::string_view message);

// Writes "tamrix: <message>" on standard error, for a warning, which changes no status.
void Warn(std::string_view message);

}  // namespace tamrix::cli
