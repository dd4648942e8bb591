// The host-side line-break conversions of --unix, for editors and tools that hold a text with lone
// LFs: on the way in the plug-in gets CR LF, as the editor's own buffer holds it, and on the way out
// its CR LF become LF again.
#pragma once

#include <string>
#include <string_view>

namespace tamrix::cli {

// `text` with each LF that no CR stands before written as CR LF; every other byte as it stands.
std::string WithCrLfLineBreaks(std::string_view text);

// `text` with each CR LF pair written as LF; every other byte, a lone CR included, as it stands.
std::string WithUnixLineBreaks(std::string_view text);

}  // namespace tamrix::cli
