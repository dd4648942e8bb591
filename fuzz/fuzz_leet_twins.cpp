// Fuzzes the leet conversion's avx2 and avx512 kernels in the form that runs on any processor: over
// the portable twins of their primitives, called in process. Each text is converted from three
// counter values, one that the input's bytes after the text's NUL give (so that the fuzzer can aim
// at any phase) and two that run onto the 32-bit wrap inside it (landing on 0 and passing it), into
// a block of its own and in place; each output and the counter after it must be the plain model's,
// so that a fault in a kernel's algorithm is found on a processor that cannot run the kernel itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What a seed from the clock gives: not a multiple of 60, so that a run reseeded on the way goes on
// at a phase other than 0.
constexpr std::uint32_t kClock = 1766400037u;

const leet::LeetKernel* fuzzed = nullptr;

// Up to four bytes of the input after the text's NUL, or a value drawn from the text without them.
std::uint32_t CounterAfterText(const std::uint8_t* data, std::size_t size, const std::string& text) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (nul == nullptr || nul + 1 == data + size) {
        return static_cast<std::uint32_t>(std::hash<std::string>{}(text));
    }
    std::uint32_t value = 0;
    for (const std::uint8_t* byte = nul + 1; byte < data + size && byte < nul + 5; ++byte) {
        value = value << 8 | *byte;
    }
    return value;
}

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
    constexpr std::array kTwins{contract::Kernel::kAvx2, contract::Kernel::kAvx512};
    const contract::Kernel kernel = fuzz::StartInProcess(*argc, *argv, "the leet conversion, in its twin form", kTwins);
    const auto twins = leet::LeetTwinKernels();
    fuzzed =
        &*std::find_if(twins.begin(), twins.end(), [kernel](const leet::LeetKernel& k) { return k.kernel == kernel; });
    leet::Clock = &FixedClock;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::TextOf(data, size, [](std::string_view) { return true; });
    // The wrap falls on the text's middle byte, exactly on 0 or a step past it.
    const auto middle = static_cast<std::uint32_t>(text.size() / 2);
    const std::array<std::uint32_t, 3> befores{CounterAfterText(data, size, text),
                                               0u - leet::kCounterStep * (middle + 1),
                                               0u - leet::kCounterStep * (middle + 1) - 3};
    for (const std::uint32_t before : befores) {
        ExpectFollowsTheModel(text, before, false);
        ExpectFollowsTheModel(text, before, true);
    }
    return 0;
}
