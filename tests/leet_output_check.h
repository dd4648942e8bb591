// Checks the outputs of the leet plug-in as a host sees them, where the counter cannot be read:
// each output has the length of its input, every byte without look-alikes is kept, and every other
// byte becomes one of its look-alikes, all picked by one counter that steps by 7 a byte, the
// terminating NUL included, and carries on from one call to the next.
//
// The counter picks by its value mod 60, so the check follows the set of phases (values mod 60)
// that the outputs so far allow. The counter is seeded from the clock when the library is loaded
// and again after a step that gives exactly 0 (phase 0), which happens about once in 2^32 steps;
// a call may show one such reseed, and the check counts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamrix::test {

class LeetOutputCheck {
public:
    // The next call of the same library turned `input` into `output`: empty when that fits,
    // otherwise what does not.
    std::string Check(std::string_view input, std::string_view output);

    // Calls that could only be explained by a reseed, and the counter steps seen so far.
    std::uint64_t Reseeds() const { return reseeds_; }
    std::uint64_t Steps() const { return steps_; }

    // A correct counter reseeds once in 2^32 steps, give or take the clock's seeds; far more
    // reseeds than that mean steps that do not follow one another.
    bool ReseedsPlausible() const { return reseeds_ <= 2 + (steps_ >> 30); }

private:
    static constexpr std::uint64_t kAllPhases = (std::uint64_t{1} << 60) - 1;
    std::uint64_t phases_ = kAllPhases;  // what the next byte's phase may be
    std::uint64_t reseeds_ = 0;
    std::uint64_t steps_ = 0;
};

}  // namespace tamrix::test
