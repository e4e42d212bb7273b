#pragma once

// The family's rates and finances of the web tests' plans with an aid
// estimate (a made-up family of four, two earners): each test adds its
// children.

#include <string>

namespace zortest {

inline const std::string kFamilyWithFinances = R"([family]
inflation_rate = 4
student_growth_rate = 5

[family.finances]
parent_earnings = 41000
other_parent_earnings = 18000
adjusted_gross_income = 59000
income_tax = 2300
income_growth_percent = 2
)";

}  // namespace zortest
