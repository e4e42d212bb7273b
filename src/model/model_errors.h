#pragma once

#include <string>

#include "base/run_error.h"
#include "input/input_files.h"

namespace zor {

// Rethrows a run-time error of child c's model with the child named; an
// overflow also names what was being stored (`where`, e.g. "the parental
// account balance of plan year 5"), when it is known.
[[noreturn]] void refuse_child(const RunError& error, int c, const std::string& name, const std::string& where);

// `field` of plan year y, as a refusal names it.
std::string field_of_year(const char* field, int plan_year);

}  // namespace zor
