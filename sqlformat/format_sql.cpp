/*
 * Forwards both layout steps to the kernel chosen for the build's mask width; measuring runs
 * first, since writing reads its notes.
 */
#include "format_sql.h"

#include "kernels/kernel.h"

namespace tamrix::sqlformat {

std::uint64_t MeasureLayout(char* text, std::size_t size, std::string_view leadingIndent, BreakNotes& notes) noexcept {
    return ChosenSqlKernel<BlockMask>().measure(text, size, leadingIndent, notes);
}

bool WriteLayoutInBlock(char* block, std::size_t size, std::string_view leadingIndent, const BreakNotes& notes,
                        std::uint64_t length) noexcept {
    // `size` counts the normalised text's bytes, `length` those that measure returned.
    return ChosenSqlKernel<BlockMask>().write(block, size, leadingIndent, notes, length);
}

}  // namespace tamrix::sqlformat
