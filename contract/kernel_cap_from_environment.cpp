// The kernel cap of the test builds of the plug-ins (and of the tests, the fuzz targets and the
// benchmarks, which link these builds' parts): TAMRIX_KERNEL names the highest kernel a plug-in
// may take (portable, sse2, avx2 or avx512); unset or any other value, no cap. Read at the first
// call that asks, and kept.
#include <atomic>
#include <cstdlib>

#include "kernel_choice.h"

namespace tamrix::contract {
namespace {

// The cap's level plus one, 0 until read.
std::atomic<unsigned> known{0};

Kernel Read() noexcept {
    const char* name = std::getenv("TAMRIX_KERNEL");
    const std::optional<Kernel> named = name == nullptr ? std::nullopt : KernelNamed(name);
    return named.value_or(Kernel::kAvx512);
}

}  // namespace

Kernel KernelCap() noexcept {
    unsigned answer = known.load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = static_cast<unsigned>(Read()) + 1;
        known.store(answer, std::memory_order_relaxed);
    }
    return static_cast<Kernel>(answer - 1);
}

}  // namespace tamrix::contract
