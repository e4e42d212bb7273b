#include "model/simulation.h"

#include <algorithm>

#include "base/stored_numbers.h"
#include "model/alternatives.h"
#include "base/run_error.h"

namespace zor {

namespace {

// The ordered withdrawal of the year's cost W: the first account pays what
// it can, the other the rest; neither stays below 0. What neither can pay
// is no debt: it shows only as the year's shortage.
void withdraw(SimulationState& state, char first_withdrawal_account, float cost) {
  const bool student_first = first_withdrawal_account == 'N';
  float& first = student_first ? state.student_balance : state.parental_balance;
  float& other = student_first ? state.parental_balance : state.student_balance;
  const float t = store_single(static_cast<double>(first) - cost);
  if (t >= 0) {
    first = t;
  } else {
    first = 0;
    other = store_single(static_cast<double>(other) + t);
  }
  if (other < 0) other = 0;
}

bool takes_rollover(char rollover_choice) {
  return rollover_choice == 'P' || rollover_choice == 'B';
}

// Takes a transfer that child c received out of its deposits again.
void undo_transfer(PendingTransfer& pending, int c, YearTable& deposits) {
  if (pending.child == c) {
    deposits[pending.plan_year] =
        store_single(static_cast<double>(deposits[pending.plan_year]) - pending.amount);
    pending.child = 0;
  }
  pending.amount = 0;
}

// One transfer step of the rollover: the undo of what child c received of
// this kind, the listener's page test, then, when the next child takes it,
// the balance added to the next child's deposits of the last simulated year.
void transfer_step(ChildPlanTables& tables, int c, TransferKind kind, float balance, YearTable ChildPlan::*deposits,
                   PendingTransfer& pending, bool to_next, SimulationListener& listener) {
  SimulationState& state = tables.simulation;
  const std::int16_t last = state.plan_year;
  ChildPlan& child = tables.child[c];
  undo_transfer(pending, c, child.*deposits);
  listener.before_transfer(c, kind);
  if (!to_next || !(balance > 0)) return;
  YearTable& next_deposits = tables.child[c + 1].*deposits;
  next_deposits[last] = store_single(static_cast<double>(next_deposits[last]) + balance);
  pending = PendingTransfer{static_cast<std::int16_t>(c + 1), last, balance};
  state.remaining_fund_ending_balance =
      store_single(static_cast<double>(state.remaining_fund_ending_balance) - balance);
  listener.transfer(TransferLine{kind, child.calendar_year[last], c + 1, balance, state.remaining_fund_ending_balance});
}

}  // namespace

std::int16_t last_simulated_plan_year(const ChildPlanTables& tables, int c, char fall_spring) {
  check_child_index(c);
  const ChildPlan& child = tables.child[c];
  const int last = std::max(0, child.first_school_year + child.school_years - (fall_spring == 'N' ? 1 : 0));
  check_plan_year(last);
  return static_cast<std::int16_t>(last);
}

void simulate_child(ChildPlanTables& tables, int c, char fall_spring, SimulationListener& listener) {
  const std::int16_t last = last_simulated_plan_year(tables, c, fall_spring);
  ChildPlan& child = tables.child[c];
  SimulationState& state = tables.simulation;
  state.parental_balance = 0;
  state.student_balance = child.student_starting_balance;
  state.planned_parental_contributions = 0;
  child.total_net_growth = 0;

  for (std::int16_t y = 1; y <= last; ++y) {
    state.plan_year = y;
    const float parental_start = state.parental_balance;
    const float student_start = state.student_balance;

    // Growth is credited on the starting balance only; the year's deposit
    // earns nothing in its own year.
    child.parental_net_growth[y] =
        store_single(static_cast<double>(child.parental_growth_rate) * parental_start / 100);
    child.total_net_growth =
        store_single(static_cast<double>(child.total_net_growth) + child.parental_net_growth[y]);
    state.parental_balance = store_single(static_cast<double>(child.annual_deposit[y]) +
                                          parental_start + child.parental_net_growth[y]);
    child.student_net_growth[y] =
        store_single(static_cast<double>(child.student_growth_rate) * student_start / 100);
    if (child.deposits_to_student == 'Y') {
      state.planned_parental_contributions += child.deposit_to_student_account[y];
    } else if (child.deposits_to_student == 'N') {
      state.planned_parental_contributions += child.annual_deposit[y];
    }
    child.total_net_growth =
        store_single(static_cast<double>(child.total_net_growth) + child.student_net_growth[y]);
    state.student_balance = store_single(static_cast<double>(child.student_account_deposits[y]) +
                                         student_start + child.student_net_growth[y]);
    child.fund_ending_balance[y] = store_single(static_cast<double>(state.student_balance) -
                                                child.future_costs[y] + state.parental_balance);
    if (child.fund_ending_balance[y] < 0) {
      child.yearly_shortage[y] = child.fund_ending_balance[y];
      child.negative_balance_total =
          store_single(static_cast<double>(child.negative_balance_total) + child.yearly_shortage[y]);
    }

    YearRow row;
    row.child = c;
    row.plan_year = y;
    row.calendar_year = child.calendar_year[y];
    row.parental_start = parental_start;
    row.parental_net_growth = child.parental_net_growth[y];
    row.annual_deposit = child.annual_deposit[y];
    row.student_start = student_start;
    row.student_net_growth = child.student_net_growth[y];
    row.student_account_deposits = child.student_account_deposits[y];
    row.withdrawal = child.future_costs[y];
    row.fund_ending_balance = child.fund_ending_balance[y];
    listener.year_row(row);

    withdraw(state, child.first_withdrawal_account, child.future_costs[y]);
    accumulate_alternatives(tables, c, y);
    listener.year_end(c, y);
  }
  state.plan_year = last;
}

void rollover(ChildPlanTables& tables, int c, SimulationListener& listener) {
  check_child_index(c);
  check_number_of_children(tables);
  SimulationState& state = tables.simulation;
  const std::int16_t last = state.plan_year;
  ChildPlan& child = tables.child[c];
  state.remaining_fund_ending_balance = child.fund_ending_balance[last];

  // Only a next child whose rollover choice asks for it receives what is
  // left; the last child never transfers. The transfer goes into the giving
  // child's last simulated plan year, also when that is plan year 0 (a child
  // with no school years and no half-year tail) or a year beyond the next
  // child's own plan: it is undone after the next child's simulation either
  // way, so the tables come out unchanged.
  const bool to_next = c < tables.number_of_children && takes_rollover(tables.child[c + 1].rollover_choice);

  transfer_step(tables, c, TransferKind::parental, state.parental_balance, &ChildPlan::annual_deposit,
                state.pending_parental, to_next, listener);
  transfer_step(tables, c, TransferKind::student, state.student_balance, &ChildPlan::student_account_deposits,
                state.pending_student, to_next, listener);
}

}  // namespace zor
