// The export table of a Windows module loaded in this process, read from its PE image in memory.
#pragma once

#include <optional>
#include <string_view>

namespace tamrix::host {

// The ordinal under which the module whose image begins at `moduleBase` (its HMODULE) exports
// `name`; nothing when the export table does not list the name.
std::optional<unsigned> ExportOrdinal(const void* moduleBase, std::string_view name);

}  // namespace tamrix::host
