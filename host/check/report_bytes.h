// Text for the machine-read reports, which must be UTF-8 whatever bytes a path or a loader's
// message holds: a file name on Linux is any bytes but '/' and NUL.
#pragma once

#include <string>
#include <string_view>

namespace tamrix::host::check {

// `bytes` with every byte that is not part of a well-formed UTF-8 sequence written as the four
// characters \xHH (HH its value in upper-case hex); the rest, backslashes included, as it stands.
std::string Utf8OrEscaped(std::string_view bytes);

}  // namespace tamrix::host::check
