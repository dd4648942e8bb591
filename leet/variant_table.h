// Every byte's variant for each counter value mod 60, so converting a byte is one table load.
#pragma once

#include <array>
#include <cstdint>

#include "look_alikes.h"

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

}  // namespace tamrix::leet
