#include "rule_table.h"

#include <array>

#include "rules.h"

namespace tamrix::host::check {
namespace {

constexpr std::array<Rule, 11> kRules{{
    {"library-loads", "the library loads and unloads, doing nothing else", LibraryLoads, false},
    {"exports-exactly-three", "it exports GetTitle, ProcessBuffer and FreeBuffer and nothing else", ExportsExactlyThree,
     false},
    {"imports-system-only", "it imports only system DLLs", ImportsSystemOnly, false, Platforms::Windows},
    {"title-constant", "GetTitle gives one constant NUL-terminated text", TitleConstant, true},
    {"null-gives-null", "ProcessBuffer(NULL) gives NULL", NullGivesNull, true},
    {"empty-gives-nul", "an empty text gives a block holding only NUL", EmptyGivesNul, true},
    {"input-read-only", "the input is only read, and not past its NUL", InputReadOnly, true},
    {"result-new-block", "a result is a new block of its own, intact until freed", ResultIsNewBlock, true},
    {"free-any-order", "FreeBuffer(NULL) is harmless and results are released in any order", FreeAnyOrder, true},
    {"texts-of-every-kind", "texts of every kind and size give a result", TextsOfEveryKind, true},
    {"cdecl-calls", "every export uses the C calling convention", CdeclCalls, true, Platforms::Windows32},
}};

}  // namespace

std::span<const Rule> Rules() {
    return kRules;
}

const Rule* FindRule(std::string_view id) {
    for (const Rule& rule : kRules) {
        if (rule.id == id) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace tamrix::host::check
