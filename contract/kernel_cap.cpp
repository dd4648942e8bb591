// The plug-ins' kernel cap as they ship: none. It stands alone in its archive member, so that the
// test builds' cap from the environment replaces it.
#include "kernel_choice.h"

namespace tamrix::contract {

Kernel KernelCap() noexcept {
    return Kernel::kAvx512;
}

}  // namespace tamrix::contract
