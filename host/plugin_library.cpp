/*
 * Opens a plug-in in two steps: it loads the file, then looks up the three exports the host calls.
 * An object leaves Open only when all three pointers are set, so its callers need no null checks.
 */
#include "plugin_library.h"

namespace tamrix::host {
namespace {

template <class Fn>
bool Resolve(const SharedLibrary& library, const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(library.Find(name));
    if (fn == nullptr) {
        error = std::string("has no export named ") + name;
    }
    return fn != nullptr;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::filesystem::path& path, std::string& error) {
    std::unique_ptr<PluginLibrary> plugin(new PluginLibrary());
    plugin->path_ = path;
    plugin->library_ = SharedLibrary::Load(path, error);
    if (!plugin->library_) {
        error = "does not load: " + error;
        return nullptr;
    }
    // The chain stops at the first missing export, so `error` names that one; returning then
    // destroys `plugin`, which unloads the library.
    if (!Resolve(*plugin->library_, "GetTitle", plugin->getTitle_, error) ||
        !Resolve(*plugin->library_, "ProcessBuffer", plugin->processBuffer_, error) ||
        !Resolve(*plugin->library_, "FreeBuffer", plugin->freeBuffer_, error)) {
        return nullptr;
    }
    return plugin;
}

}  // namespace tamrix::host
