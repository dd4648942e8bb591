#include "normalise.h"

#include "kernels/kernel.h"

namespace tamrix::sqlformat {

std::string_view LeadingIndentOf(std::string_view input) noexcept {
    std::size_t end = 0;
    while (end < input.size() && (input[end] == ' ' || input[end] == '\t')) {
        ++end;
    }
    // A text made only of blanks has no indentation to repeat.
    return end == input.size() ? std::string_view{} : input.substr(0, end);
}

std::size_t NormaliseInto(std::string_view input, char* const out) noexcept {
    return ChosenSqlKernel<BlockMask>().normalise(input, out);
}

}  // namespace tamrix::sqlformat
