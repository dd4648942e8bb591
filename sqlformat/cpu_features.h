// What the processor offers beyond the build's baseline, asked of it at run time.
#pragma once

namespace tamrix::sqlformat {

// True when the processor and the system both support AVX2 (the system must save the 256-bit
// registers). Asked once and kept, without a lock: two threads asking at once get the same answer.
// Always false where the build has no AVX2 forms (anything but x86-64).
bool HasAvx2() noexcept;

}  // namespace tamrix::sqlformat
