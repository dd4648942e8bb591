// tamrix: runs a Tamrix plug-in over standard input, as the editor host would.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin_library.h"
#include "plugin_locator.h"
#include "text_io.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kTextFailed = 1;
constexpr int kUsageOrLoadFailed = 2;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tamrix: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tamrix::host;
    if (argc != 2) {
        return Fail(kUsageOrLoadFailed, "usage: tamrix PLUGIN < input > output");
    }
    const std::string name = argv[1];
    const auto path = FindPlugin(name, DefaultPluginDirectories());
    if (!path) {
        return Fail(kUsageOrLoadFailed, "no plug-in named '" + name + "'");
    }
    std::string error;
    const auto plugin = PluginLibrary::Open(*path, error);
    if (!plugin) {
        return Fail(kUsageOrLoadFailed, "cannot load " + path->string() + ": " + error);
    }

    UseBinaryStandardStreams();
    const auto text = ReadAll(stdin);
    if (!text) {
        return Fail(kTextFailed, std::string("cannot read standard input: ") + std::strerror(errno));
    }
    // The contract carries NUL-terminated texts, so a NUL inside would silently cut the text short.
    if (const auto nul = text->find('\0'); nul != std::string::npos) {
        return Fail(kTextFailed, "standard input: NUL byte at offset " + std::to_string(nul));
    }
    const PluginResult result(*plugin, plugin->Process(text->c_str()));
    if (!result) {
        return Fail(kTextFailed, "standard input: the plug-in returned no result");
    }
    if (!WriteAll(stdout, result.get())) {
        return Fail(kTextFailed, std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return kSuccess;
}
