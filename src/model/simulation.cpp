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
void transfer_step(SimulationState& state, int c, TransferKind kind, float balance, YearTable* own_deposits,
                   YearTable* next_deposits, PendingTransfer& pending, std::int16_t calendar_year,
                   SimulationListener& listener, StoreSite& site) {
  const std::int16_t last = state.plan_year;
  site.field = kind == TransferKind::parental ? "the undo of the parental transfer received"
                                              : "the undo of the student transfer received";
  undo_transfer(pending, c, *own_deposits);
  site.field = nullptr;
  listener.before_transfer(c, kind);
  if (!next_deposits || !(balance > 0)) return;
  site.field = kind == TransferKind::parental ? "the parental transfer" : "the student transfer";
  const PendingTransfer made{static_cast<std::int16_t>(c + 1), last, balance};
  receive_transfer(made, *next_deposits);
  pending = made;
  take_from(state.remaining_fund_ending_balance, balance);
  site.field = nullptr;
  listener.transfer(TransferLine{kind, calendar_year, c + 1, balance, state.remaining_fund_ending_balance});
}

// The report's side of a child's years: every figure into the child's
// tables, the planned parental contributions, the year's row to the
// listener, and the yearly accumulation of the alternatives.
class ReportYears : public FundingYearHooks {
 public:
  ReportYears(ChildPlanTables& tables, int c, SimulationListener& listener)
      : tables_(tables), child_(tables.child[c]), c_(c), listener_(listener) {}

  void year_starts(std::int16_t y) { tables_.simulation.plan_year = y; }
  void year_grown(std::int16_t y, const YearInputs&, const AccountYear& year, StoreSite& site) {
    child_.parental_net_growth[y] = year.parental_net_growth;
    child_.student_net_growth[y] = year.student_net_growth;
    site.field = "the total net growth";
    add_to(child_.total_net_growth, year.parental_net_growth);
    add_to(child_.total_net_growth, year.student_net_growth);
    // The planned parental contributions include a transfer received from
    // the previous child; it is taken out of the deposits only after this
    // child's simulation.
    if (counts_moved_deposits(child_.deposits_to_student)) {
      planned_contributions += child_.deposit_to_student_account[y];
    } else if (counts_annual_deposits(child_.deposits_to_student)) {
      planned_contributions += child_.annual_deposit[y];
    }
    child_.fund_ending_balance[y] = year.fund_ending_balance;
  }
  void year_short(std::int16_t y, float shortage) { child_.yearly_shortage[y] = shortage; }
  void year_computed(std::int16_t y, const FundingAccounts& start, const YearInputs& in, const AccountYear& year) {
    YearRow row;
    row.child = c_;
    row.plan_year = y;
    row.calendar_year = child_.calendar_year[y];
    row.parental_start = start.parental;
    row.parental_net_growth = year.parental_net_growth;
    row.annual_deposit = in.annual_deposit;
    row.student_start = start.student;
    row.student_net_growth = year.student_net_growth;
    row.student_account_deposits = in.student_account_deposits;
    row.withdrawal = in.cost;
    row.fund_ending_balance = year.fund_ending_balance;
    listener_.year_row(row);
  }
  void year_ends(std::int16_t y, const FundingAccounts&, StoreSite& site) {
    site.field = "the discounted shortage";
    accumulate_alternatives(tables_, c_, y);
    site.field = nullptr;
    listener_.year_end(c_, y);
  }

  double planned_contributions = 0;

 private:
  ChildPlanTables& tables_;
  ChildPlan& child_;
  int c_;
  SimulationListener& listener_;
};

}  // namespace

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
  child.total_net_growth = 0;
  const bool student_first = student_account_pays_first(child.first_withdrawal_account);

  // The report's constant rates and its tables.
  const auto inputs_of = [&child](std::int16_t y) {
    return YearInputs{child.parental_growth_rate, child.student_growth_rate, child.annual_deposit[y],
                      child.student_account_deposits[y], child.future_costs[y]};
  };
  ReportYears hooks(tables, c, listener);
  StoreSite site;
  try {
    run_funding_years(accounts, last, student_first, child.negative_balance_total, inputs_of, hooks, site);
  } catch (const RunError& error) {
    if (site.field) refuse_child(error, c, child.child_name, field_of_year(site.field, state.plan_year));
    throw;
  }
  state.plan_year = last;
  state.parental_balance = accounts.parental;
  state.student_balance = accounts.student;
  state.planned_parental_contributions = hooks.planned_contributions;
  child.last_simulated_plan_year = last;
  child.final_parental_balance = accounts.parental;
  child.final_student_balance = accounts.student;
  child.planned_parental_contributions = hooks.planned_contributions;
}

bool hands_on_to_next(const ChildPlanTables& tables, int c) {
  return c < tables.number_of_children && takes_rollover(tables.child[c + 1].rollover_choice);
}

void receive_transfer(const PendingTransfer& pending, YearTable& deposits) {
  add_to(deposits[pending.plan_year], pending.amount);
}

void rollover_transfers(SimulationState& state, int c, float last_fund_ending_balance, TransferTables own,
                        TransferTables next, std::int16_t calendar_year, SimulationListener& listener,
                        StoreSite& site) {
  state.remaining_fund_ending_balance = last_fund_ending_balance;
  transfer_step(state, c, TransferKind::parental, state.parental_balance, own.annual_deposit, next.annual_deposit,
                state.pending_parental, calendar_year, listener, site);
  transfer_step(state, c, TransferKind::student, state.student_balance, own.student_account_deposits,
                next.student_account_deposits, state.pending_student, calendar_year, listener, site);
}

void rollover(ChildPlanTables& tables, int c, SimulationListener& listener) {
  check_child_index(c);
  check_number_of_children(tables);
  SimulationState& state = tables.simulation;
  const std::int16_t last = state.plan_year;
  ChildPlan& child = tables.child[c];

  // Only a next child whose rollover choice asks for it receives what is
  // left; the last child never transfers. The transfer goes into the giving
  // child's last simulated plan year, also when that is plan year 0 (a child
  // with no school years and no half-year tail) or a year beyond the next
  // child's own plan: it is undone after the next child's simulation either
  // way, so the tables come out unchanged.
  TransferTables next;
  if (hands_on_to_next(tables, c)) {
    next = {&tables.child[c + 1].annual_deposit, &tables.child[c + 1].student_account_deposits};
  }
  StoreSite site;
  try {
    rollover_transfers(state, c, child.fund_ending_balance[last], {&child.annual_deposit, &child.student_account_deposits},
                       next, child.calendar_year[last], listener, site);
  } catch (const RunError& error) {
    if (site.field) refuse_child(error, c, child.child_name, field_of_year(site.field, last));
    throw;
  }
}

}  // namespace zor
