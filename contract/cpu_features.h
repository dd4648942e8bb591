// What the processor offers beyond the build's baseline, asked of it at run time for the
// plug-ins' kernels (contract/kernel_choice.h), which are compiled for more than the baseline a
// file at a time. The one place the processor is asked about its features.
#pragma once

#include <cstdint>

namespace tamrix::contract {

// A bit a feature, as a kernel lists what it needs.
enum Feature : std::uint32_t {
    kSse2 = 1u << 0,
    kSsse3 = 1u << 1,
    kPopcnt = 1u << 2,
    kBmi2 = 1u << 3,
    kAvx2 = 1u << 4,         // and the system saves the 256-bit registers
    kAvx512 = 1u << 5,       // F, BW and VL, and the system saves the 512-bit and the mask registers
    kAvx512Vbmi = 1u << 6,   // byte permutes across 64 bytes
    kAvx512Vbmi2 = 1u << 7,  // byte compresses
};
using Features = std::uint32_t;

// Every feature of this processor and system; none on anything but x86. Asked once and kept,
// without a lock: two threads asking at once get the same answer. Any thread.
Features ProcessorFeatures() noexcept;

}  // namespace tamrix::contract
