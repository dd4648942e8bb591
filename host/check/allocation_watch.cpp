#include "allocation_watch.h"

#include <array>
#include <cstring>

#include "host/plugin_locator.h"

#if defined(_WIN32)
#include "heap_imports.h"
#else
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#endif

namespace tamrix::host::check {
namespace {

#if defined(_WIN32)
AllocationTally* Watch(const SharedLibrary& library, std::string& error) {
    return WatchHeapImports(library.Handle(), error);
}
#else
TamrixAllocationTallyFn FindTally() {
    return reinterpret_cast<TamrixAllocationTallyFn>(dlsym(RTLD_DEFAULT, "TamrixAllocationTally"));
}

AllocationTally* Watch(const SharedLibrary&, std::string& error) {
    const auto find = FindTally();
    if (find == nullptr) {
        error = "the process was not started with " + AllocationShimFile().string() + " preloaded";
        return nullptr;
    }
    return find();
}
#endif

}  // namespace

#if !defined(_WIN32)
std::filesystem::path AllocationShimFile() {
    constexpr char kName[] = "tamrix-allocations.so";
    std::filesystem::path beside = ExecutableDirectory() / kName;
    std::error_code ignored;
    if (std::filesystem::exists(beside, ignored)) {
        return beside;
    }
    // Not tested for existence here: a program in /opt/x/bin gets /opt/x/lib/tamrix, and the
    // restart tests the path itself.
    return ExecutableDirectory().parent_path() / "lib" / "tamrix" / kName;
}

bool AllocationShimLoaded() {
    return FindTally() != nullptr;
}

void RestartWithAllocationShim(std::string& error) {
    const std::filesystem::path shim = AllocationShimFile();
    std::error_code missing;
    if (!std::filesystem::exists(shim, missing)) {
        error = "there is no " + shim.string();
        return;
    }
    // The arguments as this process got them, NUL after each.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<char*> arguments;
    std::vector<std::string> words;
    // Each step lands just past a NUL, so empty arguments survive: "a", NUL, "bc", NUL gives words
    // at 0 and 2, then stops at 5, the size.
    for (std::size_t at = 0; at < line.size(); at = line.find('\0', at) + 1) {
        words.emplace_back(line.c_str() + at);
    }
    arguments.reserve(words.size() + 1);
    // Pointers are taken only once `words` is complete, since growing it could move the strings
    // they point into.
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    const char* before = std::getenv("LD_PRELOAD");
    std::string preload = shim.string();
    if (before != nullptr && *before != '\0') {
        // Earlier preloads are kept, but behind the shim, so that its malloc is found first.
        preload.append(":").append(before);
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's run-time then comes second among the libraries, which it would refuse.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string more = options != nullptr ? options : "";
    more.append(more.empty() ? "" : ":").append("verify_asan_link_order=0");
    setenv("ASAN_OPTIONS", more.c_str(), 1);
#endif
    execv("/proc/self/exe", arguments.data());
    error = "cannot start again with " + shim.string() + ": " + std::strerror(errno);
}
#endif

std::unique_ptr<AllocationWatch> AllocationWatch::Attach(const std::filesystem::path& library, std::string& error) {
    auto loaded = SharedLibrary::Load(library, error);
    if (!loaded) {
        return nullptr;
    }
    AllocationTally* tally = Watch(*loaded, error);
    if (tally == nullptr) {
        return nullptr;
    }
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<AllocationWatch>(new AllocationWatch(tally, std::move(loaded)));
}

void AllocationWatch::Start(std::uint64_t failAt) {
    // Disarmed first and armed last, so no call is counted against half-reset figures. With
    // `failAt` 3, two allocations pass and the third is refused; 0 never matches, as numbering
    // starts at 1.
    tally_->armed = false;
    tally_->allocations = 0;
    tally_->refused = 0;
    tally_->liveBlocks = 0;
    tally_->liveBytes = 0;
    tally_->failAt = failAt;
    tally_->armed = true;
}

void AllocationWatch::Stop() {
    tally_->armed = false;
}

}  // namespace tamrix::host::check
