/*
 * Runs the model once on a plan's files and gathers its figures into a Results value. results_of
 * makes the child plan tables and hands them, with a listener, to run_model; the listener copies
 * figures out of the tables as the model announces each step. cost_projection_starts appends a
 * child and the per-child callbacks after it write to the last one appended, so the steps of two
 * children must not mix. The summary callbacks find their child by number instead. The tables go
 * on changing during the run, so a figure read in another callback may have another value.
 */
#include "planning/results.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/copy_run.h"

namespace zor::planning {

// The report's remaining fund ending balance after the child's transfers
// (the last year's fund ending balance when nothing rolls over): the figure
// the funding account table prints and the risk's family fan takes for the
// child's last year. A short last year leaves nothing in the accounts: what
// neither can pay is no debt, only the year's shortage.
double ChildResult::left_over() const {
  double remaining = years.empty() ? 0 : years.back().fund_ending_balance;
  // Each transfer carries what remains after it, so the last one counts: a last year ending at
  // 900, with transfers that leave 400 and then 0, gives 0 and not 900.
  if (!transfers.empty()) remaining = transfers.back().remaining_fund_ending_balance;
  return remaining > 0 ? remaining : 0;
}

// The pointer goes into this child's own years: it ends with the child, and with any change that
// moves the vector's elements.
const YearResult* ChildResult::worst_year() const {
  const YearResult* worst = nullptr;
  for (const YearResult& year : years) {
    // The strict comparison keeps the earliest of equal years: balances of 50, -20 and -20 give
    // the second year, not the third.
    if (worst == nullptr || year.fund_ending_balance < worst->fund_ending_balance) worst = &year;
  }
  return worst;
}

// Searches by the stored file position instead of indexing, as the vector holds only the children
// the model reported: with children 1 and 3 in it, child(3) is the second element. A number that
// is not there throws.
const ChildResult& Results::child(int c) const& {
  for (const ChildResult& result : children) {
    if (result.child == c) return result;
  }
  throw std::out_of_range("no child " + std::to_string(c) + " in the results");
}

namespace {

// A percent held as a fraction (the inflation rate), as the report shows it:
// times 100, stored as a single.
double percent_of_fraction(float fraction) {
  // Multiplied in double and rounded to a single once: 0.05 held as a single is about
  // 0.0500000007, times 100 is 5.00000007, and the nearest single is exactly 5.
  const double percent = static_cast<double>(fraction) * 100;
  const float stored = static_cast<float>(percent);
  // A percent too large for a single is kept as the double, so that a finite fraction does not
  // turn into infinity.
  return std::isfinite(stored) ? stored : percent;
}

// Reads each figure from the tables at the point where the report prints
// it: a year's row when the funding account table gets it (the annual
// deposit then holds a rollover received, which the rollover takes out
// again), the totals after the child's steps, the cash flow summary's
// figures row by row.
class ResultsCollector final : public CopyListener {
 public:
  ResultsCollector(const ChildPlanTables& tables, Results& out) : tables_(tables), out_(out) {}

  // Opens the child that current() gives until the next call. Only what is known before the
  // projection runs is read here; the rest is filled in by the later callbacks.
  void cost_projection_starts(int c) override {
    const ChildPlan& plan = tables_.child[c];
    ChildResult child;
    child.child = c;
    child.name = plan.child_name;
    child.school_start_year_text = plan.school_start_year_text;
    const std::size_t end = child.school_start_year_text.find_last_not_of(' ');
    // Text of nothing but blanks becomes empty; "2030" followed by blanks has its last other
    // character at index 3 and is cut to length 4.
    child.school_start_year_text.resize(end == std::string::npos ? 0 : end + 1);
    // cost_totals reads the same table field again for first_school_year. This earlier reading
    // keeps the value from before the report's adjustments, so the two may differ.
    child.school_start_plan_year = plan.first_school_year;
    child.already_in_school = plan.already_in_school == 1;
    out_.children.push_back(std::move(child));
    // The amounts belong to one child. Left in the map, they would mark the same plan years of the
    // next child as before school.
    pre_school_gifts_.clear();
  }

  // Kept by plan year because the funding row of that year comes later; year_row then looks the
  // amount up.
  void pre_school_year(int, std::int16_t y, double g) override { pre_school_gifts_[y] = g; }

  void cost_totals(int c) override {
    const ChildPlan& plan = tables_.child[c];
    ChildResult& child = current();
    child.first_school_year = plan.first_school_year;
    child.school_years = plan.school_years;
    child.deposits_to_student = plan.deposits_to_student;
    child.first_withdrawal_account = plan.first_withdrawal_account;
    child.rollover_choice = plan.rollover_choice;
    // Of the rates copied here only inflation is held as a fraction; the growth rates and the
    // trust yield are percents already and are taken as they stand.
    child.inflation_rate = percent_of_fraction(plan.inflation_rate);
    child.parental_growth_rate = plan.parental_growth_rate;
    child.student_growth_rate = plan.student_growth_rate;
    child.student_starting_balance = plan.student_starting_balance;
    child.trust_assets = plan.trust_assets;
    child.trust_yield = plan.trust_yield;
    child.total_cost_at_present = plan.total_cost_at_present;
    child.total_future_costs = plan.total_future_costs;
    child.total_gifts_grants = plan.total_gifts_grants;
    child.pre_school_gifts_grants = plan.pre_school_gifts;
    child.total_student_earnings = plan.total_student_earnings;
    child.total_row_gifts_grants = plan.cost_total_gifts_grants;
    child.total_row_deposits = plan.cost_total_deposits;
  }

  // Joins two sources for one plan year: the balances and growth come with the row, the costs,
  // gifts and deposits from the child's table at the same index.
  void year_row(const YearRow& row) override {
    const ChildPlan& plan = tables_.child[row.child];
    const int y = row.plan_year;
    YearResult year;
    year.plan_year = y;
    year.calendar_year = row.calendar_year;
    year.cost_at_present = plan.cost_at_present[y];
    year.future_costs = plan.future_costs[y];
    const auto before_school = pre_school_gifts_.find(y);
    // Being in the map is what marks the year, not the amount, so a year before school with a gift
    // of 0 is still one.
    year.before_school = before_school != pre_school_gifts_.end();
    year.gifts_grants = year.before_school ? before_school->second : plan.gifts_grants[y];
    year.student_earnings = plan.student_earnings[y];
    // Before school the gift amount is also the year's total deposits: an amount of 250 noted for
    // plan year 2 shows as 250 in both fields, whatever the table holds there.
    year.total_deposits = year.before_school ? before_school->second : plan.total_deposits[y];
    year.parental_start_balance = row.parental_start;
    year.parental_net_growth = row.parental_net_growth;
    year.annual_deposit = row.annual_deposit;
    year.deposit_to_student_account = plan.deposit_to_student_account[y];
    year.student_start_balance = row.student_start;
    year.student_net_growth = row.student_net_growth;
    year.student_account_deposits = row.student_account_deposits;
    year.withdrawal = row.withdrawal;
    year.fund_ending_balance = row.fund_ending_balance;
    year.yearly_shortage = plan.yearly_shortage[y];
    current().years.push_back(year);
  }

  void transfer(const TransferLine& line) override {
    TransferResult transfer;
    transfer.parental = line.kind == TransferKind::parental;
    // Taken from the simulation's running state, which at this moment still stands at the giving
    // child's last year.
    transfer.plan_year = tables_.simulation.plan_year;
    transfer.calendar_year = line.calendar_year;
    transfer.to_child = line.to_child;
    transfer.amount = line.amount;
    transfer.remaining_fund_ending_balance = line.remaining_fund_ending_balance;
    current().transfers.push_back(transfer);
  }

  void alternatives_computed(int c) override {
    const ChildPlan& plan = tables_.child[c];
    ChildResult& child = current();
    child.last_simulated_plan_year = plan.last_simulated_plan_year;
    child.total_net_growth = plan.total_net_growth;
    child.total_shortage = plan.negative_balance_total;
    child.final_parental_balance = plan.final_parental_balance;
    child.final_student_balance = plan.final_student_balance;
    child.planned_parental_contributions = plan.planned_parental_contributions;
    child.parental_rollover_received = plan.parental_rollover_received;
    child.student_rollover_received = plan.student_rollover_received;
    AlternativesResult alternatives;
    alternatives.single_sum_deposit = plan.single_sum_deposit;
    alternatives.student_rate_single_sum = plan.student_rate_single_sum;
    alternatives.parental_rate_annual_deposit = plan.parental_rate_annual_deposit;
    alternatives.student_rate_annual_deposit = plan.student_rate_annual_deposit;
    const int span = static_cast<int>(plan.deposit_span);
    // The span is the distance from the first deposit to the last, so the count is one more: a
    // span of 4 in 2025 gives 5 deposits, 2025 to 2029.
    alternatives.number_of_annual_deposits = span + 1;
    alternatives.first_deposit_year = tables_.current_year;
    alternatives.last_deposit_year = tables_.current_year + span;
    // Held back, since only narrative_balance knows whether the child is short; it must follow for
    // the same child before the next child's alternatives overwrite these.
    alternatives_ = alternatives;
  }

  void narrative_figures(int c) override {
    const ChildPlan& plan = tables_.child[c];
    ChildResult& child = current();
    child.narrative_gifts_grants = plan.narrative_gifts_grants;
    child.trust_fund_earnings = plan.trust_fund_earnings;
    child.rollover_received = plan.rollover_received;
    child.contributions_shown = plan.contributions_shown;
  }

  // The narrative offers the alternatives only below 0.
  void narrative_balance(int c) override {
    ChildResult& child = current();
    child.combined_balance = tables_.child[c].combined_balance;
    if (child.combined_balance < 0) child.alternatives = alternatives_;
  }

  // Sets the order of the summary's columns. The figures, totals and costs that follow are
  // appended in the order they arrive, without an index, so they must come in this same child
  // order to line up with the names.
  void summary_starts() override {
    const CashFlowSummary& summary = tables_.summary;
    CashFlowResult& cash_flow = out_.cash_flow;
    for (int k = 0; k < summary.child_count; ++k) {
      const int c = summary.children[static_cast<std::size_t>(k)];
      cash_flow.children.push_back(c);
      cash_flow.names.push_back(tables_.child[c].summary_name);
    }
  }

  void summary_row_starts(std::int16_t r) override {
    CashFlowRow row;
    row.row = r;
    // Row 1 is the current year itself: in 2025, row 3 is 2027.
    row.calendar_year = tables_.current_year + r - 1;
    out_.cash_flow.rows.push_back(row);
  }

  // Stores the figure twice, in the row and in the child's own column. The row must have been
  // opened by summary_row_starts.
  void summary_figure(std::int16_t r, int, int c) override {
    const double figure = tables_.child[c].cash_flow_figure[r];
    out_.cash_flow.rows.back().figures.push_back(figure);
    child_of(c).cash_flow_figures.push_back(figure);
  }

  void summary_row_ends(std::int16_t r) override { out_.cash_flow.rows.back().row_total = tables_.summary.row_total[r]; }

  void summary_child_total(int, int c) override {
    const double total = tables_.child[c].child_cash_flow_total;
    out_.cash_flow.child_totals.push_back(total);
    child_of(c).cash_flow_total = total;
  }

  void summary_cash_flow_total() override {
    out_.cash_flow.cash_flow_grand_total = tables_.summary.cash_flow_grand_total;
  }

  void summary_child_costs(int, int c) override {
    out_.cash_flow.child_costs.push_back(tables_.child[c].total_future_costs);
  }

  void summary_costs_total() override {
    out_.cash_flow.future_costs_grand_total = tables_.summary.future_costs_grand_total;
  }

 private:
  // Needs a child appended by cost_projection_starts; back() of an empty vector is undefined.
  ChildResult& current() { return out_.children.back(); }
  // During the summary the last child appended need not be the one a figure belongs to, hence the
  // search. A miss is a disagreement between the model and this collector, not a fault of the
  // plan, so it is a logic_error and no RunError.
  ChildResult& child_of(int c) {
    for (ChildResult& child : out_.children) {
      if (child.child == c) return child;
    }
    throw std::logic_error("the cash flow summary names a child the model did not report");
  }

  // References only: the tables and the results must outlive the collector, which the order of the
  // locals in results_of ensures.
  const ChildPlanTables& tables_;
  Results& out_;
  // The current child's rows before school and the gift amount each shows.
  std::map<int, double> pre_school_gifts_;
  AlternativesResult alternatives_;
};

}  // namespace

Results results_of(const PlanFiles& files, int current_year) {
  Results out;
  out.current_year = current_year;
  out.fall_spring = settled_fall_spring(decode_run_settings(files.master).fall_spring);
  // The tables live on the heap and only for this call. The results hold copies, so nothing in
  // them refers back here.
  auto tables = std::make_unique<ChildPlanTables>();
  ResultsCollector collector(*tables, out);
  // The model takes the year as 16 bits, so it must fit that range. When the run throws, the
  // partly filled results are dropped with it.
  run_model(*tables, files, static_cast<std::int16_t>(current_year), collector);
  return out;
}

Results results_of(const Plan& plan, int current_year) { return results_of(encode_plan(plan), current_year); }

}  // namespace zor::planning
