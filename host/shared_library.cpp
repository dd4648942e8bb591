#include "shared_library.h"

#include "library_architecture.h"
#include "os_error.h"

#if defined(_WIN32)
#include <windows.h>

#include <string_view>
#include <vector>

#include "pe_exports.h"
#else
#include <dlfcn.h>
#endif

namespace tamrix::host {
namespace {

#if defined(_WIN32)
// The DLLs a MinGW-w64 build links against unless it is told -static.
constexpr std::string_view kMingwRuntimes[] = {"libgcc_s_", "libstdc++-", "libwinpthread-"};

// What the loader's "module not found" leaves out: which of the file's imports it did not find.
std::string MissingImportsWords(const std::filesystem::path& path) {
    const std::vector<std::string> missing = MissingImports(path);
    std::string names;
    bool runtime = false;
    for (const std::string& name : missing) {
        names += (names.empty() ? "" : ", ") + name;
        for (const std::string_view prefix : kMingwRuntimes) {
            runtime = runtime || name.starts_with(prefix);
        }
    }
    if (names.empty()) {
        return {};
    }
    return "; it imports " + names + ", which a host's folder lacks: " +
           (runtime ? "link the MinGW run-times statically (-static; tamrix_add_plugin does)"
                    : "link what it needs into the plug-in, which must be one file");
}

void* LoadLibraryFile(const std::filesystem::path& path, std::string& error) {
    // A file that is no valid module must fail the call, not stop the program with a message box.
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
    HMODULE module = LoadLibraryW(path.c_str());
    SetThreadErrorMode(previous, nullptr);
    if (module == nullptr) {
        error = LastOsError();
        error += MissingImportsWords(path);
    }
    return reinterpret_cast<void*>(module);
}

void* FindExport(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void UnloadLibrary(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* LoadLibraryFile(const std::filesystem::path& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
    }
    return handle;
}

void* FindExport(void* handle, const char* name) {
    return dlsym(handle, name);
}

void UnloadLibrary(void* handle) {
    dlclose(handle);
}
#endif

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::filesystem::path& path, std::string& error) {
    // A bare file name would send both loaders through their search paths instead of to the file.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    void* handle = LoadLibraryFile(absolute.empty() ? path : absolute, error);
    if (handle == nullptr) {
        // Both loaders name a library of the wrong machine poorly, glibc even as a missing file.
        if (const auto foreign = ForeignArchitecture(path)) {
            error = *foreign + " (" + error + ")";
        }
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
    UnloadLibrary(handle_);
}

void* SharedLibrary::Find(const char* name) const {
    return FindExport(handle_, name);
}

}  // namespace tamrix::host
