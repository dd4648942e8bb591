/*
 * Asks cpuid for the processor's name and matches its feature bits against the kernel tables of
 * both formatters, giving the results as text for a report. The kernels in use come from each
 * formatter's own choice, while the runnable ones are found by filtering the tables. The block
 * copy stands apart from these and shares no state with them.
 */
#include "machine.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#endif

#include "contract/cpu_features.h"
#include "contract/kernel_choice.h"
#include "leet/kernels/kernel.h"
#include "sqlformat/block_form.h"
#include "sqlformat/kernels/kernel.h"

namespace tamrix::bench {

std::string ProcessorName() {
    std::string name = "unknown";
#if defined(__x86_64__) || defined(__i386__)
    std::array<unsigned, 12> brand{};
    // The highest of the three brand leaves is asked for first: if it is supported, so are the two
    // below it. The loop then overwrites the words this call stored.
    if (__get_cpuid(0x80000004, brand.data(), brand.data() + 1, brand.data() + 2, brand.data() + 3) != 0) {
        for (std::size_t part = 0; part < 3; ++part) {
            unsigned* const words = brand.data() + 4 * part;
            __get_cpuid(0x80000002 + static_cast<unsigned>(part), words, words + 1, words + 2, words + 3);
        }
        // Three leaves of 16 bytes make 48, and the extra zero byte ends the string even when the
        // brand fills them all.
        char text[sizeof(brand) + 1] = {};
        std::memcpy(text, brand.data(), sizeof(brand));
        const std::string_view brandName(text);
        // Strips blanks at both ends; a brand of blanks alone leaves "unknown".
        const std::size_t first = brandName.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            name = std::string(brandName.substr(first, brandName.find_last_not_of(' ') + 1 - first));
        }
    }
#endif
    const bool avx512 = (contract::ProcessorFeatures() & contract::kAvx512) != 0;
    return name + (avx512 ? ", with AVX-512" : ", without AVX-512");
}

std::string KernelsTaken() {
    return "SQL " + std::string(contract::NameOf(sqlformat::ChosenSqlKernel<sqlformat::BlockMask>().kernel)) +
           ", Vornish " + std::string(contract::NameOf(leet::ChosenLeetKernel().kernel));
}

std::string KernelsThatRun() {
    // The set lists a level that both formatters have only once, in the enum's order.
    std::set<contract::Kernel> levels;
    const contract::Features features = contract::ProcessorFeatures();
    for (const auto& kernel : sqlformat::SqlKernels<sqlformat::BlockMask>()) {
        if ((kernel.needs & features) == kernel.needs) {
            levels.insert(kernel.kernel);
        }
    }
    for (const leet::LeetKernel& kernel : leet::LeetKernels()) {
        if ((kernel.needs & features) == kernel.needs) {
            levels.insert(kernel.kernel);
        }
    }
    std::string names;
    for (const contract::Kernel level : levels) {
        if (!names.empty()) {
            names.push_back(' ');
        }
        names.append(contract::NameOf(level));
    }
    return names;
}

void NonTemporalCopy(char* to, const char* from, std::size_t size) noexcept {
#if defined(__SSE2__)
    // Plain stores up to a 16-byte boundary of the destination, streaming ones after it.
    std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15;
    // A destination ending in 9 gives a head of 7, an aligned one 0. Capping it at size keeps
    // `size - at` from wrapping below zero.
    head = head < size ? head : size;
    std::memcpy(to, from, head);
    std::size_t at = head;
    for (; size - at >= 64; at += 64) {
        const auto* in = reinterpret_cast<const __m128i*>(from + at);
        auto* out = reinterpret_cast<__m128i*>(to + at);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        const __m128i d = _mm_loadu_si128(in + 3);
        // Streaming stores fault on an unaligned destination, hence the head; the loads accept any
        // source alignment.
        _mm_stream_si128(out, a);
        _mm_stream_si128(out + 1, b);
        _mm_stream_si128(out + 2, c);
        _mm_stream_si128(out + 3, d);
    }
    // Streaming stores are weakly ordered; the fence puts them before any later store.
    _mm_sfence();
    std::memcpy(to + at, from + at, size - at);
#else
    std::memcpy(to, from, size);
#endif
}

}  // namespace tamrix::bench
