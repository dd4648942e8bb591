// A host that loads, calls and unloads each plug-in library 300 times: after the first cycle, which
// may set up what the process keeps for any library, no cycle may leave a TLS slot, a thread, a
// handle or heap memory behind. Probe libraries that keep one of each per load show that every
// figure is seen to grow.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "contract/plugin_contract.h"
#include "host/plugin_locator.h"
#include "host/process_footprint.h"
#include "host/shared_library.h"
#include "tests/fault_injection/fault_injection.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tamrix::host {
namespace {

constexpr int kCycles = 300;

// Heap growth let through over the 299 cycles after the first: the loader and the C run-time may
// round a list or a table up once in a while. A library that keeps even 64 bytes a load exceeds it.
constexpr std::int64_t kHeapAllowance = std::int64_t{16} * 1024;

// True while the loader still has the library mapped.
bool StillLoaded(const std::filesystem::path& file) {
#if defined(_WIN32)
    return GetModuleHandleW(std::filesystem::absolute(file).c_str()) != nullptr;
#else
    void* handle = dlopen(std::filesystem::absolute(file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

struct Footprints {
    ProcessFootprint afterFirst;
    ProcessFootprint afterLast;
};

// Loads the library, runs a text through it and unloads it. The fault-injection builds also fail
// the first allocation of a second text, so that each cycle takes the failure path too.
bool Cycle(const std::filesystem::path& file) {
    std::string error;
    auto library = SharedLibrary::Load(file, error);
    if (!library) {
        ADD_FAILURE() << file << " does not load: " << error;
        return false;
    }
    const auto getTitle = reinterpret_cast<TamrixGetTitleFn>(library->Find("GetTitle"));
    const auto process = reinterpret_cast<TamrixProcessBufferFn>(library->Find("ProcessBuffer"));
    const auto free = reinterpret_cast<TamrixFreeBufferFn>(library->Find("FreeBuffer"));
    if (getTitle == nullptr || process == nullptr || free == nullptr) {
        ADD_FAILURE() << file << " lacks an export";
        return false;
    }
    getTitle();
    const char text[] = "select name from users where id = 1";
    free(process(text));
    if (const auto fail = reinterpret_cast<TamrixFailAllocationFn>(library->Find("FailAllocation"))) {
        fail(1);
        free(process(text));
        fail(0);
    }
    library.reset();
    if (StillLoaded(file)) {
        ADD_FAILURE() << file << " stays loaded after it is unloaded";
        return false;
    }
    return true;
}

std::optional<Footprints> RunCycles(const std::filesystem::path& file) {
    Footprints footprints;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        if (!Cycle(file)) {
            return std::nullopt;
        }
        if (cycle == 1) {
            footprints.afterFirst = MeasureFootprint();
        }
    }
    footprints.afterLast = MeasureFootprint();
    return footprints;
}

// What the cycles after the first left behind, in words; empty when nothing.
std::string LeftBehind(const Footprints& footprints) {
    return FootprintGrowth(footprints.afterFirst, footprints.afterLast, kHeapAllowance);
}

std::string Describe(const ProcessFootprint& footprint) {
    return std::to_string(footprint.freeTlsSlots) + " free TLS slots, " + std::to_string(footprint.threads) +
           " threads, " + std::to_string(footprint.handles) + " handles, " + std::to_string(footprint.heapBytes) +
           " heap bytes";
}

std::filesystem::path LibraryFile(const std::string& folder, const std::string& name) {
    return ExecutableDirectory() / folder / (std::string(kPluginPrefix) + name + std::string(kLibrarySuffix));
}

TEST(ProcessFootprint, MeasuresEveryFigureHere) {
    const ProcessFootprint footprint = MeasureFootprint();
    EXPECT_GT(footprint.freeTlsSlots, 0);
    EXPECT_GE(footprint.threads, 1);
    EXPECT_GT(footprint.handles, 0);
    EXPECT_GT(footprint.heapBytes, 0);
    // Counting the free slots gives them all back.
    EXPECT_EQ(MeasureFootprint().freeTlsSlots, footprint.freeTlsSlots);
}

// The fault-injection builds throw std::bad_alloc and catch it: the C++ run-time's exception support
// is in them, and keeps nothing either.
struct OurLibrary {
    const char* folder;
    const char* name;
};

class OurLibraryCycles : public testing::TestWithParam<OurLibrary> {};

TEST_P(OurLibraryCycles, LeaveNothingBehind) {
    const auto footprints = RunCycles(LibraryFile(GetParam().folder, GetParam().name));
    ASSERT_TRUE(footprints);
    std::printf("after cycle 1:   %s\nafter cycle %d: %s\n", Describe(footprints->afterFirst).c_str(), kCycles,
                Describe(footprints->afterLast).c_str());
    EXPECT_EQ(LeftBehind(*footprints), "");
}

INSTANTIATE_TEST_SUITE_P(Plugins, OurLibraryCycles,
                         testing::Values(OurLibrary{"", "SQL"}, OurLibrary{"", "Vornish"},
                                         OurLibrary{"fault-injection", "SQLFaults"},
                                         OurLibrary{"fault-injection", "VornishFaults"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProbeCase {
    const char* name;
    const char* growth;  // what FootprintGrowth must report after the cycles
};

class ProbeCycles : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeCycles, AreCaught) {
    const auto footprints = RunCycles(LibraryFile("load-probes", GetParam().name));
    ASSERT_TRUE(footprints);
    const std::string growth = LeftBehind(*footprints);
    EXPECT_NE(growth.find(GetParam().growth), std::string::npos) << growth;
}

INSTANTIATE_TEST_SUITE_P(Probes, ProbeCycles,
                         testing::Values(ProbeCase{"TlsPerLoad", "299 free TLS slots fewer"},
                                         ProbeCase{"HeapPerLoad", "heap bytes more"},
                                         ProbeCase{"HandlePerLoad", "handles more"},
                                         ProbeCase{"ThreadPerLoad", "299 threads more"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamrix::host
