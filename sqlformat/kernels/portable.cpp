// The portable kernel: the masks from tables a byte at a time, and every step in plain C++. It is
// the one kernel of builds for processors other than x86, and the reference the others are held to.
#include "entry_points.h"
#include "sqlformat/block_masks.h"
#include "sqlformat/to_upper.h"

namespace tamrix::sqlformat::kernels {
namespace {

template <class Mask>
struct PortableMasks {
    static WordMasks<Mask> Words(const char* p) noexcept {
        return {SeparatorMaskPortable<Mask>(p), LetterMaskPortable<Mask>(p)};
    }
};

}  // namespace

struct PortableKernel {
    template <class Mask>
    static Mask FindWords(const char* text, std::size_t size, std::size_t base, std::size_t blocks, Mask wordBefore,
                          BatchWords<Mask>& words) noexcept {
        return FindWordsByMasks<Mask, PortableMasks<Mask>>(text, size, base, blocks, wordBefore, words);
    }

    static KeywordMatch LookUp(const char* word, std::size_t length) noexcept { return LookUpInText(word, length); }

    template <class Mask>
    static std::size_t GatherBreaks(const BatchWords<Mask>& words, const std::uint8_t* classes, std::uint16_t* starts,
                                    std::uint8_t* breakClasses) noexcept {
        return GatherBreaksOneByOne(words, classes, starts, breakClasses);
    }

    template <class Mask>
    static Mask Mark(const BatchWords<Mask>& words, const std::uint8_t* lengths, std::size_t blocks, Mask carried,
                     Mask* marks) noexcept {
        return MarkOneByOne(words, lengths, blocks, carried, marks);
    }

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
