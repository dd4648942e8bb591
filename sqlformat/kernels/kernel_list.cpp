// The SQL formatter's kernels in one list, and the one choice among them.
#include <array>
#include <atomic>

#include "kernel.h"

namespace tamrix::simd {
// A declaration is enough here: the two types serve only as template arguments that name the
// kernels.
struct Avx2;
struct Avx512;
}  // namespace tamrix::simd

namespace tamrix::sqlformat {
namespace {

using contract::Kernel;

#if defined(__x86_64__) || defined(__i386__)
using Avx2 = kernels::Avx2Kernel<simd::Avx2>;
using Avx512 = kernels::Avx512Kernel<simd::Avx512>;

// The avx512 kernel walks 64-byte blocks with AVX-512 on 64-bit builds; elsewhere it walks as the
// avx2 kernel does.
template <class Mask>
constexpr SqlKernel<Mask> Avx512Entry() noexcept {
#if defined(__x86_64__)
    // A 32-bit mask covers 32-byte blocks, so it skips this branch and takes the mixed entry
    // below, as both widths do on 32-bit x86.
    if constexpr (kBytesOf<Mask> == 64) {
        return kernels::EntryOf<Mask, Avx512>(Kernel::kAvx512, contract::NeedsOf(Kernel::kAvx512));
    }
#endif
    return kernels::EntryOf<Mask, Avx512, Avx2>(Kernel::kAvx512, contract::NeedsOf(Kernel::kAvx512));
}

// Each mask width has its own list, built at compile time. The portable entry's needs are 0, so it
// asks for no processor feature.
template <class Mask>
constexpr std::array kKernels{
    kernels::EntryOf<Mask, kernels::PortableKernel>(Kernel::kPortable, 0),
    kernels::EntryOf<Mask, kernels::Sse2Kernel>(Kernel::kSse2, contract::NeedsOf(Kernel::kSse2)),
    kernels::EntryOf<Mask, Avx2>(Kernel::kAvx2, contract::NeedsOf(Kernel::kAvx2)),
    Avx512Entry<Mask>(),
};
#else
template <class Mask>
constexpr std::array kKernels{kernels::EntryOf<Mask, kernels::PortableKernel>(Kernel::kPortable, 0)};
#endif

}  // namespace

template <class Mask>
std::span<const SqlKernel<Mask>> SqlKernels() noexcept {
    return kKernels<Mask>;
}

// The result must outlive the call, since ChosenSqlKernel keeps its address.
template <class Mask>
const SqlKernel<Mask>& SqlKernelFor(contract::Features features, contract::Kernel cap) noexcept {
    return contract::ChooseKernel(SqlKernels<Mask>(), features, cap);
}

template <class Mask>
const SqlKernel<Mask>& ChosenSqlKernel() noexcept {
    // One pointer per mask width, null until that width's first call; later calls reuse the choice
    // and don't read the cap again.
    static std::atomic<const SqlKernel<Mask>*> chosen{nullptr};
    // Relaxed order is enough because the entries are compile-time constants: threads that meet
    // null together each choose and store a pointer to finished data.
    const SqlKernel<Mask>* kernel = chosen.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = &SqlKernelFor<Mask>(contract::ProcessorFeatures(), contract::KernelCap());
        chosen.store(kernel, std::memory_order_relaxed);
    }
    return *kernel;
}

// The templates are defined in this source file, so a further mask width needs its own three
// instantiations here to link.
template std::span<const SqlKernel<std::uint32_t>> SqlKernels<std::uint32_t>() noexcept;
template std::span<const SqlKernel<std::uint64_t>> SqlKernels<std::uint64_t>() noexcept;
template const SqlKernel<std::uint32_t>& SqlKernelFor<std::uint32_t>(contract::Features, contract::Kernel) noexcept;
template const SqlKernel<std::uint64_t>& SqlKernelFor<std::uint64_t>(contract::Features, contract::Kernel) noexcept;
template const SqlKernel<std::uint32_t>& ChosenSqlKernel<std::uint32_t>() noexcept;
template const SqlKernel<std::uint64_t>& ChosenSqlKernel<std::uint64_t>() noexcept;

}  // namespace tamrix::sqlformat
