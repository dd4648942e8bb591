// Fuzzes TamrixPluginSQL through its exports. Every result must be exactly what the rules make of
// its text: the plain model says what that is for texts it can take, the one-pass check for all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "contract/cpu_features.h"
#include "fuzz_host.h"
#include "sqlformat/block_form.h"
#include "sqlformat/kernels/kernel.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/sql_model.h"
#include "tests/oracles/sql_output_check.h"

namespace {

constexpr std::size_t kModelLimit = 4096;  // the plain model is quadratic
constexpr std::uint64_t kMostOutput = 32u << 20;

}  // namespace

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is libFuzzer's
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace tamrix;
    fuzz::PluginKernels kernels;
    for (const auto& kernel : sqlformat::SqlKernels<sqlformat::BlockMask>()) {
        if ((kernel.needs & contract::ProcessorFeatures()) == kernel.needs) {
            kernels.runnable.push_back(contract::NameOf(kernel.kernel));
        }
    }
    kernels.taken = contract::NameOf(sqlformat::ChosenSqlKernel<sqlformat::BlockMask>().kernel);
    fuzz::Start(*argc, *argv, "SQL", kernels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamrix;
    const std::string text =
        fuzz::TextOf(data, size, [](std::string_view t) { return test::SqlOutputBound(t) <= kMostOutput; });
    const auto output = fuzz::Run(fuzz::Plugin(), text);
    if (!output) {
        fuzz::Fail("a null result", text);
    }
    if (text.size() <= kModelLimit) {
        const std::string expected = test::ModelProcess(text);
        if (*output != expected) {
            fuzz::Fail("the output differs from the model's " + test::EncodeBytes(expected.substr(0, 400)) +
                           "\n==== the output: " + test::EncodeBytes(output->substr(0, 400)),
                       text);
        }
    }
    if (const std::string problem = test::CheckSqlOutput(text, *output); !problem.empty()) {
        fuzz::Fail(problem, text);
    }
    return 0;
}
