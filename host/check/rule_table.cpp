/*
 * Keeps the rules in one constant table that joins each id and title to its check function from
 * rules.h and to the conditions it runs under. Rules() exposes the whole table in order and
 * FindRule() picks one entry by id. Both refer to the table itself, which lasts as long as the
 * program, so callers may keep what they get.
 */
#include "rule_table.h"

#include <array>

#include "rules.h"

namespace tamrix::host::check {
namespace {

using std::chrono::seconds;

// The count must equal the number of entries: an extra entry does not compile, while a missing one
// leaves a blank rule at the end. Numbers in titles are only words: load-cycles takes its count
// from kDefaultLoadCycles, so a change there needs a new title too.
constexpr std::array<Rule, 17> kRules{{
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
    {"load-cycles",
     "300 loads, calls and unloads leave no slot, thread, handle or memory behind",
     LoadCycles,
     true,
     Platforms::All,
     {seconds(60)},
     Child::LeavesLibrary},
    {"overlapping-calls",
     "8 threads calling at once get what calls one at a time get",
     OverlappingCalls,
     true,
     Platforms::All,
     {seconds(60)}},
    {"allocation-failure",
     "a refused allocation gives NULL or a correct result, and the next call works",
     AllocationFailure,
     true,
     Platforms::All,
     {seconds(60)},
     Child::WatchesHeap},
    {"leaks",
     "1,000 calls and frees of texts up to 1 MB leave nothing behind",
     Leaks,
     true,
     Platforms::All,
     {seconds(30)},
     Child::WatchesHeap},
    {"linear-cost",
     "a text costs at most 4 times as much a byte as one 16 times shorter (4 MB and 256 KB)",
     LinearCost,
     true,
     Platforms::All,
     {seconds(60)}},
    {"fuzzed-texts",
     "the fuzz seeds, and random and mutated texts for --fuzz seconds, keep the contract",
     FuzzedTexts,
     true,
     Platforms::All,
     {seconds(10), true}},
}};

}  // namespace

std::span<const Rule> Rules() {
    return kRules;
}

// Compares ids exactly, case included, from the front, so the first of two equal ids would win.
const Rule* FindRule(std::string_view id) {
    for (const Rule& rule : kRules) {
        if (rule.id == id) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace tamrix::host::check
