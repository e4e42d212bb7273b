#pragma once

// The family of the scenario tests (the two children of two_children.h)
// with the four scenarios a planner tries first: 7 % inflation, a private
// college for the elder child, saving from three years later, and an extra
// 10,000 now.

#include <string>

#include "two_children.h"

namespace zortest {

inline std::string four_scenarios_text() {
  return R"([client]
family_name = "The Alder family"
planner = "Dana Quill"
firm = "Quill & Fenn Planning"

)" + two_children_text("B") +
         R"(
[[scenarios]]
name = "7 % inflation"
inflation_rate = 7

[[scenarios]]
name = "Private college for Mira"

[[scenarios.children]]
child = "Mira"
preset = "private-nonprofit-four-year"

[[scenarios]]
name = "Saving from 2029"
saving_from = 2029

[[scenarios]]
name = "10,000 more now"
sum_now = 10000
)";
}

}  // namespace zortest
