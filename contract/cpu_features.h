// What the processor offers beyond the build's baseline, asked of it at run time, for the code of
// either plug-in that is compiled for more than the baseline one function at a time. Each answer is
// asked once and kept, without a lock: two threads asking at once get the same answer.
#pragma once

namespace tamrix::contract {

// True when the processor has SSSE3. Always false on anything but x86.
bool HasSsse3() noexcept;

// True when the processor has POPCNT. Always false on anything but x86.
bool HasPopcnt() noexcept;

// True when the processor has BMI2 (bit deposit and extract). Always false on anything but x86.
bool HasBmi2() noexcept;

// True when the processor and the system both support AVX2 (the system must save the 256-bit
// registers). Always false on anything but x86.
bool HasAvx2() noexcept;

// True when the processor has AVX-512 F, BW and VBMI (byte permutes across 64 bytes) and the
// system saves the 512-bit registers and the mask registers. False on anything but x86.
bool HasAvx512Vbmi() noexcept;

// True when the processor has AVX-512 F, BW, VL and VBMI2 (byte compresses, on 64 bytes and on
// 32) and the system saves the 512-bit registers and the mask registers. False on anything but x86.
bool HasAvx512Vbmi2() noexcept;

}  // namespace tamrix::contract
