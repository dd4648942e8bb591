// Fuzzes TamrixPluginVornish through its exports. Every output has its input's length, keeps each
// byte without look-alikes, and gives every other byte a look-alike that one counter, stepping by 7
// a byte from call to call, picks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "contract/cpu_features.h"
#include "fuzz_host.h"
#include "leet/kernels/kernel.h"
#include "tests/oracles/leet_output_check.h"

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is libFuzzer's
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace tamrix;
    fuzz::PluginKernels kernels;
    for (const leet::LeetKernel& kernel : leet::LeetKernels()) {
        if ((kernel.needs & contract::ProcessorFeatures()) == kernel.needs) {
            kernels.runnable.push_back(contract::NameOf(kernel.kernel));
        }
    }
    kernels.taken = contract::NameOf(leet::ChosenLeetKernel().kernel);
    fuzz::Start(*argc, *argv, "Vornish", kernels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamrix;
    // Every call in this process steps the same counter, so one check follows them all.
    static test::LeetOutputCheck check;
    const std::string text = fuzz::TextOf(data, size, [](std::string_view) { return true; });
    const auto output = fuzz::Run(fuzz::Plugin(), text);
    if (!output) {
        fuzz::Fail("a null result", text);
    }
    if (const std::string problem = check.Check(text, *output); !problem.empty()) {
        fuzz::Fail(problem, text);
    }
    if (!check.WrapsPlausible()) {
        fuzz::Fail(std::to_string(check.Wraps()) + " wraps in " + std::to_string(check.Steps()) + " steps", text);
    }
    return 0;
}
