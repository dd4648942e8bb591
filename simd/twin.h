// The portable twins of the vector primitives of sse2.h, avx2.h and avx512.h: the same operations
// on plain byte arrays, a loop a primitive, with the instructions' own results to the bit. A
// kernel written over the primitives compiles over these as well, so that its algorithm runs on
// any machine; the tests hold each native primitive against its twin where the processor has it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tamrix::simd {

template <std::size_t kWidth>
struct TwinVector {
    std::array<std::uint8_t, kWidth> bytes;
};

// The primitives on vectors of kWidth bytes (16, 32 or 64), each named for what it does; the native
// form of each says which instruction it is.
template <std::size_t kWidth>
struct Twin {
    static constexpr std::size_t kBytes = kWidth;
    using V = TwinVector<kWidth>;
    // A bit a byte, bit j for byte j, as a movemask or a mask register gives them.
    using Bits = std::conditional_t<kWidth == 64, std::uint64_t, std::uint32_t>;
    static constexpr Bits kAll = static_cast<Bits>(~Bits{0} >> (8 * sizeof(Bits) - kWidth));

    static V Load(const void* p) noexcept {
        V v;
        std::memcpy(v.bytes.data(), p, kWidth);
        return v;
    }
    static void Store(void* p, V v) noexcept { std::memcpy(p, v.bytes.data(), kWidth); }
    static V Set1(char c) noexcept {
        return Each([c](std::size_t) { return static_cast<std::uint8_t>(c); });
    }
    static V Set1_64(std::uint64_t word) noexcept {
        return Each([word](std::size_t j) { return static_cast<std::uint8_t>(word >> (8 * (j % 8))); });
    }
    static V Set1_16(std::uint16_t lane) noexcept {
        return Each([lane](std::size_t j) { return static_cast<std::uint8_t>(lane >> (8 * (j % 2))); });
    }

    static V Add8(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] + b.bytes[j]; });
    }
    static V Sub8(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] - b.bytes[j]; });
    }
    static V MinU8(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] < b.bytes[j] ? a.bytes[j] : b.bytes[j]; });
    }
    static V MaxU8(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] > b.bytes[j] ? a.bytes[j] : b.bytes[j]; });
    }
    static V And(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] & b.bytes[j]; });
    }
    static V Or(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] | b.bytes[j]; });
    }
    static V Xor(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] ^ b.bytes[j]; });
    }
    static V AndNot(V a, V b) noexcept {
        return Each([&](std::size_t j) { return ~a.bytes[j] & b.bytes[j]; });
    }
    static V CmpEq8(V a, V b) noexcept {
        return Each([&](std::size_t j) { return a.bytes[j] == b.bytes[j] ? 0xFF : 0; });
    }
    // The bytes as signed numbers.
    static V CmpGt8(V a, V b) noexcept {
        return Each([&](std::size_t j) {
            return static_cast<std::int8_t>(a.bytes[j]) > static_cast<std::int8_t>(b.bytes[j]) ? 0xFF : 0;
        });
    }

    // Each 16-byte lane of `order` picks from the same lane of `table`: the low four bits of a byte
    // name the byte, a set top bit gives 0.
    static V Shuffle8(V table, V order) noexcept {
        return Each([&](std::size_t j) {
            const std::uint8_t pick = order.bytes[j];
            return (pick & 0x80) != 0 ? 0 : table.bytes[(j & ~std::size_t{15}) | (pick & 15u)];
        });
    }

    // Byte by byte, b where the byte of `mask` has its top bit set, a elsewhere.
    static V Blend8(V mask, V a, V b) noexcept {
        return Each([&](std::size_t j) { return (mask.bytes[j] & 0x80) != 0 ? b.bytes[j] : a.bytes[j]; });
    }

    // The 16-bit lanes, for the few steps that work on pairs of bytes.
    static V Add16(V a, V b) noexcept {
        return EachPair([&](std::size_t k) { return Pair(a, k) + Pair(b, k); });
    }
    template <int kShift>
    static V ShiftLeft16(V a) noexcept {
        return EachPair([&](std::size_t k) { return Pair(a, k) << kShift; });
    }
    template <int kShift>
    static V ShiftRight16(V a) noexcept {
        return EachPair([&](std::size_t k) { return Pair(a, k) >> kShift; });
    }

    // The low 8 bytes from `p`, the rest 0; the low 8 bytes to `p`; the low 8 of each of a and b;
    // a 32-bit number in the low 4 bytes, the rest 0.
    static V LoadLow64(const void* p) noexcept {
        V v{};
        std::memcpy(v.bytes.data(), p, 8);
        return v;
    }
    static void StoreLow64(void* p, V v) noexcept { std::memcpy(p, v.bytes.data(), 8); }
    static V UnpackLow64(V a, V b) noexcept {
        return Each([&](std::size_t j) { return j < 8 ? a.bytes[j] : j < 16 ? b.bytes[j - 8] : 0; });
    }
    static V FromLow32(std::uint32_t word) noexcept {
        return Each([word](std::size_t j) { return j < 4 ? static_cast<std::uint8_t>(word >> (8 * j)) : 0; });
    }

    // The top bit of each byte.
    static Bits TopBits(V v) noexcept {
        return BitsOf([&](std::size_t j) { return (v.bytes[j] & 0x80) != 0; });
    }
    static Bits CmpEqMask(V a, V b) noexcept {
        return BitsOf([&](std::size_t j) { return a.bytes[j] == b.bytes[j]; });
    }
    static Bits CmpLeU8Mask(V a, V b) noexcept {
        return BitsOf([&](std::size_t j) { return a.bytes[j] <= b.bytes[j]; });
    }
    static Bits MaskCmpNeqMask(Bits k, V a, V b) noexcept {
        return k & BitsOf([&](std::size_t j) { return a.bytes[j] != b.bytes[j]; });
    }
    static Bits TestMask(V a, V b) noexcept {
        return BitsOf([&](std::size_t j) { return (a.bytes[j] & b.bytes[j]) != 0; });
    }
    static Bits MaskTestMask(Bits k, V a, V b) noexcept { return k & TestMask(a, b); }
    static Bits TestNMask(V a, V b) noexcept { return kAll & static_cast<Bits>(~TestMask(a, b)); }

    // Masked forms: a byte whose bit in k is clear is 0 ("z"), or taken from `src`.
    static V MaskzLoad8(Bits k, const void* p) noexcept {
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        return Each([&](std::size_t j) { return In(k, j) ? bytes[j] : 0; });
    }
    static V MaskzMov8(Bits k, V v) noexcept {
        return Each([&](std::size_t j) { return In(k, j) ? v.bytes[j] : 0; });
    }
    static V MaskBlend8(Bits k, V a, V b) noexcept {
        return Each([&](std::size_t j) { return In(k, j) ? b.bytes[j] : a.bytes[j]; });
    }
    static V MaskSet1(V src, Bits k, char c) noexcept {
        return Each([&](std::size_t j) { return In(k, j) ? static_cast<std::uint8_t>(c) : src.bytes[j]; });
    }
    static V MaskSub8(V src, Bits k, V a, V b) noexcept {
        return Each([&](std::size_t j) { return In(k, j) ? a.bytes[j] - b.bytes[j] : src.bytes[j]; });
    }
    // The bytes that k picks, in order, from byte 0 on; 0 after them.
    static V MaskzCompress8(Bits k, V v) noexcept {
        V out{};
        std::size_t to = 0;
        for (std::size_t j = 0; j < kWidth; ++j) {
            if (In(k, j)) {
                out.bytes[to++] = v.bytes[j];
            }
        }
        return out;
    }
    // The same for the 16-bit lanes, k a bit a lane; and their masked load.
    static V MaskzCompress16(std::uint32_t k, V v) noexcept {
        V out{};
        std::size_t to = 0;
        for (std::size_t lane = 0; lane < kWidth / 2; ++lane) {
            if (((k >> lane) & 1u) != 0) {
                out.bytes[2 * to] = v.bytes[2 * lane];
                out.bytes[2 * to + 1] = v.bytes[2 * lane + 1];
                ++to;
            }
        }
        return out;
    }
    static V MaskzLoad16(std::uint32_t k, const void* p) noexcept {
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        return Each([&](std::size_t j) { return ((k >> (j / 2)) & 1u) != 0 ? bytes[j] : 0; });
    }
    // Byte j is table byte index[j] mod kWidth; with two tables, index bit log2(kWidth) picks `high`.
    static V MaskzPermute8(Bits k, V index, V table) noexcept {
        return Each([&](std::size_t j) { return In(k, j) ? table.bytes[index.bytes[j] % kWidth] : 0; });
    }
    static V Permute2x8(V low, V index, V high) noexcept { return MaskzPermute2x8(kAll, low, index, high); }
    static V MaskzPermute2x8(Bits k, V low, V index, V high) noexcept {
        return Each([&](std::size_t j) {
            const std::size_t pick = index.bytes[j] % (2 * kWidth);
            return In(k, j) ? (pick < kWidth ? low.bytes[pick] : high.bytes[pick - kWidth]) : 0;
        });
    }

private:
    template <class Byte>
    static V Each(Byte byte) noexcept {
        V v;
        for (std::size_t j = 0; j < kWidth; ++j) {
            v.bytes[j] = static_cast<std::uint8_t>(byte(j));
        }
        return v;
    }
    template <class Has>
    static Bits BitsOf(Has has) noexcept {
        Bits bits = 0;
        for (std::size_t j = 0; j < kWidth; ++j) {
            bits |= static_cast<Bits>(Bits{has(j)} << j);
        }
        return bits;
    }
    static bool In(Bits k, std::size_t j) noexcept { return ((k >> j) & 1u) != 0; }
    static std::uint16_t Pair(V v, std::size_t k) noexcept {
        return static_cast<std::uint16_t>(v.bytes[2 * k] | v.bytes[2 * k + 1] << 8);
    }
    template <class Lane>
    static V EachPair(Lane lane) noexcept {
        V v;
        for (std::size_t k = 0; k < kWidth / 2; ++k) {
            const auto pair = static_cast<std::uint16_t>(lane(k));
            v.bytes[2 * k] = static_cast<std::uint8_t>(pair);
            v.bytes[2 * k + 1] = static_cast<std::uint8_t>(pair >> 8);
        }
        return v;
    }
};

// Bit deposit: the low bits of `bits` go, in order, to the places of the set bits of `places`.
constexpr std::uint64_t TwinDeposit(std::uint64_t bits, std::uint64_t places) noexcept {
    std::uint64_t out = 0;
    for (; places != 0; places &= places - 1, bits >>= 1) {
        out |= (bits & 1u) != 0 ? places & (0 - places) : 0;
    }
    return out;
}

// Bit extract: the bits of `bits` at the places of the set bits of `places`, packed low.
constexpr std::uint64_t TwinExtract(std::uint64_t bits, std::uint64_t places) noexcept {
    std::uint64_t out = 0;
    for (unsigned to = 0; places != 0; places &= places - 1, ++to) {
        out |= (bits & places & (0 - places)) != 0 ? std::uint64_t{1} << to : 0;
    }
    return out;
}

// The twins of the instruction sets of sse2.h, avx2.h and avx512.h, by the same names.
struct Sse2Twin : Twin<16> {};
struct Avx2Twin : Twin<32> {
    using Narrow = Twin<16>;
    static std::uint64_t Deposit(std::uint64_t bits, std::uint64_t places) noexcept {
        return TwinDeposit(bits, places);
    }
    static std::uint64_t Extract(std::uint64_t bits, std::uint64_t places) noexcept {
        return TwinExtract(bits, places);
    }
};
struct Avx512Twin : Twin<64> {
    using Half = Twin<32>;
    static std::uint64_t Deposit(std::uint64_t bits, std::uint64_t places) noexcept {
        return TwinDeposit(bits, places);
    }
};

}  // namespace tamrix::simd
