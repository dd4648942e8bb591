// A Tamrix plug-in as a host sees it: a library file loaded by path, its three exports resolved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "contract/plugin_contract.h"
#include "shared_library.h"

namespace tamrix::host {

// Told of each call a PluginLibrary makes into its plug-in, on the calling thread, just before and
// just after: the validator's child process traces calls so (host/check/call_trace.h). Before and
// After may run on several threads at once and, since they run inside a watch on the heap, must not
// allocate.
class CallWatch {
public:
    enum class Export { GetTitle, ProcessBuffer, FreeBuffer };
    // What After is given back for the call.
    virtual std::uint64_t Before(Export call, const void* argument) const = 0;
    virtual void After(std::uint64_t call) const = 0;

protected:
    CallWatch() = default;
    CallWatch(const CallWatch&) = default;
    CallWatch& operator=(const CallWatch&) = default;
    ~CallWatch() = default;
};

class PluginLibrary {
public:
    // Loads the library and resolves GetTitle, ProcessBuffer and FreeBuffer. On failure returns
    // null and says why in `error`, as words that follow the library's name: "does not load: "
    // and the loader's message, or "has no export named " and the missing name.
    static std::unique_ptr<PluginLibrary> Open(const std::filesystem::path& path, std::string& error);

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary() = default;  // unloads; results not yet released are lost with the library's heap

    const char* Title() const { return watch_ == nullptr ? getTitle_() : Watched(CallWatch::Export::GetTitle); }
    char* Process(const char* text) const {
        return watch_ == nullptr ? processBuffer_(text) : Watched(CallWatch::Export::ProcessBuffer, text);
    }
    void Free(char* result) const {
        if (watch_ == nullptr) {
            freeBuffer_(result);
        } else {
            Watched(CallWatch::Export::FreeBuffer, result);
        }
    }

    // From now on every call is told to `watch` (null: none), which must outlive the calls.
    void WatchCalls(const CallWatch* watch) { watch_ = watch; }

    const std::filesystem::path& Path() const { return path_; }
    const SharedLibrary& Library() const { return *library_; }

private:
    PluginLibrary() = default;
    char* Watched(CallWatch::Export call, const void* argument = nullptr) const;

    std::filesystem::path path_;
    std::unique_ptr<SharedLibrary> library_;
    TamrixGetTitleFn getTitle_ = nullptr;
    TamrixProcessBufferFn processBuffer_ = nullptr;
    TamrixFreeBufferFn freeBuffer_ = nullptr;
    const CallWatch* watch_ = nullptr;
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
