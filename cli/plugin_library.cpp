/*
 * Loads a plug-in's shared library and binds the three functions it must export, with the system
 * differences kept in small helpers. Open fills a new object step by step and hands it out only
 * when the load and each lookup succeeded; otherwise it returns null with the reason in `error`.
 * The object owns the handle, so a failed lookup and the end of normal use unload through the same
 * destructor.
 */
#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tamrix::host {
namespace {

#if defined(_WIN32)
std::string LastErrorText() {
    // Taken first, before another system call can overwrite it.
    const DWORD code = GetLastError();
    char* text = nullptr;
    // The system allocates the message and stores its address in `text`, hence the cast; LocalFree
    // releases it, and accepts the null left by a failure.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

void* LoadLibraryFile(const std::filesystem::path& path, std::string& error) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        error = LastErrorText();
    }
    return reinterpret_cast<void*>(module);
}

void* FindExport(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void UnloadLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* LoadLibraryFile(const std::filesystem::path& path, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
    }
    return handle;
}

void* FindExport(void* handle, const char* name) { return dlsym(handle, name); }

void UnloadLibrary(void* handle) { dlclose(handle); }
#endif

template <class Fn>
bool Resolve(void* handle, const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(FindExport(handle, name));
    if (fn == nullptr) {
        error = std::string("no export named ") + name;
    }
    return fn != nullptr;
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::filesystem::path& path, std::string& error) {
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->path_ = path;
    library->handle_ = LoadLibraryFile(path, error);
    if (library->handle_ == nullptr) {
        return nullptr;
    }
    // Stops at the first missing export, so `error` names that one.
    if (!Resolve(library->handle_, "GetTitle", library->getTitle_, error) ||
        !Resolve(library->handle_, "ProcessBuffer", library->processBuffer_, error) ||
        !Resolve(library->handle_, "FreeBuffer", library->freeBuffer_, error)) {
        return nullptr;
    }
    return library;
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) {
        UnloadLibrary(handle_);
    }
}

}  // namespace tamrix::host
