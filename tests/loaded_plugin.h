// The plug-ins under test, loaded from beside the test programs through their exports, as a host
// loads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/plugin_library.h"

namespace tamrix::test {

// The plug-in TamrixPlugin<name> beside the test programs, or in their subfolder `folder`, loaded
// once for the whole test program; null (with a test failure recorded) when it cannot be loaded.
const host::PluginLibrary* LoadedPlugin(std::string_view name, std::string_view folder = "");

// ProcessBuffer on `text`, the result copied out and released; nothing for a null result.
std::optional<std::string> RunPlugin(const host::PluginLibrary& plugin, const std::string& text);

}  // namespace tamrix::test
