#include "model/projection.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

#include "base/stored_numbers.h"
#include "base/run_error.h"
#include "model/choices.h"
#include "model/future_costs.h"
#include "model/model_errors.h"

namespace zor {

namespace {

std::string number_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A growth rate in percent must keep 1 + rate / 100 above 0: the
// alternatives divide by its powers.
void check_growth_rate(float rate, const char* what) {
  if (rate <= -100.0f) {
    throw RunError(std::string(what) + " of " + number_text(rate) + " % is -100 % or less");
  }
}

// Runs one computation of the projection; a plain overflow it throws names
// what was being stored (`field`, of plan year y when y is above 0).
template <typename Compute>
void storing(const char* field, int y, Compute&& compute) {
  try {
    compute();
  } catch (const RunError& error) {
    if (std::string_view(error.what()) != messages::kOverflow) throw;
    throw RunError(messages::overflow_in(y > 0 ? std::string(field) + " of plan year " + std::to_string(y) : field));
  }
}

// What the projection decodes before it places the school years: the rates,
// the school start, the balances and the four groups' years. The plan must
// fit the tables: a start far in the future is refused rather than
// overflowed. Returns the cost groups with their years (their amounts are
// decoded only for a group that has school years to fill).
std::array<CostGroup, kCostGroups + 1> decode_child(ChildPlan& child, const FundingRecord& funding,
                                                    const ProjectionContext& context, double& start_year) {
  const double current_year = context.current_year;
  child.student_growth_rate = funding.student_growth_rate();
  check_growth_rate(child.student_growth_rate, "the student account after-tax growth rate");
  child.trust_yield = funding.trust_yield();
  child.school_start_year_text = funding.school_start_year_text();

  // The cost groups' years decide, with the first school year, how far the
  // plan runs; only groups with years above 0 count.
  std::array<CostGroup, kCostGroups + 1> groups{};
  std::int64_t school_years = 0;
  for (int k = 1; k <= kCostGroups; ++k) {
    groups[k].years = funding.cost_group_years(k);
    if (groups[k].years > 0) school_years += groups[k].years;
  }

  // The first school year, kept wide until the plan is known to fit.
  start_year = funding.school_start_year_number();
  double first_wide = 1;
  if (start_year == current_year) {
    child.already_in_school = 0;
  } else if (start_year < current_year) {
    child.already_in_school = 1;
  } else {
    first_wide = round_half_even(start_year - current_year + 1);
  }
  // The calendar years reach one plan year past the half-year tail.
  const double last_plan_year = first_wide + static_cast<double>(school_years) + 1;
  if (last_plan_year > kLastPlanYear) {
    throw RunError("the plan needs plan years up to " + number_text(last_plan_year) +
                   " (school starting in plan year " + number_text(first_wide) + ", " +
                   std::to_string(school_years) + " school years); the tables end at plan year " +
                   std::to_string(kLastPlanYear));
  }
  storing("the school start year", 0, [&] { child.first_school_year = store_int16(first_wide); });

  child.year_of_school_at_start = funding.year_of_school_at_start();
  child.student_starting_balance = funding.student_starting_balance();
  child.trust_assets = funding.trust_assets();
  child.inflation_rate = funding.inflation_rate();
  if (child.inflation_rate <= -1.0f) {
    throw RunError("the inflation rate of " + number_text(child.inflation_rate * 100.0) +
                   " % is -100 % or less");
  }
  child.pre_school_gifts = funding.pre_school_gifts();
  return groups;
}

// The school years of the four groups, one after another from the first
// school year on, and the half-year tail; the totals and calendar years.
// Under the Fall/Spring adjustment a school year is paid half in the year it
// starts and half in the next, both at the price of the year it starts.
void project_costs(ChildPlan& child, const FundingRecord& funding, std::array<CostGroup, kCostGroups + 1>& groups,
                   const ProjectionContext& context) {
  const bool split = splits_school_years(context.fall_spring);
  const ConstantInflationIndex index{1.0 + static_cast<double>(child.inflation_rate)};
  int y = child.first_school_year;
  std::int64_t school_years = 0;
  for (int k = 1; k <= kCostGroups; ++k) {
    child.years_in_cost_group[k] = groups[k].years;
    if (groups[k].years > 0) {
      groups[k] = funding.cost_group(k);
      school_years += groups[k].years;
    }
    const CostGroup& group = groups[k];
    for (int n = 0; n < group.years; ++n, ++y) {
      storing("the costs", y, [&] {
        child.cost_at_present[y] = group.present_cost;
        add_to(child.total_cost_at_present, child.cost_at_present[y]);
        child.future_costs[y] = store_single(
            school_year_cost(child.cost_at_present, y, y == 1 && child.already_in_school == 1, split, index));
        add_to(child.total_future_costs, child.future_costs[y]);
        child.gifts_grants[y] = group.gifts_grants;
        add_to(child.total_gifts_grants, child.gifts_grants[y]);
        child.student_earnings[y] = group.student_earnings;
        add_to(child.total_student_earnings, child.student_earnings[y]);
        child.total_deposits[y] = store_single(static_cast<double>(child.gifts_grants[y]) + child.student_earnings[y]);
      });
    }
  }

  // The half-year tail: the second half of the last school year.
  storing("the costs", y, [&] {
    if (split) child.future_costs[y] = store_single(half_year_tail_cost(child.cost_at_present, y, index));
    child.school_years = store_int16(static_cast<double>(school_years));
    add_to(child.total_future_costs, child.future_costs[y]);
    for (int j = 1; j <= child.school_years + child.first_school_year + 1; ++j) {
      child.calendar_year[j] = store_int16(static_cast<double>(context.current_year) + j - 1);
    }
  });
}

// The family plan span widens to child c's school years, and moves on by as
// many years as this child starts later than the previous one; then the
// years until school count with the school years until the report pass
// takes them off again, so that enough deposits are read.
void widen_family_span(ChildPlanTables& tables, int c, double start_year, const ProjectionContext& context) {
  ChildPlan& child = tables.child[c];
  const std::int16_t first = child.first_school_year;
  std::int64_t span = tables.family_plan_span();
  if (child.school_years > span) span = child.school_years;
  const std::int16_t previous_first = tables.child[c - 1].first_school_year;
  if (previous_first < first && first > 1) span = span - previous_first + first;
  if (span + 1 > kLastPlanYear) {
    throw RunError("the family plan span of " + std::to_string(span) +
                   " years needs summary rows up to plan year " + std::to_string(span + 1) +
                   "; the tables end at plan year " + std::to_string(kLastPlanYear));
  }
  tables.family_plan_span() = static_cast<std::int16_t>(span);

  storing("the school start year", 0, [&] {
    const std::int16_t start_whole = store_int16(start_year);
    if (context.current_year < start_whole) {
      child.years_until_school =
          store_int16(static_cast<double>(start_whole) - static_cast<double>(context.current_year) + 1);
      child.school_years = store_int16(static_cast<double>(child.school_years) + child.years_until_school);
    }
  });
}

// The scheduled deposits (beyond plan year 51 they have no place and are
// 0), the choices and the parental rate (0 in the record: the student
// rate). With deposits to the student account the scheduled deposits move to
// the student side, counted with the gifts/grants.
void project_deposits(ChildPlan& child, const FundingRecord& funding) {
  const int deposit_years = std::min<int>(child.school_years + child.first_school_year, kLastPlanYear);
  for (int j = 1; j <= deposit_years; ++j) child.annual_deposit[j] = funding.annual_deposit(j);

  child.deposits_to_student = funding.deposits_to_student();
  child.rollover_choice = funding.rollover_choice();
  child.parental_growth_rate = funding.parental_growth_rate();
  if (child.parental_growth_rate == 0) child.parental_growth_rate = child.student_growth_rate;
  check_growth_rate(child.parental_growth_rate, "the parental account after-tax growth rate");
  child.first_withdrawal_account = funding.first_withdrawal_account();

  if (deposits_move_to_student(child.deposits_to_student)) {
    child.total_gifts_grants = 0;
    for (int j = 1; j <= deposit_years; ++j) {
      storing("the gifts/grants", j, [&] {
        add_to(child.gifts_grants[j], child.annual_deposit[j]);
        add_to(child.total_gifts_grants, child.gifts_grants[j]);
        add_to(child.total_deposits[j], child.annual_deposit[j]);
        child.deposit_to_student_account[j] = child.annual_deposit[j];
        child.annual_deposit[j] = 0;
      });
    }
  }
}

}  // namespace

void project_child(ChildPlanTables& tables, int c, const FundingRecord& funding,
                   std::string_view children_record, const ProjectionContext& context) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  child.report_flag = 'Y';
  child.child_name = decode_child_name(children_record);
  try {
    double start_year = 0;
    std::array<CostGroup, kCostGroups + 1> groups = decode_child(child, funding, context, start_year);
    project_costs(child, funding, groups, context);
    widen_family_span(tables, c, start_year, context);
    project_deposits(child, funding);
  } catch (const RunError& error) {
    refuse_child(error, c, child.child_name, "");
  }
}

void prepare_report(ChildPlanTables& tables) {
  check_number_of_children(tables);
  for (int c = 1; c <= tables.number_of_children; ++c) {
    ChildPlan& child = tables.child[c];
    child.rollover_choice = settled_rollover_choice(child.rollover_choice);
    // The trust yield reaches the student account every plan year from 1 to
    // 50, school year or not.
    try {
      for (int j = 1; j <= kLastPlanYear - 1; ++j) {
        child.student_account_deposits[j] = store_single(child.total_deposits[j] + trust_yield_of(child));
      }
    } catch (const RunError& error) {
      refuse_child(error, c, child.child_name, "the student account deposits");
    }
  }
}

void adjust_first_school_year(ChildPlanTables& tables, int c, char fall_spring) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  if (fall_spring == 'N') {
    child.first_school_year = static_cast<std::int16_t>(std::max(child.first_school_year - 1, 1));
  }
}

void take_off_years_until_school(ChildPlanTables& tables, int c) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  child.school_years = store_int16(static_cast<double>(child.school_years) - child.years_until_school);
}

PricedYears priced_years(const ChildPlan& child, char fall_spring) {
  PricedYears years;
  years.first_school_year = child.first_school_year;
  const int school_years = child.school_years - child.years_until_school;
  years.last_school_year = child.first_school_year + school_years - 1;
  if (splits_school_years(fall_spring)) years.tail = child.first_school_year + school_years;
  years.whole_first_year = child.first_school_year == 1 && child.already_in_school == 1;
  return years;
}

}  // namespace zor
