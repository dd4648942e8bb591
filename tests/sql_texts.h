// Generated SQL-like texts for the tests that hold the SQL plug-in and its oracles against the
// plain model.
#pragma once

#include <random>
#include <string>

namespace tamrix::test {

// Up to `most` pieces that exercise every rule: keywords of each list in mixed case, words that
// only look like keywords, separators, blanks, line breaks in every arrangement, high bytes.
std::string GeneratedSqlText(std::mt19937& random, int most = 40);

}  // namespace tamrix::test
