#include "planning/family_summary.h"

#include <algorithm>
#include <map>

namespace zor::planning {

std::optional<double> ClosingDeposit::monthly() const {
  if (!yearly) return std::nullopt;
  return *yearly / 12;
}

namespace {

ClosingDeposit closing_deposit(const SolvedDeposit& solved) {
  ClosingDeposit out;
  out.window = solved.window;
  out.yearly = solved.yearly;
  out.unrounded = solved.unrounded;
  out.more_than = solved.yearly ? 0 : solved.fields_hold;
  out.to_student_account = solved.to_student_account;
  return out;
}

ChildAssumptions assumptions_of(const ChildResult& child) {
  ChildAssumptions out;
  out.school_start_year = child.school_start_year_text;
  for (const YearResult& year : child.years) {
    if (year.withdrawal == 0) continue;
    if (out.first_cost_year == 0) out.first_cost_year = year.calendar_year;
    out.last_cost_year = year.calendar_year;
  }
  out.school_years = child.school_years;
  out.already_in_school = child.already_in_school;
  out.inflation_rate = child.inflation_rate;
  out.parental_growth_rate = child.parental_growth_rate;
  out.student_growth_rate = child.student_growth_rate;
  out.deposits_to_student = child.deposits_to_student;
  out.first_withdrawal_account = child.first_withdrawal_account;
  out.rollover_choice = child.rollover_choice;
  out.rollover_received = child.rollover_received;
  for (const TransferResult& transfer : child.transfers) out.rolls_over += transfer.amount;
  return out;
}

// The figures of the plan as written.
SummaryFigures figures_of(const ChildResult& child) {
  SummaryFigures out;
  out.cost_today = child.total_cost_at_present;
  out.cost_when_paid = child.total_future_costs;
  out.unpaid_costs = -child.total_shortage;
  if (out.cost_when_paid > 0) out.funded_share = (out.cost_when_paid - out.unpaid_costs) / out.cost_when_paid * 100;
  out.balance = child.combined_balance;
  out.left_over = child.left_over();
  return out;
}

// The family's deposit: the children's added; when one of them is beyond
// the fields, the family's is too, and `more_than` adds what they hold.
ClosingDeposit family_deposit(const std::vector<ChildSummary>& children, ClosingDeposit SummaryFigures::*which) {
  ClosingDeposit out;
  double yearly = 0, unrounded = 0, more_than = 0;
  bool complete = true;
  for (const ChildSummary& child : children) {
    const ClosingDeposit& d = child.figures.*which;
    out.window = child.child == 1 ? d.window
                                  : DepositWindow{std::min(out.window.from_year, d.window.from_year),
                                                  std::max(out.window.to_year, d.window.to_year)};
    if (d.yearly) {
      yearly += *d.yearly;
      unrounded += d.unrounded.value_or(*d.yearly);
      more_than += *d.yearly;
    } else {
      complete = false;
      more_than += d.more_than;
    }
  }
  if (complete) {
    out.yearly = yearly;
    out.unrounded = unrounded;
  } else {
    out.more_than = more_than;
  }
  const auto to_student = [&](const ChildSummary& c) { return (c.figures.*which).to_student_account; };
  out.to_student_account = !children.empty() && std::all_of(children.begin(), children.end(), to_student);
  out.both_accounts = std::any_of(children.begin(), children.end(), to_student) && !out.to_student_account;
  return out;
}

}  // namespace

FamilySummary summarize(const Plan& plan, const CalendarDate& date) {
  FamilySummary out;
  out.date = date;
  out.current_year = date.year;
  const Results results = results_of(plan, date.year);
  out.fall_spring = results.fall_spring;
  const FamilySolution now = solve_family_one_sum_now(plan, date.year);
  const FamilySolution level = solve_family(plan, date.year);

  SummaryFigures& family = out.family;
  for (const ChildResult& child : results.children) {
    ChildSummary summary;
    summary.child = child.child;
    summary.name = plan.children[static_cast<std::size_t>(child.child - 1)].name;
    summary.assumptions = assumptions_of(child);
    summary.figures = figures_of(child);
    summary.figures.one_sum_now = closing_deposit(now.children[static_cast<std::size_t>(child.child - 1)]);
    summary.figures.level = closing_deposit(level.children[static_cast<std::size_t>(child.child - 1)]);
    family.cost_today += summary.figures.cost_today;
    family.cost_when_paid += summary.figures.cost_when_paid;
    family.unpaid_costs += summary.figures.unpaid_costs;
    family.left_over += summary.figures.left_over;
    out.children.push_back(std::move(summary));
  }
  if (family.cost_when_paid > 0) {
    family.funded_share = (family.cost_when_paid - family.unpaid_costs) / family.cost_when_paid * 100;
  }
  family.balance = family.shortfall() ? -family.unpaid_costs : family.left_over;
  family.one_sum_now = family_deposit(out.children, &SummaryFigures::one_sum_now);
  family.level = family_deposit(out.children, &SummaryFigures::level);

  std::map<int, double> by_year;
  for (const ChildSummary& child : out.children) {
    const ClosingDeposit& d = child.figures.level;
    const double yearly = d.yearly ? *d.yearly : d.more_than;
    if (yearly == 0) continue;
    for (int y = d.window.from_year; y <= d.window.to_year; ++y) by_year[y] += yearly;
  }
  for (const auto& [year, deposit] : by_year) out.level_schedule.push_back({year, deposit});
  return out;
}

}  // namespace zor::planning
