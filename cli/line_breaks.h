// The host-side line-break conversion of --unix, for editors that hold a text with lone LFs.
#pragma once

#include <string>
#include <string_view>

namespace tamrix::cli {

// `text` with each CR LF pair written as LF; every other byte, a lone CR included, as it stands.
std::string WithUnixLineBreaks(std::string_view text);

}  // namespace tamrix::cli
