// An exact check of the SQL plug-in's output for a text of any length, in one pass: the input is
// normalised by the rules, then the output is read against it token by token, every separator run
// as it stands, every keyword upper-cased, every break keyword after its CR LF, indentation and
// TABs. The plain model (sql_model.h) is quadratic; this check serves the large texts and fuzzing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamrix::test {

// Empty when `output` is what the plug-in must make of `input`; otherwise where and how it differs.
std::string CheckSqlOutput(std::string_view input, std::string_view output);

// An upper bound of the output's length for `input`, in one pass and without making the output:
// each break keyword adds a CR LF, the indentation and at most one TAB for each ON.
std::uint64_t SqlOutputBound(std::string_view input);

}  // namespace tamrix::test
