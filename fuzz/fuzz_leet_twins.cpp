// Fuzzes the leet conversion's avx2 and avx512 kernels in the form that runs on any processor: over
// the portable twins of their primitives, called in process. Each text is converted from three
// counter values, one drawn from the text and two that run onto the 32-bit wrap inside it (landing
// on 0 and passing it), into a block of its own and in place; each output and the counter after it
// must be the plain model's, so that a fault in a kernel's algorithm is found on a processor that
// cannot run the kernel itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "contract/kernel_choice.h"
#include "fuzz_host.h"
#include "leet/convert.h"
#include "leet/kernels/kernel.h"
#include "leet/variant_counter.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/leet_model.h"

namespace {

using namespace tamrix;

constexpr std::uint32_t kClock = 1766400000u;  // what a seed from the clock gives

const leet::LeetKernel* fuzzed = nullptr;

std::uint32_t FixedClock() {
    return kClock;
}

// Starting from counter value `before`, from a copy or in place.
void ExpectFollowsTheModel(const std::string& text, std::uint32_t before, bool inPlace) {
    test::LeetModel model{before, kClock};
    std::string expected;
    for (const char c : text) {
        expected += model.ConvertChar(c);
    }
    leet::VariantCounter = before;
    std::string out = inPlace ? text : std::string(text.size(), '\0');
    leet::ConvertBytes(inPlace ? out.data() : text.data(), out.data(), text.size(), *fuzzed);
    const std::string from = "from counter " + std::to_string(before) + (inPlace ? ", in place" : "");
    if (out != expected) {
        fuzz::Fail(from + ": expected " + test::EncodeBytes(expected.substr(0, 400)) + "\n==== got " +
                       test::EncodeBytes(out.substr(0, 400)),
                   text);
    }
    if (leet::VariantCounter.load() != model.counter) {
        fuzz::Fail(from + ": the counter ends at " + std::to_string(leet::VariantCounter.load()) + ", not at " +
                       std::to_string(model.counter),
                   text);
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is libFuzzer's
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    constexpr std::array<std::string_view, 2> kTwins{contract::NameOf(contract::Kernel::kAvx2),
                                                     contract::NameOf(contract::Kernel::kAvx512)};
    const std::string_view name = fuzz::StartInProcess(*argc, *argv, "the leet conversion, in its twin form", kTwins);
    const auto twins = leet::LeetTwinKernels();
    fuzzed = &*std::find_if(twins.begin(), twins.end(),
                            [name](const leet::LeetKernel& k) { return contract::NameOf(k.kernel) == name; });
    leet::Clock = &FixedClock;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::TextOf(data, size, [](std::string_view) { return true; });
    // The wrap falls on the text's middle byte, exactly on 0 or a step past it.
    const auto middle = static_cast<std::uint32_t>(text.size() / 2);
    const std::array<std::uint32_t, 3> befores{static_cast<std::uint32_t>(std::hash<std::string>{}(text)),
                                               0u - leet::kCounterStep * (middle + 1),
                                               0u - leet::kCounterStep * (middle + 1) - 3};
    for (const std::uint32_t before : befores) {
        ExpectFollowsTheModel(text, before, false);
        ExpectFollowsTheModel(text, before, true);
    }
    return 0;
}
