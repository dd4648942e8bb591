// Throughput of the plug-ins inside a 32-bit Windows process, as the host that loads the DLLs runs
// them, beside two copies of the same bytes in the same process: a memcpy into a block already
// touched, and a "fresh memcpy" into a block newly taken from the C run-time's heap, page faults
// included, which is the least a call that hands back a new block can cost. Google Benchmark does
// not build for MinGW here, so this is a small harness of its own; `make bench` runs it under Wine.
//
//   tamrix_dll_bench FILE [REPETITIONS]
//   tamrix_dll_bench --largest FILE
//
// Prints one line a measurement, "name MB/s", the median of REPETITIONS (default 7), then the
// processor's name and the kernels the plug-ins take ("processor ...", "kernels ..."). The
// repetitions are interleaved, so that every measurement sees the same load. On Windows it also
// times a copy into a block taken straight from VirtualAlloc, to show what such blocks would gain.
// With --largest it prints instead, for each plug-in, the largest text made of FILE repeated (to
// 16 MB) that it gives a result for in this process, as "name-largest-MB size".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "bench_texts.h"
#include "host/plugin_library.h"
#include "host/plugin_locator.h"
#include "machine.h"

namespace tamrix::bench {
namespace {

// At least this long a sample, so that the clock's grain and a single page-fault storm do not decide it.
constexpr double kSampleSeconds = 0.25;

struct Measurement {
    std::string name;
    std::function<void()> once;   // one call on the whole text
    std::vector<double> rates{};  // bytes per second, one a repetition
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Bytes per second of `once` over `bytes`, repeated until kSampleSeconds have passed.
double Sample(const std::function<void()>& once, std::size_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t calls = 0;
    double spent = 0;
    do {
        once();
        ++calls;
        spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (spent < kSampleSeconds);
    return static_cast<double>(bytes) * static_cast<double>(calls) / spent;
}

// Keeps the compiler from dropping a copy whose result nobody reads.
volatile char sink;

std::vector<Measurement> Measurements(const std::string& text, std::vector<char>& touched,
                                      const std::vector<std::unique_ptr<host::PluginLibrary>>& plugins) {
    const std::size_t size = text.size() + 1;
    std::vector<Measurement> all;
    all.push_back({"memcpy", [&text, &touched, size] {
                       std::memcpy(touched.data(), text.c_str(), size);
                       sink = touched[size / 2];
                   }});
    all.push_back({"nt-copy", [&text, &touched, size] {
                       NonTemporalCopy(touched.data(), text.c_str(), size);
                       sink = touched[size / 2];
                   }});
    all.push_back({"fresh-memcpy", [&text, size] {
                       auto* block = static_cast<char*>(std::malloc(size));
                       if (block == nullptr) {
                           std::exit(1);
                       }
                       std::memcpy(block, text.c_str(), size);
                       sink = block[size / 2];
                       std::free(block);
                   }});
#if defined(_WIN32)
    all.push_back({"fresh-memcpy-VirtualAlloc", [&text, size] {
                       auto* block =
                           static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
                       if (block == nullptr) {
                           std::exit(1);
                       }
                       std::memcpy(block, text.c_str(), size);
                       sink = block[size / 2];
                       VirtualFree(block, 0, MEM_RELEASE);
                   }});
#endif
    for (const auto& plugin : plugins) {
        const host::PluginLibrary* library = plugin.get();
        all.push_back({host::ShortName(library->Path()), [&text, library] {
                           char* result = library->Process(text.c_str());
                           if (result == nullptr) {
                               std::fprintf(stderr, "tamrix_dll_bench: %s gave no result\n",
                                            library->Path().string().c_str());
                               std::exit(1);
                           }
                           sink = result[0];
                           library->Free(result);
                       }});
    }
    return all;
}

// The largest text, in steps of kLargestStep, made of the file `source` repeated, for which
// `library` gives a result in this process: how far a 32-bit host's address space takes the
// plug-in. The file is read again for each try and let go before the call, so that the process
// holds only the text, as a host does.
constexpr std::size_t kLargestStep = std::size_t{16} << 20;

std::size_t LargestText(const host::PluginLibrary& library, const std::string& source) {
    std::size_t low = 0;                         // gives a result (or is nothing)
    std::size_t high = std::size_t{2047} << 20;  // past what the process can hold with the text
    while (high - low > kLargestStep) {
        const std::size_t size = low + (high - low) / 2 / kLargestStep * kLargestStep;
        bool made = false;
        try {
            const std::string text = Repeated(ReadText(source), size);
            char* result = library.Process(text.c_str());
            made = result != nullptr;
            library.Free(result);
        } catch (const std::bad_alloc&) {
            // The text itself does not fit: nor would its result.
        }
        (made ? low : high) = size;
    }
    return low;
}

int Run(int argc, char** argv) {
    const bool largest = argc >= 2 && std::string(argv[1]) == "--largest";
    if (argc - largest < 2 || argc - largest > 3) {
        std::fprintf(stderr, "usage: tamrix_dll_bench [--largest] FILE [REPETITIONS]\n");
        return 2;
    }
    const int repetitions = argc - largest == 3 ? std::max(1, std::atoi(argv[2 + largest])) : 7;
    std::vector<std::unique_ptr<host::PluginLibrary>> plugins;
    for (const char* name : {"SQL", "Vornish"}) {
        std::string error;
        auto library = host::OpenPlugin(name, {host::ExecutableDirectory()}, error);
        if (!library) {
            std::fprintf(stderr, "tamrix_dll_bench: %s\n", error.c_str());
            return 2;
        }
        plugins.push_back(std::move(library));
    }
    if (largest) {
        for (const auto& plugin : plugins) {
            std::printf("%s-largest-MB %zu\n", host::ShortName(plugin->Path()).c_str(),
                        LargestText(*plugin, argv[1 + largest]) >> 20);
        }
        return 0;
    }
    const std::string text = ReadText(argv[1 + largest]);
    std::vector<char> touched(text.size() + 1, 1);
    std::vector<Measurement> all = Measurements(text, touched, plugins);
    for (int i = 0; i < repetitions; ++i) {
        for (Measurement& m : all) {
            m.rates.push_back(Sample(m.once, text.size()));
        }
    }
    for (const Measurement& m : all) {
        std::printf("%s %.2f\n", m.name.c_str(), Median(m.rates) / 1e6);
    }
    std::printf("processor %s\nkernels %s\n", ProcessorName().c_str(), KernelsTaken().c_str());
    return 0;
}

}  // namespace
}  // namespace tamrix::bench

int main(int argc, char** argv) {
    try {
        return tamrix::bench::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tamrix_dll_bench: %s\n", e.what());
        return 2;
    }
}
