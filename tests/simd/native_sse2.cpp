// The primitives of simd/sse2.h as the processor runs them.
#include "primitives.h"
#include "simd/sse2.h"

namespace tamrix::test::simd {

const NativeSet kSse2Set{"sse2", &PrimitiveTable<tamrix::simd::Sse2>::Count, &PrimitiveTable<tamrix::simd::Sse2>::Name,
                         &PrimitiveTable<tamrix::simd::Sse2>::Run};

}  // namespace tamrix::test::simd
