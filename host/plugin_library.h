// A Tamrix plug-in as a host sees it: a library file loaded by path, its three exports resolved.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "contract/plugin_contract.h"
#include "shared_library.h"

namespace tamrix::host {

class PluginLibrary {
public:
    // Loads the library and resolves GetTitle, ProcessBuffer and FreeBuffer. On failure returns
    // null and says why in `error`, as words that follow the library's name: "does not load: "
    // and the loader's message, or "has no export named " and the missing name.
    static std::unique_ptr<PluginLibrary> Open(const std::filesystem::path& path, std::string& error);

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary() = default;  // unloads; results not yet released are lost with the library's heap

    const char* Title() const { return getTitle_(); }
    char* Process(const char* text) const { return processBuffer_(text); }
    void Free(char* result) const { freeBuffer_(result); }

    const std::filesystem::path& Path() const { return path_; }

private:
    PluginLibrary() = default;

    std::filesystem::path path_;
    std::unique_ptr<SharedLibrary> library_;
    TamrixGetTitleFn getTitle_ = nullptr;
    TamrixProcessBufferFn processBuffer_ = nullptr;
    TamrixFreeBufferFn freeBuffer_ = nullptr;
};

// Owns one result of a plug-in and hands it back to that plug-in's FreeBuffer.
class PluginResult {
public:
    PluginResult(const PluginLibrary& library, char* block) : library_(&library), block_(block) {}
    PluginResult(PluginResult&& other) noexcept : library_(other.library_), block_(other.block_) {
        other.block_ = nullptr;
    }
    PluginResult(const PluginResult&) = delete;
    PluginResult& operator=(const PluginResult&) = delete;
    PluginResult& operator=(PluginResult&&) = delete;
    ~PluginResult() {
        if (block_ != nullptr) {  // nothing to give back; FreeBuffer(NULL) is free-any-order's to try
            library_->Free(block_);
        }
    }

    const char* get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    const PluginLibrary* library_;
    char* block_;
};

}  // namespace tamrix::host
