// The two stages as functions of strings, for the tests and for tools: each makes its own padded
// working copy. The plug-in itself works on blocks (exports.cpp) and links none of this, so that
// the DLL carries no exception-throwing library code, and with it none of the run-time's unwinder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format_sql.h"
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
NormalisedText NormaliseTextIn(std::string_view input, Forms forms) {
    std::vector<char> working(input.size() + kWorkingSlack);
    const std::size_t length = NormaliseIntoIn<Mask>(input, working.data(), forms);
    return {std::string(LeadingIndentOf(input)), std::string(working.data(), length)};
}

template NormalisedText NormaliseTextIn<std::uint32_t>(std::string_view, Forms);
template NormalisedText NormaliseTextIn<std::uint64_t>(std::string_view, Forms);

NormalisedText NormaliseText(std::string_view input) {
    return NormaliseTextIn<BlockMask>(input);
}

std::uint64_t FormattedLength(std::string_view text, std::string_view leadingIndent) {
    std::vector<char> working = PaddedCopy(text);
    unsigned char room = 0;
    BreakNotes notes{&room, 0};
    return MeasureLayout(working.data() + kWorkingLead, text.size(), leadingIndent, notes);
}

template <class Mask>
std::optional<std::string> FormatSqlIn(std::string_view text, std::string_view leadingIndent, std::size_t noteCapacity,
                                       Forms forms) {
    std::vector<char> block = PaddedCopy(text);
    std::vector<unsigned char> room(noteCapacity + 1);
    BreakNotes notes{room.data(), noteCapacity};
    const std::uint64_t length =
        MeasureLayoutIn<Mask>(block.data() + kWorkingLead, text.size(), leadingIndent, notes, forms);
    if (length < text.size()) {
        return std::nullopt;
    }
    block.resize(kWorkingLead + static_cast<std::size_t>(length) + kWorkingSlack);
    if (!WriteLayoutInBlockIn<Mask>(block.data(), text.size(), leadingIndent, notes, length, forms)) {
        return std::nullopt;
    }
    return std::string(block.data(), static_cast<std::size_t>(length));
}

template std::optional<std::string> FormatSqlIn<std::uint32_t>(std::string_view, std::string_view, std::size_t, Forms);
template std::optional<std::string> FormatSqlIn<std::uint64_t>(std::string_view, std::string_view, std::size_t, Forms);

std::optional<std::string> FormatSql(std::string_view text, std::string_view leadingIndent, std::size_t noteCapacity) {
    return FormatSqlIn<BlockMask>(text, leadingIndent, noteCapacity);
}

}  // namespace tamrix::sqlformat
