// Every rule of `tamrix --check`, in the order they run and are reported. Adding a rule is one
// entry in rule_table.cpp and its check function.
#pragma once

#include <span>
#include <string_view>

#include "rule.h"

namespace tamrix::host::check {

// The rules in order; the first is "library-loads", which every other rule needs.
std::span<const Rule> Rules();

// The rule of that id, or null.
const Rule* FindRule(std::string_view id);

}  // namespace tamrix::host::check
