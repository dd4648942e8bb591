// Throughput of the plug-ins, loaded through their exports as a host loads them, beside copies of
// the same bytes in the same run.
//
//   tamrix_bench [--corpus=FILE] [--slice=FILE] [--sweep] [--calls] [--kernel=NAME] [--kernels]
//                [Google Benchmark flags]
//
// Every input gets three copies of its bytes first and then one benchmark for each plug-in:
// `memcpy` copies into a block it has already touched, `nt-copy` the same with non-temporal stores
// (the faster copy of large blocks on many processors, which memcpy takes only for very large
// ones), `fresh-memcpy` into a block newly taken from malloc and freed again, page faults included,
// which is the least a call that hands back a new block can cost. A plug-in's `per_memcpy`,
// `per_nt_copy`, `per_best_copy` (the better of the first two) and `per_fresh_memcpy` counters are
// its rate over their median rates on that input (0.1 is a tenth), and `extra_MB` the peak memory
// one call adds to the process. --sweep adds the corpus cut to sizes from 1 KB to 64 MB, --calls the
// cost of one call at 100 B, 10 KB, 100 KB, 1 MB, 50 MB and 1 GB of it. The huge-output text
// reports how long the plug-in takes to refuse it. --kernel=NAME measures the plug-ins' test builds
// with TAMRIX_KERNEL=NAME; --kernels prints the kernels this processor runs and stops. The
// context of the report names the processor and the kernel each plug-in takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_texts.h"
#include "host/plugin_library.h"
#include "host/plugin_locator.h"
#include "machine.h"
#include "peak_memory.h"

namespace tamrix::bench {
namespace {

constexpr const char* kPluginNames[] = {"SQL", "Vornish"};
constexpr std::size_t kPathologicalSize = 32u << 20;

struct Options {
    std::string corpus;
    std::string slice;
    std::string kernel;  // the test builds with TAMRIX_KERNEL set to it; empty: the plug-ins as shipped
    bool sweep = false;
    bool calls = false;
};

// The sizes of --calls: an editor's few lines to a file of a gigabyte.
constexpr std::size_t kCallSizes[] = {100, 10u << 10, 100u << 10, 1u << 20, 50u << 20, std::size_t{1} << 30};

struct Plugin {
    std::string name;
    std::unique_ptr<host::PluginLibrary> library;
};

// Texts and plug-ins live for the whole run; benchmarks refer to them.
std::vector<NamedText> inputs;
std::vector<Plugin> plugins;
// Bytes per second, by input name.
std::map<std::string, std::vector<double>> memcpyRates;
std::map<std::string, std::vector<double>> ntCopyRates;
std::map<std::string, std::vector<double>> freshMemcpyRates;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double RateOf(std::size_t bytes, std::int64_t iterations, std::chrono::steady_clock::duration spent) {
    return static_cast<double>(bytes) * static_cast<double>(iterations) / std::chrono::duration<double>(spent).count();
}

void Memcpy(benchmark::State& state, const NamedText* input) {
    const std::string& text = input->text;
    std::vector<char> copy(text.size() + 1, 1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(copy.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    memcpyRates[input->name].push_back(RateOf(text.size(), state.iterations(), spent));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void NtCopy(benchmark::State& state, const NamedText* input) {
    const std::string& text = input->text;
    std::vector<char> copy(text.size() + 1, 1);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        NonTemporalCopy(copy.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    ntCopyRates[input->name].push_back(RateOf(text.size(), state.iterations(), spent));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void FreshMemcpy(benchmark::State& state, const NamedText* input) {
    const std::string& text = input->text;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (copy == nullptr) {
            state.SkipWithError("malloc refused the block");
            break;
        }
        std::memcpy(copy, text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    freshMemcpyRates[input->name].push_back(RateOf(text.size(), state.iterations(), spent));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void RunPlugin(benchmark::State& state, const Plugin* plugin, const NamedText* input) {
    const host::PluginLibrary& library = *plugin->library;
    const std::string& text = input->text;
    const double extra =
        static_cast<double>(PeakExtraBytes([&] { host::PluginResult result(library, library.Process(text.c_str())); }));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        char* result = library.Process(text.c_str());
        if (result == nullptr) {
            state.SkipWithError("the plug-in returned no result");
            break;
        }
        benchmark::DoNotOptimize(result);
        library.Free(result);
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["extra_MB"] = extra / 1e6;
    state.counters["extra_per_input"] = extra / static_cast<double>(std::max<std::size_t>(text.size(), 1));
    const double rate = RateOf(text.size(), state.iterations(), spent);
    if (const auto it = memcpyRates.find(input->name); it != memcpyRates.end()) {
        state.counters["per_memcpy"] = rate / Median(it->second);
    }
    if (const auto it = ntCopyRates.find(input->name); it != ntCopyRates.end()) {
        state.counters["per_nt_copy"] = rate / Median(it->second);
        state.counters["per_best_copy"] = rate / std::max(Median(it->second), Median(memcpyRates[input->name]));
    }
    if (const auto it = freshMemcpyRates.find(input->name); it != freshMemcpyRates.end()) {
        state.counters["per_fresh_memcpy"] = rate / Median(it->second);
    }
}

// How long a text whose result cannot exist takes to be refused, and what the refusal costs.
void Refuse(benchmark::State& state, const Plugin* plugin, const std::string* text) {
    const host::PluginLibrary& library = *plugin->library;
    const double extra = static_cast<double>(PeakExtraBytes([&] {
        char* result = library.Process(text->c_str());
        if (result != nullptr) {
            library.Free(result);
            state.SkipWithError("the plug-in made a result that cannot exist");
        }
    }));
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.Process(text->c_str()));
    }
    state.counters["extra_MB"] = extra / 1e6;
}

void RunSweepPoint(benchmark::State& state, const Plugin* plugin, const std::string* corpus) {
    const NamedText input{"", Repeated(*corpus, static_cast<std::size_t>(state.range(0)))};
    RunPlugin(state, plugin, &input);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--corpus=", 0) == 0) {
            options.corpus = arg.substr(9);
        } else if (arg.rfind("--slice=", 0) == 0) {
            options.slice = arg.substr(8);
        } else if (arg == "--sweep") {
            options.sweep = true;
        } else if (arg == "--calls") {
            options.calls = true;
        } else if (arg.rfind("--kernel=", 0) == 0) {
            options.kernel = arg.substr(9);
        } else if (arg != "--kernels") {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    return options;
}

// The plug-ins as shipped, or with a kernel named, their test builds, which take it at their first
// call from TAMRIX_KERNEL; this process's own copy of the choice names the kernel they take.
void LoadPlugins(const Options& options) {
    if (!options.kernel.empty()) {
        setenv("TAMRIX_KERNEL", options.kernel.c_str(), 1);
    }
    for (const char* name : kPluginNames) {
        std::string error;
        auto library = options.kernel.empty() ? host::OpenPlugin(name, {host::ExecutableDirectory()}, error)
                                              : host::OpenPlugin(std::string(name) + "Capped",
                                                                 {host::ExecutableDirectory() / "kernel-cap"}, error);
        if (!library) {
            throw std::runtime_error(error);
        }
        plugins.push_back({name, std::move(library)});
    }
}

void Register(const Options& options) {
    if (!options.corpus.empty()) {
        inputs.push_back({"corpus", ReadText(options.corpus)});
    }
    if (!options.slice.empty()) {
        inputs.push_back({"slice", ReadText(options.slice)});
    }
    for (NamedText& text : PathologicalTexts(kPathologicalSize)) {
        inputs.push_back(std::move(text));
    }
    for (const NamedText& input : inputs) {
        benchmark::RegisterBenchmark(("memcpy/" + input.name).c_str(), Memcpy, &input)->UseRealTime();
        benchmark::RegisterBenchmark(("nt-copy/" + input.name).c_str(), NtCopy, &input)->UseRealTime();
        benchmark::RegisterBenchmark(("fresh-memcpy/" + input.name).c_str(), FreshMemcpy, &input)->UseRealTime();
        for (const Plugin& plugin : plugins) {
            benchmark::RegisterBenchmark((plugin.name + "/" + input.name).c_str(), RunPlugin, &plugin, &input)
                ->UseRealTime();
        }
    }
    static const std::string huge = HugeOutputText();
    benchmark::RegisterBenchmark("SQL/huge-output-refused", Refuse, &plugins.front(), &huge)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    if (options.calls && !options.corpus.empty()) {
        for (const Plugin& plugin : plugins) {
            for (const std::size_t size : kCallSizes) {
                benchmark::RegisterBenchmark(("calls/" + plugin.name).c_str(), RunSweepPoint, &plugin,
                                             &inputs.front().text)
                    ->Arg(static_cast<std::int64_t>(size))
                    ->UseRealTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    if (options.sweep && !options.corpus.empty()) {
        for (const Plugin& plugin : plugins) {
            benchmark::RegisterBenchmark(("sweep/" + plugin.name).c_str(), RunSweepPoint, &plugin, &inputs.front().text)
                ->RangeMultiplier(2)
                ->Range(1 << 10, 64 << 20)
                ->UseRealTime();
        }
    }
}

}  // namespace
}  // namespace tamrix::bench

int main(int argc, char** argv) {
    using namespace tamrix::bench;
    benchmark::Initialize(&argc, argv);
    try {
        const Options options = ParseOptions(argc, argv);
        if (std::find(argv + 1, argv + argc, std::string("--kernels")) != argv + argc) {
            std::printf("%s\n", KernelsThatRun().c_str());
            return 0;
        }
        LoadPlugins(options);
        Register(options);
        benchmark::AddCustomContext("processor", ProcessorName());
        benchmark::AddCustomContext("kernels", KernelsTaken());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tamrix_bench: %s\n", e.what());
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
