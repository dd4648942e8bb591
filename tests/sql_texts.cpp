/*
 * Draws a piece count, then joins that many random pieces from a fixed list, all from the caller's
 * generator, so successive calls differ while a fixed seed repeats the run.
 */
#include "sql_texts.h"

#include <vector>

namespace tamrix::test {

std::string GeneratedSqlText(std::mt19937& random, int most) {
    // The single blank is listed three times to be drawn three times as often; adding or moving
    // pieces changes what a seed yields.
    static const std::vector<std::string> kPieces = {
        "select",
        "FROM",
        "Where",
        "on",
        "ON",
        "and",
        "or",
        "inner",
        "join",
        "left",
        "group",
        "by",
        "order",
        "limit",
        "natural",
        "right",
        "straight_join",
        "Varchar2",
        "null",
        "t.on",
        "select_list",
        "onx",
        "a",
        "b1",
        "x.y",
        "\xE9t\xE9",
        "\xA4",
        " ",
        " ",
        " ",
        "  ",
        "\t",
        "\r\n",
        "\r\n\r\n",
        "\r",
        "\n",
        "\r\r\n",
        " \t\r\n ",
        ",",
        "(",
        ")",
        "'",
        "\"",
        "=",
        ";",
        "*",
        "\\",
        "@",
        "-",
        "<>",
        "sql_low_priority_updates",
        "sql_low_priority_updatesx",
        "Current_Timestamp",
        "current_timestamps",
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
        "Sql_Log_Bin",
        "v\x7F",
        "o",
    };
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    // Both ends count: 0 gives an empty text, and `most` must not be negative.
    std::uniform_int_distribution<int> length(0, most);
    std::string text;
    for (int i = length(random); i > 0; --i) {
        // Nothing separates the pieces, so "on" then "a" fuses into "ona".
        text += kPieces[pick(random)];
    }
    return text;
}

}  // namespace tamrix::test
