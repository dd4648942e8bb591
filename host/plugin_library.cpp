/*
 * Loads a plug-in library and resolves its three exports into typed pointers, so a PluginLibrary
 * that Open returns is always complete. Once a watch is set, calls pass through Watched, which
 * tells it before and after each one.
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
    // Stops at the first export that is missing, so the error names that one; returning here also
    // destroys the half-built plug-in.
    if (!Resolve(*plugin->library_, "GetTitle", plugin->getTitle_, error) ||
        !Resolve(*plugin->library_, "ProcessBuffer", plugin->processBuffer_, error) ||
        !Resolve(*plugin->library_, "FreeBuffer", plugin->freeBuffer_, error)) {
        return nullptr;
    }
    return plugin;
}

// Needs watch_ to be set, which the inline callers test first. One return type serves all three
// exports: Title makes the pointer const again, and FreeBuffer leaves it null.
char* PluginLibrary::Watched(CallWatch::Export call, const void* argument) const {
    const std::uint64_t number = watch_->Before(call, argument);
    char* result = nullptr;
    switch (call) {
        case CallWatch::Export::GetTitle:
            result = const_cast<char*>(getTitle_());
            break;
        case CallWatch::Export::ProcessBuffer:
            result = processBuffer_(static_cast<const char*>(argument));
            break;
        case CallWatch::Export::FreeBuffer:
            freeBuffer_(static_cast<char*>(const_cast<void*>(argument)));
            break;
    }
    watch_->After(number);
    return result;
}

}  // namespace tamrix::host
