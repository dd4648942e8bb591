// Checks the outputs of the leet plug-in as a host sees them, where the counter cannot be read:
// each output has the length of its input, every byte without look-alikes is kept, and every other
// byte becomes one of its look-alikes, all picked by one counter that steps by 7 a byte, the
// terminating NUL included, and carries on from one call to the next.
//
// The counter picks by its value mod 60, so the check follows the set of phases (values mod 60)
// that the outputs so far allow. A step adds 7 to the phase, except where the 32-bit counter wraps:
// 2^32 is 16 mod 60, so from a value in the last 7 below 2^32 (phase 9 to 15) the step lands on 0
// to 6. When it lands on exactly 0, that byte uses 0 and the next is seeded afresh from the clock,
// which may give any phase. A wrap comes about once in 2^32 / 7 steps, and a seed from the clock
// (seconds since 1970, now near 1.8 * 10^9) lies hundreds of millions of steps below the next, so the
// check lets each call have one wrap, and counts the calls that needed it.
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

    // Calls that could only be explained by a wrap, and the counter steps seen so far.
    std::uint64_t Wraps() const { return wraps_; }
    std::uint64_t Steps() const { return steps_; }

    // The counter wraps once in 2^32 / 7 steps, and a seed from the clock lies far below 2^32; far
    // more wraps than that mean steps that do not follow one another.
    bool WrapsPlausible() const { return wraps_ <= 2 + (steps_ >> 27); }

private:
    static constexpr std::uint64_t kAllPhases = (std::uint64_t{1} << 60) - 1;
    std::uint64_t phases_ = kAllPhases;  // what the next byte's phase may be: seeded from the clock
    bool nextAtZero_ = false;            // whether the next byte may be the one at exactly 0
    std::uint64_t wraps_ = 0;
    std::uint64_t steps_ = 0;
};

}  // namespace tamrix::test
