// Fuzzes the SQL formatter's avx2 and avx512 kernels in the form that runs on any processor: over
// the portable twins of their primitives, called in process, in both block forms, with notes that
// run out at the first break, notes that run out part way and notes that last. The normalised text
// must be the portable kernel's, and the layout what the plain model makes of the text where it can
// take it, the portable kernel's beyond, so that a fault in a kernel's algorithm is found on a
// processor that cannot run the kernel itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contract/kernel_choice.h"
#include "fuzz_host.h"
#include "sqlformat/format_sql.h"
#include "sqlformat/kernels/kernel.h"
#include "sqlformat/normalise.h"
#include "tests/oracles/case_table.h"
#include "tests/oracles/sql_model.h"
#include "tests/oracles/sql_output_check.h"

namespace {

using namespace tamrix;

constexpr std::size_t kModelLimit = 4096;  // the plain model is quadratic
constexpr std::uint64_t kMostOutput = 32u << 20;
constexpr std::size_t kLastingNotes = 1u << 20;

contract::Kernel fuzzed = contract::Kernel::kPortable;

template <class Mask>
const sqlformat::SqlKernel<Mask>& EntryOf(std::span<const sqlformat::SqlKernel<Mask>> entries,
                                          contract::Kernel kernel) {
    return *std::find_if(entries.begin(), entries.end(),
                         [kernel](const auto& entry) { return entry.kernel == kernel; });
}

void ExpectSame(std::string_view step, const std::string& expected, const std::optional<std::string>& got,
                const std::string& text) {
    if (!got) {
        fuzz::Fail(std::string(step) + " gave no result", text);
    }
    if (*got != expected) {
        fuzz::Fail(std::string(step) + " differs: expected " + test::EncodeBytes(expected.substr(0, 400)) +
                       "\n==== got " + test::EncodeBytes(got->substr(0, 400)),
                   text);
    }
}

// One block form: the twin's normalised text against the portable kernel's, then its layout against
// `expected`, with notes too small for one (a note takes up to kLongestNote bytes), notes that run
// out after a few breaks, the rest of the text then walked from a break at any depth, and notes
// that hold every break.
template <class Mask>
void ExpectFormFollows(const std::string& text, const std::string& expected) {
    const auto& twin = EntryOf(sqlformat::SqlTwinKernels<Mask>(), fuzzed);
    const auto& portable = EntryOf(sqlformat::SqlKernels<Mask>(), contract::Kernel::kPortable);
    const std::string form = std::to_string(8 * sizeof(Mask)) + "-byte blocks: ";
    const sqlformat::NormalisedText reference = sqlformat::NormaliseTextWith(portable, text);
    const sqlformat::NormalisedText normalised = sqlformat::NormaliseTextWith(twin, text);
    ExpectSame(form + "the normalised text", reference.Text, normalised.Text, text);
    const std::size_t fewNotes = sqlformat::BreakNotes::kLongestNote + text.size() % 64;
    for (const std::size_t capacity : {text.size() % 5, fewNotes, kLastingNotes}) {
        ExpectSame(form + "the layout with notes of " + std::to_string(capacity) + " bytes", expected,
                   sqlformat::FormatSqlWith(twin, reference.Text, reference.LeadingIndent, capacity), text);
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is libFuzzer's
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    constexpr std::array kTwins{contract::Kernel::kAvx2, contract::Kernel::kAvx512};
    fuzzed = fuzz::StartInProcess(*argc, *argv, "the SQL formatter, in its twin form", kTwins);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        fuzz::TextOf(data, size, [](std::string_view t) { return test::SqlOutputBound(t) <= kMostOutput; });
    std::string expected;
    if (text.size() <= kModelLimit) {
        expected = test::ModelProcess(text);
    } else {
        const auto& portable = EntryOf(sqlformat::SqlKernels<std::uint64_t>(), contract::Kernel::kPortable);
        const sqlformat::NormalisedText normalised = sqlformat::NormaliseTextWith(portable, text);
        const auto output =
            sqlformat::FormatSqlWith(portable, normalised.Text, normalised.LeadingIndent, kLastingNotes);
        if (!output) {
            fuzz::Fail("the portable kernel gave no result", text);
        }
        expected = *output;
    }
    ExpectFormFollows<std::uint32_t>(text, expected);
    ExpectFormFollows<std::uint64_t>(text, expected);
    return 0;
}
