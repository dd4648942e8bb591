#include "convert_wide.h"

#include "permute_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tamrix::leet {

#if defined(__x86_64__) || defined(__i386__)
namespace {

#define TAMRIX_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

TAMRIX_AVX512_VBMI inline __m512i Load(const void* p) noexcept {
    return _mm512_loadu_si512(p);
}

// The masked form of a permute with every byte kept: GCC 12's plain form starts from an undefined
// register, which its own warnings then take for an uninitialised one.
constexpr __mmask64 kAll = ~__mmask64{0};

// The tables, each loaded once a call; the phase tables are read a block at a time.
struct Tables {
    __m512i codesLow;
    __m512i codesHigh;
    __m512i offsetsLow;
    __m512i offsetsHigh;
    __m512i remainders;
    __m512i poolLow;
    __m512i poolHigh;
};

TAMRIX_AVX512_VBMI inline Tables LoadTables() noexcept {
    using namespace permute;
    return {Load(kCodes.data()),
            Load(kCodes.data() + kLanes),
            Load(kPool.offsetOfCode.data()),
            Load(kPool.offsetOfCode.data() + kLanes),
            Load(kRemainders.data()),
            Load(kPool.bytes.data()),
            Load(kPool.bytes.data() + kLanes)};
}

// One block: each byte's code flags and pool offset, its phase mod 12 or mod 5 as its code says,
// the remainder, and the pool's byte where the code has an entry. A permute of 128 entries reads
// the low seven bits of a byte, so bytes from 0x80 up are left as they are by the last mask.
TAMRIX_AVX512_VBMI inline __m512i ConvertBlock(const Tables& t, __m512i bytes, const void* twelfths,
                                               const void* fifths) noexcept {
    using namespace permute;
    const __m512i codes = _mm512_permutex2var_epi8(t.codesLow, bytes, t.codesHigh);
    const __m512i offsets = _mm512_permutex2var_epi8(t.offsetsLow, bytes, t.offsetsHigh);
    const __m512i phases = _mm512_mask_blend_epi8(_mm512_movepi8_mask(codes), Load(twelfths), Load(fifths));
    const __m512i remainders = _mm512_maskz_permutexvar_epi8(kAll, _mm512_add_epi8(codes, phases), t.remainders);
    const __m512i variants = _mm512_permutex2var_epi8(t.poolLow, _mm512_add_epi8(offsets, remainders), t.poolHigh);
    const __mmask64 ascii = _mm512_testn_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(0x80)));
    const __mmask64 replaced = _mm512_mask_test_epi8_mask(ascii, codes, _mm512_set1_epi8(static_cast<char>(kHasEntry)));
    return _mm512_mask_blend_epi8(replaced, bytes, variants);
}

// The phase mod `modulus` of the next block's first byte.
template <unsigned modulus>
unsigned NextPhase(unsigned phase) noexcept {
    constexpr unsigned kStep = permute::kBlockStep % modulus;
    return phase + kStep >= modulus ? phase + kStep - modulus : phase + kStep;
}

}  // namespace

TAMRIX_AVX512_VBMI std::size_t ConvertBlocksWide(const char* in, char* out, std::size_t count,
                                                 unsigned phase) noexcept {
    using namespace permute;
    const Tables tables = LoadTables();
    unsigned twelfth = phase % 12;
    unsigned fifth = phase % 5;
    std::size_t i = 0;
    for (; count - i >= kLanes; i += kLanes) {
        const __m512i bytes = Load(in + i);
        _mm512_storeu_si512(out + i,
                            ConvertBlock(tables, bytes, kPhases<12>[twelfth].data(), kPhases<5>[fifth].data()));
        twelfth = NextPhase<12>(twelfth);
        fifth = NextPhase<5>(fifth);
    }
    return i;
}
#else
std::size_t ConvertBlocksWide(const char*, char*, std::size_t, unsigned) noexcept {
    return 0;
}
#endif

}  // namespace tamrix::leet
