// Fuzzes TamrixPluginSQL through its exports. Every result must be exactly what the rules make of
// its text: the plain model says what that is for texts it can take, the one-pass check for all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_host.h"
#include "sqlformat/keyword_tables.h"
#include "sqlformat/separators.h"
#include "tests/case_table.h"
#include "tests/sql_model.h"
#include "tests/sql_output_check.h"

namespace {

constexpr std::size_t kModelLimit = 4096;  // the plain model is quadratic
constexpr std::uint64_t kMostOutput = 32u << 20;

// An upper bound of the output's length: each break keyword adds a CR LF, the indentation and at
// most one TAB for every ON. Words are taken as split at CR too, since folding a CR LF may end a
// word at its CR.
std::uint64_t OutputBound(std::string_view text) {
    using namespace tamrix::sql;
    const std::size_t indent = text.find_first_not_of(" \t");
    std::uint64_t breaks = 0;
    std::uint64_t ons = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto isEnd = [](char c) { return IsSeparator(c) || c == '\r'; };
        std::size_t end = at;
        while (end < text.size() && !isEnd(text[end])) {
            ++end;
        }
        const std::uint8_t classes = ClassifyWord(text.substr(at, end - at));
        breaks += (classes & kBreakKeyword) != 0 ? 1 : 0;
        ons += (classes & kIndentKeyword) != 0 ? 1 : 0;
        at = end + 1;
    }
    return text.size() + breaks * (2 + (indent == std::string_view::npos ? 0 : indent) + ons);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tamrix::fuzz::Start(*argc, *argv, "SQL");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamrix;
    const std::string text = fuzz::TextOf(data, size, [](std::string_view t) { return OutputBound(t) <= kMostOutput; });
    const auto output = fuzz::Run(fuzz::Plugin(), text);
    if (!output) {
        fuzz::Fail("a null result", text);
    }
    if (text.size() <= kModelLimit) {
        const std::string expected = test::ModelProcess(text);
        if (*output != expected) {
            fuzz::Fail("the output differs from the model's " + test::EncodeBytes(expected.substr(0, 400)) +
                           "\n==== the output: " + test::EncodeBytes(output->substr(0, 400)),
                       text);
        }
    }
    if (const std::string problem = test::CheckSqlOutput(text, *output); !problem.empty()) {
        fuzz::Fail(problem, text);
    }
    return 0;
}
