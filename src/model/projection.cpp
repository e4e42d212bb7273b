#include "model/projection.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "base/stored_numbers.h"
#include "base/run_error.h"
#include "model/choices.h"

namespace zor {

namespace {

std::string number_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The child as a refusal names it: its index and its name.
std::string child_label(int c, const std::string& name) {
  return "Child " + std::to_string(c) + " (" + name + ")";
}

// A growth rate in percent must keep 1 + rate / 100 above 0: the
// alternatives divide by its powers.
void check_growth_rate(float rate, const char* what) {
  if (rate <= -100.0f) {
    throw RunError(std::string(what) + " of " + number_text(rate) + " % is -100 % or less");
  }
}

// The projection proper; `where` names what it is working on, for the
// message of an overflow.
void project(ChildPlanTables& tables, int c, const FundingRecord& funding,
             const ProjectionContext& context, std::string& where) {
  ChildPlan& child = tables.child[c];
  const bool fall_spring = context.fall_spring != 'N';
  const double current_year = context.current_year;

  where = "the student account after-tax growth rate";
  child.student_growth_rate = funding.student_growth_rate();
  check_growth_rate(child.student_growth_rate, "the student account after-tax growth rate");
  where = "the trust after-tax yield";
  child.trust_yield = funding.trust_yield();
  child.school_start_year_text = funding.school_start_year_text();

  // The cost groups' years are decoded first: they decide, together with the
  // first school year, how far the plan runs. A group's amounts are read
  // only when it has school years to fill, so an amount in a group that
  // contributes none is never decoded.
  std::array<CostGroup, kCostGroups + 1> groups{};
  std::int64_t school_years = 0;  // only groups with years above 0 count
  for (int k = 1; k <= kCostGroups; ++k) {
    where = "cost group " + std::to_string(k);
    groups[k].years = funding.cost_group_years(k);
    if (groups[k].years > 0) school_years += groups[k].years;
  }

  // The first school year, kept wide until the plan is known to fit, so that
  // a start far in the future is refused rather than overflowed.
  where = "the school start year";
  const double start_year = funding.school_start_year_number();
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
  const std::int16_t first = store_int16(first_wide);
  child.first_school_year = first;

  where = "the year of school at start";
  child.year_of_school_at_start = funding.year_of_school_at_start();
  where = "the student account starting balance";
  child.student_starting_balance = funding.student_starting_balance();
  where = "the trust assets";
  child.trust_assets = funding.trust_assets();
  where = "the inflation rate";
  child.inflation_rate = funding.inflation_rate();
  if (child.inflation_rate <= -1.0f) {
    throw RunError("the inflation rate of " + number_text(child.inflation_rate * 100.0) +
                   " % is -100 % or less");
  }
  where = "cost group 1";
  child.pre_school_gifts = funding.pre_school_gifts();

  // The school years of the four groups follow one another from the first
  // school year on. Under the Fall/Spring adjustment a school year is paid
  // half in the year it starts and half in the next, both at the price of
  // the year it starts.
  const double growth = 1.0 + static_cast<double>(child.inflation_rate);
  int y = first;
  for (int k = 1; k <= kCostGroups; ++k) {
    child.years_in_cost_group[k] = groups[k].years;
    if (groups[k].years > 0) {
      where = "cost group " + std::to_string(k);
      groups[k] = funding.cost_group(k);
    }
    const CostGroup& group = groups[k];
    for (int n = 0; n < group.years; ++n, ++y) {
      where = "the costs of plan year " + std::to_string(y);
      child.cost_at_present[y] = group.present_cost;
      child.total_cost_at_present =
          store_single(static_cast<double>(child.total_cost_at_present) + child.cost_at_present[y]);
      if (y == 1 && child.already_in_school == 1) {
        child.future_costs[y] = child.cost_at_present[1];
      } else if (!fall_spring) {
        child.future_costs[y] =
            store_single(static_cast<double>(child.cost_at_present[y]) * std::pow(growth, y));
      } else {
        child.future_costs[y] = store_single(
            static_cast<double>(child.cost_at_present[y - 1]) * std::pow(growth, y - 2) / 2 +
            static_cast<double>(child.cost_at_present[y]) * std::pow(growth, y - 1) / 2);
      }
      child.total_future_costs =
          store_single(static_cast<double>(child.total_future_costs) + child.future_costs[y]);
      child.gifts_grants[y] = group.gifts_grants;
      child.total_gifts_grants =
          store_single(static_cast<double>(child.total_gifts_grants) + child.gifts_grants[y]);
      child.student_earnings[y] = group.student_earnings;
      child.total_student_earnings =
          store_single(static_cast<double>(child.total_student_earnings) + child.student_earnings[y]);
      child.total_deposits[y] =
          store_single(static_cast<double>(child.gifts_grants[y]) + child.student_earnings[y]);
    }
  }

  // The half-year tail: the second half of the last school year.
  where = "the costs of plan year " + std::to_string(y);
  if (fall_spring) {
    child.future_costs[y] =
        store_single(static_cast<double>(child.cost_at_present[y - 1]) * std::pow(growth, y - 2) / 2);
  }
  child.school_years = store_int16(static_cast<double>(school_years));
  child.total_future_costs =
      store_single(static_cast<double>(child.total_future_costs) + child.future_costs[y]);

  for (int j = 1; j <= child.school_years + first + 1; ++j) {
    child.calendar_year[j] = store_int16(current_year + j - 1);
  }

  // The family plan span widens to this child's school years, and moves on
  // by as many years as this child starts later than the previous one.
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

  // The years until school count with the school years until the report
  // pass takes them off again, so that enough deposits are read.
  where = "the school start year";
  const std::int16_t start_whole = store_int16(start_year);
  if (context.current_year < start_whole) {
    child.years_until_school = store_int16(static_cast<double>(start_whole) - current_year + 1);
    child.school_years = store_int16(static_cast<double>(child.school_years) + child.years_until_school);
  }

  // Scheduled deposits beyond plan year 51 have no place in the tables; they
  // are 0.
  const int deposit_years = std::min<int>(child.school_years + first, kLastPlanYear);
  for (int j = 1; j <= deposit_years; ++j) {
    where = "the annual deposit of plan year " + std::to_string(j);
    child.annual_deposit[j] = funding.annual_deposit(j);
  }

  child.deposits_to_student = funding.deposits_to_student();
  child.rollover_choice = funding.rollover_choice();
  where = "the parental account after-tax growth rate";
  child.parental_growth_rate = funding.parental_growth_rate();
  if (child.parental_growth_rate == 0) child.parental_growth_rate = child.student_growth_rate;
  check_growth_rate(child.parental_growth_rate, "the parental account after-tax growth rate");
  child.first_withdrawal_account = funding.first_withdrawal_account();

  // Deposits to the student account: the scheduled deposits move to the
  // student side, counted with the gifts/grants.
  if (child.deposits_to_student != 'N') {
    child.total_gifts_grants = 0;
    for (int j = 1; j <= deposit_years; ++j) {
      where = "the gifts/grants of plan year " + std::to_string(j);
      child.gifts_grants[j] =
          store_single(static_cast<double>(child.gifts_grants[j]) + child.annual_deposit[j]);
      child.total_gifts_grants =
          store_single(static_cast<double>(child.total_gifts_grants) + child.gifts_grants[j]);
      child.total_deposits[j] =
          store_single(static_cast<double>(child.total_deposits[j]) + child.annual_deposit[j]);
      child.deposit_to_student_account[j] = child.annual_deposit[j];
      child.annual_deposit[j] = 0;
    }
  }
}

// Rethrows a run-time error of child c's projection or preparation with the
// child named; an overflow also names what was being stored.
[[noreturn]] void refuse_child(const RunError& error, int c, const std::string& name,
                               const std::string& where) {
  std::string cause = error.what();
  if (cause == messages::kOverflow && !where.empty()) cause += " in " + where;
  throw RunError(child_label(c, name) + ": " + cause);
}

}  // namespace

void project_child(ChildPlanTables& tables, int c, const FundingRecord& funding,
                   std::string_view children_record, const ProjectionContext& context) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  child.report_flag = 'Y';
  child.child_name = decode_child_name(children_record);
  std::string where;
  try {
    project(tables, c, funding, context, where);
  } catch (const RunError& error) {
    refuse_child(error, c, child.child_name, where);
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

}  // namespace zor
