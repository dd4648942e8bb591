// Where the SQL plug-in's layout changes what a -- or # line comment holds. The plug-in knows SQL
// only as words: it folds the CR LF that ends a line into a blank, which joins the next line onto
// a comment, and it starts a new line before a clause keyword, in a comment too, which makes the
// rest of that comment SQL. tamrix warns about both, from the same rules, without the plug-in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamrix::cli {

struct CommentChanges {
    // Lines (from 1) whose line comment the layout makes take in SQL of the lines after it.
    std::vector<std::size_t> movedInto;
    // Lines whose line comment the layout breaks, so that what follows the break counts as SQL.
    std::vector<std::size_t> broken;
};

// The lines of `text`, as the SQL plug-in gets it, whose comments its layout changes. A line
// comment starts at -- or # outside quotes ('...', "...", `...`) and /* */ comments, and ends at
// an LF. A text without one gives none, whatever else it holds.
CommentChanges FindCommentChanges(std::string_view text);

// The warnings for `changes`, one line each without "tamrix: ", about the text shown as `name`.
std::vector<std::string> CommentWarnings(const std::string& name, const CommentChanges& changes);

}  // namespace tamrix::cli
