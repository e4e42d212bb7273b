#include "model/alternatives.h"

#include <cmath>

#include "base/stored_numbers.h"
#include "base/run_error.h"

namespace zor {

namespace {

// A rate in percent as the fraction of the annuity factor; a rate of 0
// becomes 1 (100 percent), which keeps the factor defined.
float factor_rate_of(float rate_percent) {
  const float rate = store_single(static_cast<double>(rate_percent) / 100);
  return rate == 0 ? 1.0f : rate;
}

// The present value at the start of plan year 1 of one unit deposited at
// the start of each of deposit span + 1 years, the first in plan year 1.
float annuity_factor_of(float factor_rate, float deposit_span) {
  const double rate = factor_rate;
  return store_single(1 + (1 - 1 / std::pow(1 + rate, static_cast<double>(deposit_span))) / rate);
}

}  // namespace

void accumulate_alternatives(ChildPlanTables& tables, int c, std::int16_t plan_year) {
  check_child_index(c);
  check_plan_year(plan_year);
  ChildPlan& child = tables.child[c];
  const double shortage = child.yearly_shortage[plan_year];
  const double years = plan_year - 1;
  child.discounted_shortage[plan_year] =
      store_single(shortage / std::pow(1 + static_cast<double>(child.parental_growth_rate) / 100, years));
  add_to(child.single_sum_deposit, child.discounted_shortage[plan_year]);
  const float at_student_rate =
      store_single(shortage / std::pow(1 + static_cast<double>(child.student_growth_rate) / 100, years));
  add_to(child.student_rate_single_sum, at_student_rate);
}

void alternatives_final_step(ChildPlanTables& tables, int c) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  AlternativesState& state = tables.alternatives;
  // Both series of annual deposits run from plan year 1 to the last school
  // year before the half-year tail; at least two deposits.
  const int span = child.school_years + child.first_school_year - 2;

  state.factor_rate = factor_rate_of(child.parental_growth_rate);
  state.deposit_span = store_single(span <= 0 ? 1 : span);
  state.annuity_factor = annuity_factor_of(state.factor_rate, state.deposit_span);
  child.parental_rate_annual_deposit =
      store_single(static_cast<double>(child.single_sum_deposit) / state.annuity_factor - 0.5);

  state.factor_rate = factor_rate_of(child.student_growth_rate);
  state.deposit_span = store_single(span <= 0 ? 1 : span);
  state.annuity_factor = annuity_factor_of(state.factor_rate, state.deposit_span);
  child.student_rate_annual_deposit =
      store_single(static_cast<double>(child.student_rate_single_sum) / state.annuity_factor - 0.5);
  child.deposit_span = state.deposit_span;
}

}  // namespace zor
