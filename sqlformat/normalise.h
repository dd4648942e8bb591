// First stage of the SQL formatter: the text as one stretch of words between single blanks, with
// the indentation it began with kept aside.
#pragma once

#include <string>
#include <string_view>

namespace tamrix::sql {

struct NormalisedText {
    std::string LeadingIndent;  // the input's leading SPACE and TAB bytes, as they were
    std::string Text;           // the working text the formatting pass walks
};

// Captures the leading indentation, folds the first CR LF of every white-space stretch into a
// blank, turns TABs into blanks and collapses runs of blanks, in one linear scan.
NormalisedText NormaliseText(std::string_view input);

}  // namespace tamrix::sql
