#pragma once

// The names the workbench's plan form gives its fields, for messages about
// a value: "Yearly rise in school costs (family.inflation_rate): ...".

#include <string>
#include <string_view>

namespace zor::planfile {

// The form's label of the value at `path` ("children[2].trust_yield" gives
// "Trust yield"), without the unit the form shows beside it; empty for a
// value the form does not show.
std::string field_label(std::string_view path);

}  // namespace zor::planfile
