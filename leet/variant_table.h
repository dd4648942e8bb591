// Every byte's variant for each counter value mod 60, so converting a byte is one table load.
#pragma once

#include <array>
#include <cstdint>

#include "look_alikes.h"
#include "variant_counter.h"

namespace tamrix::leet {

using VariantRow = std::array<char, 256>;

inline constexpr std::array<VariantRow, kVariantPeriod> VariantTable = [] {
    std::array<VariantRow, kVariantPeriod> table{};
    for (unsigned phase = 0; phase < kVariantPeriod; ++phase) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            table[phase][byte] = PickVariant(static_cast<char>(byte), phase);
        }
    }
    return table;
}();

// The rows of VariantTable in the order the counter visits them: StepRows[k] is the row of phase
// 7k mod 60, twice over. Consecutive bytes use consecutive rows, so a run that starts at row k
// (k < 60) finds the row of its byte j at k + j for j up to 59, with no division on the way.
inline constexpr std::size_t kStepRowCount = std::size_t{2} * kVariantPeriod;

inline constexpr std::array<VariantRow, kStepRowCount> StepRows = [] {
    std::array<VariantRow, kStepRowCount> rows{};
    for (unsigned k = 0; k < kStepRowCount; ++k) {
        rows[k] = VariantTable[(kCounterStep * k) % kVariantPeriod];
    }
    return rows;
}();

// The row of StepRows that holds `phase`: k with 7k = phase (mod 60), since 7 * 43 = 1 (mod 60).
constexpr unsigned StepRowOf(unsigned phase) noexcept {
    constexpr unsigned kInverseOfStep = 43;
    static_assert(kCounterStep * kInverseOfStep % kVariantPeriod == 1);
    return phase * kInverseOfStep % kVariantPeriod;
}

static_assert(StepRows[StepRowOf(13)][static_cast<unsigned char>('e')] == PickVariant('e', 13));

}  // namespace tamrix::leet
