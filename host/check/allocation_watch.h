// A watch on a loaded plug-in's heap calls, without rebuilding the plug-in: it counts the
// allocations the plug-in makes and the blocks it holds, and can make any one allocation fail. On
// Linux the process must have been started with the allocation library preloaded
// (AllocationShimFile), whose malloc family stands in for the C library's; on Windows the watch
// points the library's imports of its C run-time's heap at its own (heap_imports.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "allocation_tally.h"
#include "host/shared_library.h"

namespace tamrix::host::check {

#if !defined(_WIN32)
// The library to preload, tamrix-allocations.so: beside the running program, or in the installed
// layout's ../lib/tamrix.
std::filesystem::path AllocationShimFile();

// Whether this process runs with that library preloaded.
bool AllocationShimLoaded();

// Runs this program again in this process, with its own arguments and the library preloaded as
// well; returns only when that cannot be done, with the reason in `error`.
void RestartWithAllocationShim(std::string& error);
#endif

class AllocationWatch {
public:
    // The watch on `library`, which this process has loaded already; null, with the reason in
    // `error`, when it cannot be watched. Only one thread may use the plug-in while armed.
    static std::unique_ptr<AllocationWatch> Attach(const std::filesystem::path& library, std::string& error);

    // Arms the watch with its counts at zero; allocation `failAt` from now on (1 is the next) fails,
    // none when it is 0.
    void Start(std::uint64_t failAt = 0);
    void Stop();
    // Arms the watch again as Stop left it, its counts kept.
    void Resume() { tally_->armed = true; }

    std::uint64_t Allocations() const { return tally_->allocations.load(); }  // the refused one too
    bool Refused() const { return tally_->refused.load() != 0; }
    std::int64_t LiveBlocks() const { return tally_->liveBlocks.load(); }
    std::int64_t LiveBytes() const { return tally_->liveBytes.load(); }

private:
    AllocationWatch(AllocationTally* tally, std::unique_ptr<SharedLibrary> library)
        : tally_(tally), library_(std::move(library)) {}

    AllocationTally* tally_;
    std::unique_ptr<SharedLibrary> library_;  // keeps the patched module loaded
};

}  // namespace tamrix::host::check
