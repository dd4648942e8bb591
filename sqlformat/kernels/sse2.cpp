// The sse2 kernel, compiled for SSE2 (the baseline of every x86 build): the word walk's and the
// normalisation's masks from 16-byte compares, and the upper-casing 16 bytes at a time.
#include "simd/sse2.h"

#include "block_marks.h"
#include "byte_masks.h"
#include "entry_points.h"
#include "upper_case.h"
#include "word_at_a_time.h"

namespace tamrix::sqlformat::kernels {

template <class Mask>
using Sse2Masks = ByteMasks<Mask, simd::Sse2>;

struct Sse2Kernel : WordAtATime<Sse2Masks> {
    template <class Mask>
    static Mask Mark(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                     Mask* marks) noexcept {
        return MarkKeywordBytes<simd::Sse2>(words, lengths, blocks, carried, marks);
    }

    template <class Mask>
    static void UpperCase(char* p, const Mask* marks, std::size_t blocks) noexcept {
        UpperCaseMarkedBlocksIn16s<simd::Sse2>(p, marks, blocks);
    }

    struct Writer {
        static constexpr bool kChangesBlock = true;

        template <class Mask>
        static WhiteMasks<Mask> White(const char* block) noexcept {
            return ByteMasks<Mask, simd::Sse2>::White(block);
        }

        template <class Mask>
        static char* Write(char* block, Mask toSpace, Mask keep, char* out) noexcept {
            return WriteRunByRun(block, toSpace, keep, out);
        }
    };
};

TAMRIX_SQL_NORMALISE_STEP(Sse2Kernel);
TAMRIX_SQL_WORD_STEPS(Sse2Kernel, std::uint32_t);
TAMRIX_SQL_WORD_STEPS(Sse2Kernel, std::uint64_t);

}  // namespace tamrix::sqlformat::kernels
