// The vector primitives of simd/ as one table a set, to run each on the same operands in its native
// form (native_*.cpp, each compiled for its instruction set) and in its portable twin form
// (simd_test.cpp), and compare. Each primitive reads what it takes of the operands and writes a
// vector's bytes, a mask or a number into the result. This header holds no test framework: the
// native files are compiled for instructions the test program's other files may not run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamrix::test::simd {

struct Operands {
    // The arrays have no initial values, so the caller fills them before a run. A set with
    // narrower vectors reads only the front of each.
    alignas(64) std::array<std::uint8_t, 64> a;  // vectors, and the memory that loads read
    alignas(64) std::array<std::uint8_t, 64> b;
    alignas(64) std::array<std::uint8_t, 64> c;
    // Cut down to the width of the set's Bits, or to 32 bits for the 16-bit lane primitives.
    std::uint64_t k = 0;  // a mask
    // x is cut to 8, 16 or 32 bits where a primitive takes a smaller number; y is read only by
    // Deposit and Extract.
    std::uint64_t x = 0;  // numbers
    std::uint64_t y = 0;
};

// Both fields start at zero because a primitive fills only part of them. What it leaves alone is
// then equal in the native and the twin result, and the whole of both can be compared.
struct Result {
    alignas(64) std::array<std::uint8_t, 64> bytes{};
    std::uint64_t bits = 0;
};

// Turns the raw operands into the types of the set I, so that the table's lambdas read the same
// for every vector width.
template <class I>
struct Take {
    using V = typename I::V;
    using Bits = typename I::Bits;
    static V A(const Operands& in) noexcept { return I::Load(in.a.data()); }
    static V B(const Operands& in) noexcept { return I::Load(in.b.data()); }
    static V C(const Operands& in) noexcept { return I::Load(in.c.data()); }
    // The cast drops the high bits: with a 32-bit Bits, 0x8000000000000001 becomes 1.
    static Bits K(const Operands& in) noexcept { return static_cast<Bits>(in.k); }
    static void Put(Result& out, V v) noexcept { I::Store(out.bytes.data(), v); }
};

// Calls visit(name, primitive) for each primitive that the set I has, in a fixed order; a
// primitive is a function of (const Operands&, Result&).
template <class I, class Visit>
void ForEachPrimitive(Visit visit) {
    using T = Take<I>;
    using V = typename I::V;
    using Bits = typename I::Bits;
    // Load, Store and Set1 stand outside any requires test, so a set without them does not
    // compile.
    visit("Load+Store", [](const Operands& in, Result& out) { T::Put(out, T::A(in)); });
    visit("Set1", [](const Operands& in, Result& out) { T::Put(out, I::Set1(static_cast<char>(in.x))); });
    if constexpr (requires { I::Set1_64(std::uint64_t{}); }) {
        visit("Set1_64", [](const Operands& in, Result& out) { T::Put(out, I::Set1_64(in.x)); });
    }
    if constexpr (requires { I::Set1_16(std::uint16_t{}); }) {
        visit("Set1_16",
              [](const Operands& in, Result& out) { T::Put(out, I::Set1_16(static_cast<std::uint16_t>(in.x))); });
    }
// The name serves both as the call and, through #name, as the table's text. The operands go in as
// a, then b, which matters for primitives such as Sub8 that are not symmetric.
#define TAMRIX_TWO_VECTORS(name)                                                                         \
    if constexpr (requires(V v) { I::name(v, v); }) {                                                    \
        visit(#name, [](const Operands& in, Result& out) { T::Put(out, I::name(T::A(in), T::B(in))); }); \
    }
    TAMRIX_TWO_VECTORS(Add8)
    TAMRIX_TWO_VECTORS(Sub8)
    TAMRIX_TWO_VECTORS(MinU8)
    TAMRIX_TWO_VECTORS(MaxU8)
    TAMRIX_TWO_VECTORS(And)
    TAMRIX_TWO_VECTORS(Or)
    TAMRIX_TWO_VECTORS(Xor)
    TAMRIX_TWO_VECTORS(AndNot)
    TAMRIX_TWO_VECTORS(CmpEq8)
    TAMRIX_TWO_VECTORS(CmpGt8)
    TAMRIX_TWO_VECTORS(Shuffle8)
    TAMRIX_TWO_VECTORS(Add16)
    TAMRIX_TWO_VECTORS(UnpackLow64)
#undef TAMRIX_TWO_VECTORS
#define TAMRIX_TWO_VECTORS_TO_BITS(name)                                                               \
    if constexpr (requires(V v) { I::name(v, v); }) {                                                  \
        visit(#name, [](const Operands& in, Result& out) { out.bits = I::name(T::A(in), T::B(in)); }); \
    }
    TAMRIX_TWO_VECTORS_TO_BITS(CmpEqMask)
    TAMRIX_TWO_VECTORS_TO_BITS(CmpLeU8Mask)
    TAMRIX_TWO_VECTORS_TO_BITS(TestMask)
    TAMRIX_TWO_VECTORS_TO_BITS(TestNMask)
#undef TAMRIX_TWO_VECTORS_TO_BITS
    // The shifts by the counts the kernels use.
    if constexpr (requires(V v) { I::template ShiftLeft16<2>(v); }) {
        visit("ShiftLeft16<2>",
              [](const Operands& in, Result& out) { T::Put(out, I::template ShiftLeft16<2>(T::A(in))); });
    }
    // The test asks for a shift by 3 alone, yet it also admits the entry for 4, so a set must
    // offer both counts or neither.
    if constexpr (requires(V v) { I::template ShiftRight16<3>(v); }) {
        visit("ShiftRight16<3>",
              [](const Operands& in, Result& out) { T::Put(out, I::template ShiftRight16<3>(T::A(in))); });
        visit("ShiftRight16<4>",
              [](const Operands& in, Result& out) { T::Put(out, I::template ShiftRight16<4>(T::A(in))); });
    }
    if constexpr (requires(V v) { I::Blend8(v, v, v); }) {
        visit("Blend8", [](const Operands& in, Result& out) { T::Put(out, I::Blend8(T::C(in), T::A(in), T::B(in))); });
    }
    if constexpr (requires(V v) { I::TopBits(v); }) {
        visit("TopBits", [](const Operands& in, Result& out) { out.bits = I::TopBits(T::A(in)); });
    }
    // LoadLow64 stands for all three entries here; a set that has it must also have StoreLow64 and
    // FromLow32.
    if constexpr (requires(V v) { I::LoadLow64(nullptr); }) {
        visit("LoadLow64", [](const Operands& in, Result& out) { T::Put(out, I::LoadLow64(in.a.data())); });
        visit("StoreLow64", [](const Operands& in, Result& out) {
            // The output is filled with c first, so the bytes the store should leave alone have
            // known values. Over a zeroed output, a store that wrongly cleared them would go
            // unnoticed.
            std::memcpy(out.bytes.data(), in.c.data(), out.bytes.size());
            I::StoreLow64(out.bytes.data(), T::A(in));
        });
        visit("FromLow32",
              [](const Operands& in, Result& out) { T::Put(out, I::FromLow32(static_cast<std::uint32_t>(in.x))); });
    }
    if constexpr (requires(V v, Bits k) { I::MaskCmpNeqMask(k, v, v); }) {
        visit("MaskCmpNeqMask",
              [](const Operands& in, Result& out) { out.bits = I::MaskCmpNeqMask(T::K(in), T::A(in), T::B(in)); });
    }
    if constexpr (requires(V v, Bits k) { I::MaskTestMask(k, v, v); }) {
        visit("MaskTestMask",
              [](const Operands& in, Result& out) { out.bits = I::MaskTestMask(T::K(in), T::A(in), T::B(in)); });
    }
    if constexpr (requires(V v, Bits k) { I::MaskzLoad8(k, nullptr); }) {
        visit("MaskzLoad8", [](const Operands& in, Result& out) { T::Put(out, I::MaskzLoad8(T::K(in), in.a.data())); });
    }
    if constexpr (requires(V v, Bits k) { I::MaskzMov8(k, v); }) {
        visit("MaskzMov8", [](const Operands& in, Result& out) { T::Put(out, I::MaskzMov8(T::K(in), T::A(in))); });
    }
    if constexpr (requires(V v, Bits k) { I::MaskBlend8(k, v, v); }) {
        visit("MaskBlend8",
              [](const Operands& in, Result& out) { T::Put(out, I::MaskBlend8(T::K(in), T::A(in), T::B(in))); });
    }
    if constexpr (requires(V v, Bits k) { I::MaskSet1(v, k, 'a'); }) {
        visit("MaskSet1", [](const Operands& in, Result& out) {
            T::Put(out, I::MaskSet1(T::A(in), T::K(in), static_cast<char>(in.x)));
        });
    }
    // c goes in first, apart from the a and b that are subtracted, so a result byte taken from it
    // can be told from a difference.
    if constexpr (requires(V v, Bits k) { I::MaskSub8(v, k, v, v); }) {
        visit("MaskSub8", [](const Operands& in, Result& out) {
            T::Put(out, I::MaskSub8(T::C(in), T::K(in), T::A(in), T::B(in)));
        });
    }
    if constexpr (requires(V v, Bits k) { I::MaskzCompress8(k, v); }) {
        visit("MaskzCompress8",
              [](const Operands& in, Result& out) { T::Put(out, I::MaskzCompress8(T::K(in), T::A(in))); });
    }
    // These masks have one bit for each two-byte lane, and 64 bytes hold 32 lanes, so the type is
    // std::uint32_t instead of Bits.
    if constexpr (requires(V v) { I::MaskzCompress16(std::uint32_t{}, v); }) {
        visit("MaskzCompress16", [](const Operands& in, Result& out) {
            T::Put(out, I::MaskzCompress16(static_cast<std::uint32_t>(in.k), T::A(in)));
        });
        visit("MaskzLoad16", [](const Operands& in, Result& out) {
            T::Put(out, I::MaskzLoad16(static_cast<std::uint32_t>(in.k), in.a.data()));
        });
    }
    if constexpr (requires(V v, Bits k) { I::MaskzPermute8(k, v, v); }) {
        visit("MaskzPermute8",
              [](const Operands& in, Result& out) { T::Put(out, I::MaskzPermute8(T::K(in), T::A(in), T::B(in))); });
    }
    // a goes between b and c in both forms. All three have the same type, so a swapped order would
    // still compile and only change the result.
    if constexpr (requires(V v) { I::Permute2x8(v, v, v); }) {
        visit("Permute2x8",
              [](const Operands& in, Result& out) { T::Put(out, I::Permute2x8(T::B(in), T::A(in), T::C(in))); });
        visit("MaskzPermute2x8", [](const Operands& in, Result& out) {
            T::Put(out, I::MaskzPermute2x8(T::K(in), T::B(in), T::A(in), T::C(in)));
        });
    }
    // x is the value and y the mask. Depositing 0b101 through 0b11010 puts its bits, lowest first,
    // at positions 1, 3 and 4, giving 0b10010; extracting that through the same mask gives 0b101
    // back.
    if constexpr (requires { I::Deposit(std::uint64_t{}, std::uint64_t{}); }) {
        visit("Deposit", [](const Operands& in, Result& out) { out.bits = I::Deposit(in.x, in.y); });
    }
    if constexpr (requires { I::Extract(std::uint64_t{}, std::uint64_t{}); }) {
        visit("Extract", [](const Operands& in, Result& out) { out.bits = I::Extract(in.x, in.y); });
    }
}

// The primitives of I as a table: how many, and each one's name and run by number.
template <class I>
struct PrimitiveTable {
    // Counts the visits without running any primitive.
    static std::size_t Count() noexcept {
        std::size_t count = 0;
        ForEachPrimitive<I>([&](const char*, auto) { ++count; });
        return count;
    }
    // The walk has no early exit, so found keeps its value once set: index 1 gives "Set1". An
    // index of Count() or more gives null.
    static const char* Name(std::size_t index) noexcept {
        const char* found = nullptr;
        std::size_t at = 0;
        ForEachPrimitive<I>([&](const char* name, auto) { found = at++ == index ? name : found; });
        return found;
    }
    // An index past the end runs nothing and leaves out as it was.
    static void Run(std::size_t index, const Operands& in, Result& out) noexcept {
        std::size_t at = 0;
        // Each primitive is a lambda of its own type, so they cannot sit in an array and the
        // parameter has to be auto.
        ForEachPrimitive<I>([&](const char*, auto primitive) {
            // at goes up on every visit, matched or not, which keeps the numbering the same as in
            // Name.
            if (at++ == index) {
                primitive(in, out);
            }
        });
    }
};

// The native sets, each in its own file: their tables by number and name.
struct NativeSet {
    const char* name;
    // noexcept is part of the pointer type, so only functions declared noexcept fit here.
    std::size_t (*count)() noexcept;
    const char* (*primitiveName)(std::size_t) noexcept;
    void (*run)(std::size_t, const Operands&, Result&) noexcept;
};

// A const object at namespace scope is local to its file by default. These extern declarations,
// seen before the definitions, give the sets the external linkage that the test needs to reach
// them.
extern const NativeSet kSse2Set;
extern const NativeSet kAvx2Set;
extern const NativeSet kAvx2NarrowSet;
extern const NativeSet kAvx512Set;
extern const NativeSet kAvx512HalfSet;

}  // namespace tamrix::test::simd
