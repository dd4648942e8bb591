/*
 * Decides whether outputs can come from one hidden counter by keeping the set of its possible
 * phases as a mask of 60 bits. Check compares the lengths and the bytes without look-alikes first,
 * then narrows the set at each byte with a mask from PhaseTable and moves it on by one step. The
 * set left at the end is where the next call starts, so outputs must be checked in the order they
 * were produced. A failed check leaves the members unchanged.
 */
#include "leet_output_check.h"

#include <array>
#include <vector>

#include "case_table.h"
#include "leet/look_alikes.h"

namespace tamrix::test {
namespace {

// The phase picks the same look-alike as the full counter only if the entry's length divides this
// period.
constexpr unsigned kPeriod = 60;
constexpr unsigned kStep = 7;
constexpr std::uint64_t kAll = (std::uint64_t{1} << kPeriod) - 1;

std::string_view EntryOf(unsigned char byte) {
    const int v = static_cast<signed char>(byte);
    return v >= 34 && v <= 126 ? leet::LookAlikes[static_cast<std::size_t>(v - 34)] : std::string_view{};
}

// For each input byte and output byte, the phases at which the one becomes the other.
const std::vector<std::uint64_t>& PhaseTable() {
    static const std::vector<std::uint64_t> table = [] {
        std::vector<std::uint64_t> phases(std::size_t{256} * 256, 0);
        for (unsigned in = 0; in < 256; ++in) {
            const std::string_view entry = EntryOf(static_cast<unsigned char>(in));
            for (unsigned phase = 0; phase < kPeriod; ++phase) {
                const auto out = static_cast<unsigned char>(entry.empty() ? in : entry[phase % entry.size()]);
                phases[in * 256 + out] |= std::uint64_t{1} << phase;
            }
        }
        return phases;
    }();
    return table;
}

// A rotation within 60 bits: phase 55 is shifted out past bit 59 and comes back at bit 2, which is
// (55 + 7) mod 60.
std::uint64_t Advance(std::uint64_t phases) {
    return ((phases << kStep) | (phases >> (kPeriod - kStep))) & kAll;
}

// The step across 2^32: from phases 9 to 15, the last values below 2^32, to 0 to 6.
constexpr unsigned kLastBeforeZero = 9;
static_assert((std::uint64_t{1} << 32) % kPeriod == kLastBeforeZero + kStep, "where the wrap lands");

std::uint64_t Wrap(std::uint64_t phases) {
    return (phases >> kLastBeforeZero) & ((std::uint64_t{1} << kStep) - 1);
}

}  // namespace

std::string LeetOutputCheck::Check(std::string_view input, std::string_view output) {
    if (output.size() != input.size()) {
        return "output has " + std::to_string(output.size()) + " bytes for an input of " + std::to_string(input.size());
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (EntryOf(static_cast<unsigned char>(input[i])).empty() && output[i] != input[i]) {
            return "byte " + std::to_string(i) + " " + EncodeBytes(input.substr(i, 1)) +
                   " has no look-alikes but became " + EncodeBytes(output.substr(i, 1));
        }
    }
    const std::vector<std::uint64_t>& table = PhaseTable();
    // The phases reached without a wrap in this call, those reached through one, and whether the
    // current byte may be the one at exactly 0 after a wrap.
    std::uint64_t steady = phases_;
    std::uint64_t wrapped = 0;
    bool atZero = nextAtZero_;
    // One round more than there are bytes: the NUL fits any phase but still steps the counter.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        const std::uint64_t fits =
            i == input.size()
                ? kAll
                : table[static_cast<unsigned char>(input[i]) * 256u + static_cast<unsigned char>(output[i])];
        steady &= fits;
        wrapped &= fits;
        atZero = atZero && (fits & 1) != 0;
        if ((steady | wrapped) == 0) {
            return "byte " + std::to_string(i) + ": " + EncodeBytes(input.substr(i, 1)) + " became " +
                   EncodeBytes(output.substr(i, 1)) + ", which no counter stepping by 7 from the bytes before picks";
        }
        // Read before steady moves on: phase 9 may be the value 2^32 - 7, whose step lands on
        // exactly 0.
        const bool nextAtZero = (steady & (std::uint64_t{1} << kLastBeforeZero)) != 0;
        wrapped = Advance(wrapped) | Wrap(steady) | (atZero ? kAll : 0);
        steady = Advance(steady);
        atZero = nextAtZero;
    }
    // With steady empty, only a path through a wrap explains this call.
    wraps_ += steady == 0 ? 1 : 0;
    steps_ += input.size() + 1;
    phases_ = steady | wrapped;
    nextAtZero_ = atZero;
    return {};
}

}  // namespace tamrix::test
