// The two stages as functions of strings, for the tests and for tools: each makes its own padded
// working copy. The plug-in itself works on blocks (exports.cpp) and links none of this, so that
// the DLL carries no exception-throwing library code, and with it none of the run-time's unwinder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format_sql.h"
#include "kernels/kernel.h"
#include "normalise.h"

namespace tamrix::sqlformat {
namespace {

// A working text of our own, for the string forms: a copy of `text` with zeroed room around it,
// starting at kWorkingLead.
std::vector<char> PaddedCopy(std::string_view text) {
    std::vector<char> copy(kWorkingLead);
    copy.reserve(kWorkingLead + text.size() + kWorkingSlack);
    copy.insert(copy.end(), text.begin(), text.end());
    copy.resize(copy.size() + kWorkingSlack);
    return copy;
}

}  // namespace

template <class Mask>
NormalisedText NormaliseTextWith(const SqlKernel<Mask>& kernel, std::string_view input) {
    std::vector<char> working(input.size() + kWorkingSlack);
    const std::size_t length = kernel.normalise(input, working.data());
    return {std::string(LeadingIndentOf(input)), std::string(working.data(), length)};
}

template NormalisedText NormaliseTextWith<std::uint32_t>(const SqlKernel<std::uint32_t>&, std::string_view);
template NormalisedText NormaliseTextWith<std::uint64_t>(const SqlKernel<std::uint64_t>&, std::string_view);

NormalisedText NormaliseText(std::string_view input) {
    return NormaliseTextWith(ChosenSqlKernel<BlockMask>(), input);
}

std::uint64_t FormattedLength(std::string_view text, std::string_view leadingIndent) {
    std::vector<char> working = PaddedCopy(text);
    unsigned char room = 0;
    BreakNotes notes{&room, 0};
    return MeasureLayout(working.data() + kWorkingLead, text.size(), leadingIndent, notes);
}

template <class Mask>
std::optional<std::string> FormatSqlWith(const SqlKernel<Mask>& kernel, std::string_view text,
                                         std::string_view leadingIndent, std::size_t noteCapacity) {
    std::vector<char> block = PaddedCopy(text);
    std::vector<unsigned char> room(noteCapacity + 1);
    BreakNotes notes{room.data(), noteCapacity};
    const std::uint64_t length = kernel.measure(block.data() + kWorkingLead, text.size(), leadingIndent, notes);
    if (length < text.size()) {
        return std::nullopt;
    }
    block.resize(kWorkingLead + static_cast<std::size_t>(length) + kWorkingSlack);
    if (!kernel.write(block.data(), text.size(), leadingIndent, notes, length)) {
        return std::nullopt;
    }
    return std::string(block.data(), static_cast<std::size_t>(length));
}

template std::optional<std::string> FormatSqlWith<std::uint32_t>(const SqlKernel<std::uint32_t>&, std::string_view,
                                                                 std::string_view, std::size_t);
template std::optional<std::string> FormatSqlWith<std::uint64_t>(const SqlKernel<std::uint64_t>&, std::string_view,
                                                                 std::string_view, std::size_t);

std::optional<std::string> FormatSql(std::string_view text, std::string_view leadingIndent, std::size_t noteCapacity) {
    return FormatSqlWith(ChosenSqlKernel<BlockMask>(), text, leadingIndent, noteCapacity);
}

}  // namespace tamrix::sqlformat
