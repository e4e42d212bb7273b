#include "model/simulation.h"

#include <algorithm>

#include "base/run_error.h"
#include "base/stored_numbers.h"
#include "model/alternatives.h"
#include "model/choices.h"
#include "model/model_errors.h"

namespace zor {

namespace {

// Takes a transfer that child c received out of its deposits again.
void undo_transfer(PendingTransfer& pending, int c, YearTable& deposits) {
  if (pending.child == c) {
    take_from(deposits[pending.plan_year], pending.amount);
    pending.child = 0;
  }
  pending.amount = 0;
}

// One transfer step of the rollover: the undo of what child c received of
// this kind, the listener's page test, then, when the next child takes it,
// the balance added to the next child's deposits of the last simulated year.
void transfer_step(ChildPlanTables& tables, int c, TransferKind kind, float balance, YearTable ChildPlan::*deposits,
                   PendingTransfer& pending, bool to_next, SimulationListener& listener, StoreSite& site) {
  SimulationState& state = tables.simulation;
  const std::int16_t last = state.plan_year;
  ChildPlan& child = tables.child[c];
  site.field = kind == TransferKind::parental ? "the undo of the parental transfer received"
                                              : "the undo of the student transfer received";
  undo_transfer(pending, c, child.*deposits);
  site.field = nullptr;
  listener.before_transfer(c, kind);
  if (!to_next || !(balance > 0)) return;
  YearTable& next_deposits = tables.child[c + 1].*deposits;
  site.field = kind == TransferKind::parental ? "the parental transfer" : "the student transfer";
  add_to(next_deposits[last], balance);
  pending = PendingTransfer{static_cast<std::int16_t>(c + 1), last, balance};
  take_from(state.remaining_fund_ending_balance, balance);
  site.field = nullptr;
  listener.transfer(TransferLine{kind, child.calendar_year[last], c + 1, balance, state.remaining_fund_ending_balance});
}

}  // namespace

AccountYear account_year(FundingAccounts& accounts, float parental_rate, float student_rate, float annual_deposit,
                         float student_account_deposits, float cost, StoreSite& site) {
  AccountYear year;
  const float parental_start = accounts.parental;
  const float student_start = accounts.student;
  site.field = "the parental net growth";
  year.parental_net_growth = store_single(static_cast<double>(parental_rate) * parental_start / 100);
  site.field = "the parental account balance";
  accounts.parental =
      store_single(static_cast<double>(annual_deposit) + parental_start + year.parental_net_growth);
  site.field = "the student net growth";
  year.student_net_growth = store_single(static_cast<double>(student_rate) * student_start / 100);
  site.field = "the student account balance";
  accounts.student =
      store_single(static_cast<double>(student_account_deposits) + student_start + year.student_net_growth);
  site.field = "the fund ending balance";
  year.fund_ending_balance = store_single(static_cast<double>(accounts.student) - cost + accounts.parental);
  return year;
}

void withdraw(FundingAccounts& accounts, bool student_first, float cost, StoreSite& site) {
  float& first = student_first ? accounts.student : accounts.parental;
  float& other = student_first ? accounts.parental : accounts.student;
  site.field = "the withdrawal";
  const float t = store_single(static_cast<double>(first) - cost);
  if (t >= 0) {
    first = t;
  } else {
    first = 0;
    add_to(other, t);
  }
  if (other < 0) other = 0;
}

std::int16_t last_simulated_plan_year(const ChildPlanTables& tables, int c, char fall_spring) {
  check_child_index(c);
  const ChildPlan& child = tables.child[c];
  const int last = std::max(0, child.first_school_year + child.school_years - (splits_school_years(fall_spring) ? 0 : 1));
  check_plan_year(last);
  return static_cast<std::int16_t>(last);
}

void simulate_child(ChildPlanTables& tables, int c, char fall_spring, SimulationListener& listener) {
  const std::int16_t last = last_simulated_plan_year(tables, c, fall_spring);
  ChildPlan& child = tables.child[c];
  SimulationState& state = tables.simulation;
  FundingAccounts accounts{0, child.student_starting_balance};
  double planned_contributions = 0;
  child.total_net_growth = 0;
  const bool student_first = student_account_pays_first(child.first_withdrawal_account);

  StoreSite site;
  std::int16_t y = 1;
  try {
    for (; y <= last; ++y) {
      state.plan_year = y;
      const FundingAccounts start = accounts;
      const AccountYear year = account_year(accounts, child.parental_growth_rate, child.student_growth_rate,
                                            child.annual_deposit[y], child.student_account_deposits[y],
                                            child.future_costs[y], site);
      child.parental_net_growth[y] = year.parental_net_growth;
      child.student_net_growth[y] = year.student_net_growth;
      site.field = "the total net growth";
      add_to(child.total_net_growth, year.parental_net_growth);
      add_to(child.total_net_growth, year.student_net_growth);
      // The planned parental contributions include a transfer received from
      // the previous child; it is taken out of the deposits only after this
      // child's simulation.
      if (counts_moved_deposits(child.deposits_to_student)) {
        planned_contributions += child.deposit_to_student_account[y];
      } else if (counts_annual_deposits(child.deposits_to_student)) {
        planned_contributions += child.annual_deposit[y];
      }
      child.fund_ending_balance[y] = year.fund_ending_balance;
      if (year.fund_ending_balance < 0) {
        child.yearly_shortage[y] = year.fund_ending_balance;
        site.field = "the negative balance total";
        add_to(child.negative_balance_total, child.yearly_shortage[y]);
      }
      site.field = nullptr;

      YearRow row;
      row.child = c;
      row.plan_year = y;
      row.calendar_year = child.calendar_year[y];
      row.parental_start = start.parental;
      row.parental_net_growth = year.parental_net_growth;
      row.annual_deposit = child.annual_deposit[y];
      row.student_start = start.student;
      row.student_net_growth = year.student_net_growth;
      row.student_account_deposits = child.student_account_deposits[y];
      row.withdrawal = child.future_costs[y];
      row.fund_ending_balance = year.fund_ending_balance;
      listener.year_row(row);

      withdraw(accounts, student_first, child.future_costs[y], site);
      site.field = "the discounted shortage";
      accumulate_alternatives(tables, c, y);
      site.field = nullptr;
      listener.year_end(c, y);
    }
  } catch (const RunError& error) {
    if (site.field) refuse_child(error, c, child.child_name, field_of_year(site.field, y));
    throw;
  }
  state.plan_year = last;
  state.parental_balance = accounts.parental;
  state.student_balance = accounts.student;
  state.planned_parental_contributions = planned_contributions;
  child.last_simulated_plan_year = last;
  child.final_parental_balance = accounts.parental;
  child.final_student_balance = accounts.student;
  child.planned_parental_contributions = planned_contributions;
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

  StoreSite site;
  try {
    transfer_step(tables, c, TransferKind::parental, state.parental_balance, &ChildPlan::annual_deposit,
                  state.pending_parental, to_next, listener, site);
    transfer_step(tables, c, TransferKind::student, state.student_balance, &ChildPlan::student_account_deposits,
                  state.pending_student, to_next, listener, site);
  } catch (const RunError& error) {
    if (site.field) refuse_child(error, c, child.child_name, field_of_year(site.field, last));
    throw;
  }
}

}  // namespace zor
