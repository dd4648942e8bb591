/*
 * Scans sixteen bytes a step where SSE2 is at hand on Windows, and leaves the search to memchr
 * elsewhere.
 */
#include "nul_search.h"

#include <cstring>

#if defined(_WIN32) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrix::cli {

#if defined(_WIN32) && defined(__SSE2__)
// msvcrt's memchr goes a byte at a time, slower than reading the text; 16 bytes a step here.
std::size_t FirstNul(const char* bytes, std::size_t size) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t at = 0;
    // Whole blocks only, so no load passes the end: of 20 bytes, 0 to 15 go here and 16 to 19
    // below.
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)); hits != 0) {
            // Mask bit n stands for byte n, so the lowest set bit is the first NUL.
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
    }
    for (; at < size; ++at) {
        if (bytes[at] == '\0') {
            return at;
        }
    }
    return size;
}
#else
std::size_t FirstNul(const char* bytes, std::size_t size) {
    const void* nul = std::memchr(bytes, '\0', size);
    return nul == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
}
#endif

}  // namespace tamrix::cli
