// The forms the SQL passes take. Their width: a block of bytes whose classes fit one mask
// register, bit j for byte j. 64 bytes with 64-bit masks where the registers are 64 bits wide; on a
// 32-bit build, where a 64-bit mask takes two registers and every shift and count twice the
// instructions, 32 bytes with 32-bit masks. Both forms compile everywhere, so that each can be
// tested. And their instructions: the build's baseline, or what the processor offers beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tamrix::sqlformat {

using BlockMask = std::conditional_t<sizeof(std::size_t) >= 8, std::uint64_t, std::uint32_t>;

// The bytes in a block of the form whose masks are of type Mask.
template <class Mask>
inline constexpr std::size_t kBytesOf = sizeof(Mask) * 8;

inline constexpr std::size_t kBlockSize = kBytesOf<BlockMask>;

// The instructions a pass takes beyond the build's baseline (SSE2 on x86): none; whatever the
// processor has that the pass has forms for, up to AVX2 (SSSE3, AVX2); or all of it, AVX-512
// included (contract/cpu_features.h). The plug-in takes the processor's; the tests take each, so
// that every form is checked on any machine that has it.
enum class Forms { kBuild, kUpToAvx2, kProcessor };

}  // namespace tamrix::sqlformat
