// The primitives of simd/avx512.h as the processor runs them: this file is compiled for AVX-512,
// and the test runs it only where the processor has it.
#include "primitives.h"
#include "simd/avx512.h"

namespace tamrix::test::simd {

using Avx512 = tamrix::simd::Avx512;
using Half = Avx512::Half;

const NativeSet kAvx512Set{"avx512", &PrimitiveTable<Avx512>::Count, &PrimitiveTable<Avx512>::Name,
                           &PrimitiveTable<Avx512>::Run};
const NativeSet kAvx512HalfSet{"avx512 (32 bytes)", &PrimitiveTable<Half>::Count, &PrimitiveTable<Half>::Name,
                               &PrimitiveTable<Half>::Run};

}  // namespace tamrix::test::simd
