// The portable kernel: the masks from tables a byte at a time, and every step in plain C++. It is
// the one kernel of builds for processors other than x86, and the reference the others are held to.
#include "entry_points.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/to_upper.h"
#include "word_at_a_time.h"

namespace tamrix::sqlformat::kernels {
namespace {

template <class Mask>
struct PortableMasks {
    static WordMasks<Mask> Words(const char* p) noexcept {
        return {SeparatorMaskPortable<Mask>(p), LetterMaskPortable<Mask>(p)};
    }
};

}  // namespace

struct PortableKernel : WordAtATime<PortableMasks> {
    template <class Mask>
    static void UpperCase(char* p, const Mask* marks, std::size_t blocks) noexcept {
        for (std::size_t i = 0; i < blocks; ++i) {
            if (marks[i] != 0) {
                UpperCaseMarkedPortable(p + kBytesOf<Mask> * i, marks[i]);
            }
        }
    }

    struct Writer {
        static constexpr bool kChangesBlock = true;

        template <class Mask>
        static WhiteMasks<Mask> White(const char* block) noexcept {
            return WhiteMasksPortable<Mask>(block);
        }

        template <class Mask>
        static char* Write(char* block, Mask toSpace, Mask keep, char* out) noexcept {
            return WriteRunByRun(block, toSpace, keep, out);
        }
    };
};

TAMRIX_SQL_NORMALISE_STEP(PortableKernel);
TAMRIX_SQL_WORD_STEPS(PortableKernel, std::uint32_t);
TAMRIX_SQL_WORD_STEPS(PortableKernel, std::uint64_t);

}  // namespace tamrix::sqlformat::kernels
