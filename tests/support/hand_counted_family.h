#pragma once

// Two children in 2025 without growth or inflation, paid whole in each
// school year (Fall/Spring "N"): Ada's deposits leave 500 in her parental
// account, which rolls over to Ben, who is short in both of his years.
// Small enough to count every figure by hand.

#include "input/plan.h"

namespace zortest {

inline zor::Plan hand_counted_family() {
  zor::Plan plan;
  plan.settings.fall_spring = 'N';
  zor::PlanChild ada;
  ada.name = "ADA";
  ada.school_start_year = "2025";
  ada.cost_groups[0] = {1000, 0, 0, 2};
  ada.annual_deposits = {1500, 1000};
  zor::PlanChild ben;
  ben.name = "BEN";
  ben.school_start_year = "2025";
  ben.cost_groups[0] = {700, 0, 0, 2};
  ben.rollover_choice = 'B';
  plan.children = {ada, ben};
  return plan;
}

}  // namespace zortest
