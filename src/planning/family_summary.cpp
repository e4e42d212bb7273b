/*
 * Turns one plan into figures for each child and for the family. The plan as written is run once
 * through the model; costs, unpaid costs and balances come from that run. Closing deposits come
 * from two separate passes of the solver over the same children, one for a single sum and one for
 * level deposits, each writing the deposits it finds into its own copy of the plan. The family's
 * figures are then added up from the finished children, so the children must be complete before
 * the family's balance, deposits and yearly schedule are built.
 */
#include "planning/family_summary.h"

#include <algorithm>
#include <map>

#include "model/choices.h"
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
  // Filled only when the solver found no deposit, so a reader can tell a solved figure from the
  // most the fields hold.
  out.more_than = solved.yearly ? 0 : solved.fields_hold;
  out.step = solved.step;
  out.limit = solved.limit;
  out.to_student_account = solved.to_student_account;
  return out;
}

// Every child in file order, each in its window, with the deposits found
// for the children before it written into the plan (as solve_family does);
// a child whose window cannot help gets no deposit and says why.
std::vector<ClosingDeposit> solve_in_windows(const Plan& plan, int year, const PlanRun& run,
                                             const std::vector<SavingYears>& saving, bool one_sum) {
  std::vector<ClosingDeposit> out;
  Plan so_far = plan;
  // The run of the plan so far: the plan's own until a child's deposit is
  // written into it, then made again when a child is solved.
  std::optional<PlanRun> changed;
  // Points at the run that matches so_far; null means so_far has changed since the last run. The
  // first child solved uses the caller's run, which saves one run of the model.
  const PlanRun* so_far_run = &run;
  for (const ChildResult& child : run.results.children) {
    const SavingYears years = static_cast<std::size_t>(child.child - 1) < saving.size()
                                  ? saving[static_cast<std::size_t>(child.child - 1)]
                                  : SavingYears{};
    // The level deposit's window, or the one sum's (the first saving year
    // alone), within the child's saving years.
    const DepositWindow window = one_sum ? one_sum_now(year, years) : default_window(child, year, years);
    ClosingDeposit deposit;
    // The window and the account are set before solving so that a child with no possible deposit
    // still reports them; a solved deposit replaces both with the solver's.
    deposit.window = window;
    deposit.to_student_account = deposits_move_to_student(child.deposits_to_student);
    if (saving_ended_before(window, years)) {
      deposit.impossible = "the saving years end in " + std::to_string(*years.to_year) + ", before " +
                           std::to_string(window.from_year);
    } else {
      try {
        // The run is remade only when another child needs it, so a deposit written for the last
        // child costs no further run. The emplace destroys the older run, which nothing points to
        // by then.
        if (!so_far_run) so_far_run = &changed.emplace(plan_run(so_far, year));
        const SolvedDeposit solved = solve_deposit(so_far, year, child.child, window, *so_far_run);
        deposit = closing_deposit(solved);
        // When even full fields are too little, the full amount is written all the same, so later
        // children are solved against what the family would really be depositing. A deposit of 0
        // leaves the plan and its run as they are.
        const double written = solved.yearly ? *solved.yearly : solved.fields_hold;
        if (written > 0) {
          so_far = with_level_deposit(so_far, child.child, solved.window, written, year);
          so_far_run = nullptr;
        }
      } catch (const SolveError& e) {
        // Only a SolveError becomes a reason on the child; other exceptions leave summarize. The
        // loop goes on, and later children are solved without a deposit from this one.
        deposit.impossible = e.what();
      }
    }
    // One entry is added for each child, solved or not, because summarize looks the entries up by
    // child number.
    out.push_back(std::move(deposit));
  }
  return out;
}

ChildAssumptions assumptions_of(const ChildResult& child) {
  ChildAssumptions out;
  out.school_start_year = child.school_start_year_text;
  for (const YearResult& year : child.years) {
    // Years without a withdrawal are passed over, so costs in 2030 to 2033 give 2030 and 2033
    // whatever years surround them. This relies on the years being in ascending order; with no
    // costs both stay 0.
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
  // The model's shortage is a negative total, so the sign is turned here.
  out.unpaid_costs = -child.total_shortage;
  // Costs of 100,000 with 25,000 unpaid give 75. Without costs the share stays unset, which also
  // avoids a division by zero.
  if (out.cost_when_paid > 0) out.funded_share = (out.cost_when_paid - out.unpaid_costs) / out.cost_when_paid * 100;
  out.balance = child.combined_balance;
  out.left_over = child.left_over();
  return out;
}

// The family's deposit: the children's added; when one of them is beyond
// the fields, the family's is too, and `more_than` adds what they hold.
ClosingDeposit family_deposit(const std::vector<ChildSummary>& children, ClosingDeposit SummaryFigures::*which) {
  // The member pointer picks which of the two deposits is added, so both follow the same rules.
  ClosingDeposit out;
  double yearly = 0, unrounded = 0, more_than = 0;
  bool complete = true;
  for (const ChildSummary& child : children) {
    const ClosingDeposit& d = child.figures.*which;
    // Child 1 sets the window outright; otherwise the default window's years would take part in
    // the minimum and maximum. The later children widen it to cover all of theirs.
    out.window = child.child == 1 ? d.window
                                  : DepositWindow{std::min(out.window.from_year, d.window.from_year),
                                                  std::max(out.window.to_year, d.window.to_year)};
    out.step = std::max(out.step, d.step);
    if (d.impossible) {
      complete = false;
      // The first child's reason is kept and later ones are dropped.
      if (!out.impossible) out.impossible = "child " + std::to_string(child.child) + ": " + *d.impossible;
    } else if (d.yearly) {
      yearly += *d.yearly;
      unrounded += d.unrounded.value_or(*d.yearly);
      // Solved children count here too, so the total covers the family: 5,000 solved and 99,000
      // held by another child's full fields give 104,000.
      more_than += *d.yearly;
    } else {
      complete = false;
      more_than += d.more_than;
    }
  }
  if (complete) {
    out.yearly = yearly;
    out.unrounded = unrounded;
  } else if (!out.impossible) {
    // With an impossible child neither figure is given, since a sum over the other children would
    // look like the family's whole need.
    out.more_than = more_than;
  }
  const auto to_student = [&](const ChildSummary& c) { return (c.figures.*which).to_student_account; };
  // std::all_of is true for an empty list, hence the separate test for children.
  out.to_student_account = !children.empty() && std::all_of(children.begin(), children.end(), to_student);
  out.both_accounts = std::any_of(children.begin(), children.end(), to_student) && !out.to_student_account;
  return out;
}

}  // namespace

std::vector<SavingYears> saving_years(const PlanDocument& document) {
  std::vector<SavingYears> out;
  for (const PlanDocumentChild& child : document.children) {
    // Each end falls back by itself, so a child with only its own first year still takes the
    // family's last year.
    out.push_back({child.saving_from ? child.saving_from : document.family.saving_from,
                   child.saving_to ? child.saving_to : document.family.saving_to});
  }
  return out;
}

FamilySummary summarize(const Plan& plan, const CalendarDate& date) { return summarize(plan, date, {}); }

FamilySummary summarize(const Plan& plan, const CalendarDate& date, const std::vector<SavingYears>& saving) {
  FamilySummary out;
  out.date = date;
  out.current_year = date.year;
  const PlanRun run = plan_run(plan, date.year);
  const Results& results = run.results;
  out.fall_spring = results.fall_spring;
  // Both passes start from the plan as written, so the one sum and the level deposits are
  // alternatives and neither counts on the other.
  const std::vector<ClosingDeposit> now = solve_in_windows(plan, date.year, run, saving, true);
  const std::vector<ClosingDeposit> level = solve_in_windows(plan, date.year, run, saving, false);

  SummaryFigures& family = out.family;
  for (const ChildResult& child : results.children) {
    ChildSummary summary;
    summary.child = child.child;
    summary.name = plan.children[static_cast<std::size_t>(child.child - 1)].name;
    summary.assumptions = assumptions_of(child);
    summary.figures = figures_of(child);
    summary.figures.one_sum_now = now[static_cast<std::size_t>(child.child - 1)];
    summary.figures.level = level[static_cast<std::size_t>(child.child - 1)];
    summary.assumptions.saving = summary.figures.level.window;
    family.cost_today += summary.figures.cost_today;
    family.cost_when_paid += summary.figures.cost_when_paid;
    family.unpaid_costs += summary.figures.unpaid_costs;
    family.left_over += summary.figures.left_over;
    out.children.push_back(std::move(summary));
  }
  if (family.cost_when_paid > 0) {
    // Worked out from the family's sums, not averaged over the children: costs of 100,000 and
    // 300,000 with 0 and 100,000 unpaid give 75, where the average of the shares would be about
    // 83.
    family.funded_share = (family.cost_when_paid - family.unpaid_costs) / family.cost_when_paid * 100;
  }
  // Needs the summed unpaid costs, which shortfall() reads. One child's money left over does not
  // offset another's unpaid costs: any unpaid sum makes the balance negative.
  family.balance = family.shortfall() ? -family.unpaid_costs : family.left_over;
  family.one_sum_now = family_deposit(out.children, &SummaryFigures::one_sum_now);
  family.level = family_deposit(out.children, &SummaryFigures::level);

  std::map<int, double> by_year;
  for (const ChildSummary& child : out.children) {
    const ClosingDeposit& d = child.figures.level;
    // A child beyond the fields counts with the most they hold, and an impossible one with 0,
    // which adds no years.
    const double yearly = d.yearly ? *d.yearly : d.more_than;
    if (yearly == 0) continue;
    // Deposits of 3,000 for 2026 to 2030 and 2,000 for 2026 to 2033 give 5,000 a year through 2030
    // and 2,000 from 2031. The map keeps the years in order for the schedule.
    for (int y = d.window.from_year; y <= d.window.to_year; ++y) by_year[y] += yearly;
  }
  for (const auto& [year, deposit] : by_year) out.level_schedule.push_back({year, deposit});
  return out;
}

}  // namespace zor::planning
