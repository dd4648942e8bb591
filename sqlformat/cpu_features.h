// What the processor offers beyond the build's baseline, asked of it at run time. Each answer is
// asked once and kept, without a lock: two threads asking at once get the same answer.
#pragma once

namespace tamrix::sqlformat {

// True when the processor has SSSE3. Always false on anything but x86.
bool HasSsse3() noexcept;

// True when the processor and the system both support AVX2 (the system must save the 256-bit
// registers). Always false where the build has no AVX2 forms (anything but x86-64).
bool HasAvx2() noexcept;

}  // namespace tamrix::sqlformat
