#pragma once

// The family of the planning tests, as a parent writes it on 2026-03-05:
// Mira is 9 and Oskar 4 (school at 18: 2035 and 2040), each 4 years of a
// public university at 24,000 a year in today's money, 5 % cost inflation,
// 6 % growth on both accounts, some savings (Mira's student account holds
// 8,000 and 1,200 goes in each of the next five years; Oskar's holds
// 1,500). A test changes what it is about.

#include <string>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"

namespace zortest {

inline const zor::CalendarDate kPlanningDate{2026, 3, 5};

inline std::string two_children_text(const std::string& oskar_rollover = "N") {
  return R"([family]
inflation_rate = 5
student_growth_rate = 6
parental_growth_rate = 6
fall_spring = "Y"

[[children]]
name = "Mira"
age = 9
student_starting_balance = 8000
annual_deposits = [1200, 1200, 1200, 1200, 1200]

[[children.cost_groups]]
present_cost = 24000
years = 4

[[children]]
name = "Oskar"
age = 4
student_starting_balance = 1500
rollover_choice = ")" +
         oskar_rollover + R"("

[[children.cost_groups]]
present_cost = 24000
years = 4
)";
}

inline zor::Plan two_children(const std::string& oskar_rollover = "N") {
  return zor::resolve_plan(zor::read_plan_document(two_children_text(oskar_rollover)), kPlanningDate);
}

// Mira alone.
inline zor::Plan one_child() {
  zor::Plan plan = two_children();
  plan.children.resize(1);
  return plan;
}

// A child in her third year of school, two years to go, 10,000 saved.
inline zor::Plan in_school() {
  zor::Plan plan = two_children();
  plan.children.resize(1);
  zor::PlanChild& ada = plan.children[0];
  ada.name = "Ada";
  ada.school_start_year = "2024";
  ada.year_of_school_at_start = 3;
  ada.student_starting_balance = 10000;
  ada.annual_deposits.clear();
  ada.cost_groups[0].years = 2;
  return plan;
}

}  // namespace zortest
