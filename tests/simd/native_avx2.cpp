// The primitives of simd/avx2.h as the processor runs them: this file is compiled for AVX2, as the
// avx2 kernels are, and the test runs it only where the processor has it. The BMI2 primitives,
// which only files compiled for BMI2 as well have, are tested with the avx512 set.
#include "primitives.h"
#include "simd/avx2.h"

namespace tamrix::test::simd {

using Avx2 = tamrix::simd::Avx2;
using Narrow = Avx2::Narrow;

const NativeSet kAvx2Set{"avx2", &PrimitiveTable<Avx2>::Count, &PrimitiveTable<Avx2>::Name, &PrimitiveTable<Avx2>::Run};
const NativeSet kAvx2NarrowSet{"avx2 (16 bytes)", &PrimitiveTable<Narrow>::Count, &PrimitiveTable<Narrow>::Name,
                               &PrimitiveTable<Narrow>::Run};

}  // namespace tamrix::test::simd
