// The width of the blocks the SQL passes walk: a block of bytes whose classes fit one mask
// register, bit j for byte j. 64 bytes with 64-bit masks where the registers are 64 bits wide; on a
// 32-bit build, where a 64-bit mask takes two registers and every shift and count twice the
// instructions, 32 bytes with 32-bit masks. Both forms compile everywhere, so that each can be
// tested.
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

}  // namespace tamrix::sqlformat
