// The check functions of the rules, each run by the child process of its rule.
#pragma once

#include <string>

#include "rule.h"

namespace tamrix::host::check {

Verdict LibraryLoads(Subject& subject);         // rules_library.cpp
Verdict ExportsExactlyThree(Subject& subject);  // rules_library.cpp
Verdict ImportsSystemOnly(Subject& subject);    // rules_library.cpp
Verdict TitleConstant(Subject& subject);        // rules_title.cpp
Verdict NullGivesNull(Subject& subject);        // rules_results.cpp
Verdict EmptyGivesNul(Subject& subject);        // rules_results.cpp
Verdict ResultIsNewBlock(Subject& subject);     // rules_results.cpp
Verdict FreeAnyOrder(Subject& subject);         // rules_results.cpp
Verdict TextsOfEveryKind(Subject& subject);     // rules_results.cpp
Verdict InputReadOnly(Subject& subject);        // rule_input_read_only.cpp
Verdict CdeclCalls(Subject& subject);           // rule_cdecl_calls.cpp
Verdict LoadCycles(Subject& subject);           // rules_dynamic.cpp
Verdict OverlappingCalls(Subject& subject);     // rules_dynamic.cpp
Verdict AllocationFailure(Subject& subject);    // rules_dynamic.cpp
Verdict Leaks(Subject& subject);                // rules_dynamic.cpp
Verdict LinearCost(Subject& subject);           // rules_dynamic.cpp
Verdict FuzzedTexts(Subject& subject);          // rules_dynamic.cpp

// What in the exports breaks the C calling convention, in words (cdecl-calls' finding); empty when
// nothing does, as always elsewhere than on 32-bit x86, where calls take no other convention:
// rule_cdecl_calls.cpp.
std::string ConventionBroken(PluginCalls& calls);

}  // namespace tamrix::host::check
