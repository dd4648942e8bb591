// A library file loaded into the process, looked at symbol by symbol: dlopen on Linux,
// LoadLibrary on Windows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tamrix::host {

class SharedLibrary {
public:
    // Loads the file; null, with the loader's own message in `error`, when it does not load.
    static std::unique_ptr<SharedLibrary> Load(const std::filesystem::path& path, std::string& error);

    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();  // unloads the library

    // The exported symbol `name`, or null when the library does not export it.
    void* Find(const char* name) const;

    // The loader's handle; on Windows the module's base address, where its PE image begins.
    void* Handle() const { return handle_; }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace tamrix::host
