#pragma once

// Results: everything the model computes for a plan in a year, as a value.
// One run of the model routine (run_model) fills it; a listener reads the
// child plan tables at the points where the report prints them, so every
// figure is the one the printed report shows (before its pictures round
// it), and the order of the model is stated nowhere else.
//
// Amounts are the model's own: a single where the model stores a single
// (held here as the double of the same value), a double where it computes
// in double (the pre-school gift amount, the trust fund earnings, the
// planned and shown contributions). Signs are the model's: a shortage is
// negative.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/plan.h"

namespace zor::planning {

// One plan year of a child: its row of the cost projection table and its
// row of the funding account table (the same plan years, 1 to the last
// simulated plan year).
struct YearResult {
  int plan_year = 0;
  int calendar_year = 0;
  bool before_school = false;        // a row of the cost projection before school ("n/a")
  double cost_at_present = 0;
  double future_costs = 0;
  // As the cost projection row shows them: before school the first cost
  // group's gifts/grants (with the year's moved deposit when it counts),
  // which the TOTAL row counts but no account receives.
  double gifts_grants = 0;
  double student_earnings = 0;
  double total_deposits = 0;
  // The funding account row: the parental account's start, growth and
  // annual deposit (the scheduled deposit, with a rollover received in this
  // year), the student account's start, growth and deposits (total
  // deposits of the projection + the trust yield, with a rollover
  // received), the withdrawal (the year's future costs) and what both hold
  // after it.
  double parental_start_balance = 0;
  double parental_net_growth = 0;
  double annual_deposit = 0;
  double deposit_to_student_account = 0;  // the scheduled deposit moved to the student side
  double student_start_balance = 0;
  double student_net_growth = 0;
  double student_account_deposits = 0;
  double withdrawal = 0;
  double fund_ending_balance = 0;    // below 0: the part of the year's cost that neither account paid
  double yearly_shortage = 0;        // the fund ending balance when below 0, else 0
};

// A transfer of the rollover to the next child.
struct TransferResult {
  bool parental = true;              // the parental account's balance, else the student account's
  int plan_year = 0;                 // the giving child's last simulated plan year
  int calendar_year = 0;
  int to_child = 0;
  double amount = 0;
  double remaining_fund_ending_balance = 0;  // after this transfer
};

// The narrative's alternatives, which it prints only for a shortage.
struct AlternativesResult {
  double single_sum_deposit = 0;            // 0 or below; its magnitude is the deposit in plan year 1
  double student_rate_single_sum = 0;       // the same discounted at the student rate
  double parental_rate_annual_deposit = 0;  // below 0: minus the annual deposit, minus one half
  double student_rate_annual_deposit = 0;
  int number_of_annual_deposits = 0;        // from plan year 1 on
  int first_deposit_year = 0;               // calendar years
  int last_deposit_year = 0;
};

struct ChildResult {
  int child = 0;                     // 1 to 7, file order
  std::string name;                  // as the report prints it (bytes)
  std::string school_start_year_text;  // the record's text, without its trailing blanks
  int school_start_plan_year = 0;    // the first school year as the projection set it (1 when in school)
  int first_school_year = 0;         // after the report's adjustments (Fall/Spring "N" lowers it)
  int school_years = 0;              // of the cost groups
  bool already_in_school = false;
  int last_simulated_plan_year = 0;  // the funding account table's last row; 0 for none
  char deposits_to_student = 'N';
  char first_withdrawal_account = 'Y';
  char rollover_choice = 'N';        // settled: "Y" is read as "B"
  double inflation_rate = 0;         // percent
  double parental_growth_rate = 0;   // percent; a 0 of the plan is the student rate
  double student_growth_rate = 0;    // percent
  double student_starting_balance = 0;
  double trust_assets = 0;
  double trust_yield = 0;            // percent

  std::vector<YearResult> years;

  // The projection's totals over the school years (future costs with the
  // half-year tail), and the cost projection's TOTAL row, whose
  // gifts/grants add the pre-school gifts/grants once for every year
  // before school.
  double total_cost_at_present = 0;
  double total_future_costs = 0;
  double total_gifts_grants = 0;
  double pre_school_gifts_grants = 0;
  double total_student_earnings = 0;
  double total_row_gifts_grants = 0;
  double total_row_deposits = 0;

  // The simulation's totals and what it left.
  double total_net_growth = 0;
  double total_shortage = 0;         // the yearly shortages added up: 0 or below
  double final_parental_balance = 0;
  double final_student_balance = 0;
  double planned_parental_contributions = 0;
  double parental_rollover_received = 0;
  double student_rollover_received = 0;
  std::vector<TransferResult> transfers;

  // The funding analysis narrative's figures.
  double narrative_gifts_grants = 0;  // after the gifts adjustment
  double trust_fund_earnings = 0;
  double rollover_received = 0;
  double contributions_shown = 0;
  double combined_balance = 0;        // below 0: "Total Shortage", else "Total Surplus"
  std::optional<AlternativesResult> alternatives;  // none without a shortage

  // The child's column of the cash flow summary: a figure per summary row
  // (plan year), and the TOTAL row's figure (its positive figures added).
  std::vector<double> cash_flow_figures;
  double cash_flow_total = 0;

  // What is left in both accounts after the last year and the transfers to
  // the next child: the remaining fund ending balance after them, or 0
  // when the last year is short.
  double left_over() const;
  // The lowest fund ending balance of the child's years (nothing when it
  // simulates none).
  const YearResult* worst_year() const;
};

// A row of the cash flow summary: plan year r of every reported child.
struct CashFlowRow {
  int row = 0;
  int calendar_year = 0;
  std::vector<double> figures;       // per reported child, in file order
  double row_total = 0;
};

struct CashFlowResult {
  std::vector<int> children;         // the reported children, in file order
  std::vector<std::string> names;    // as the summary's heading prints them (7 characters)
  std::vector<CashFlowRow> rows;
  std::vector<double> child_totals;  // the TOTAL row
  double cash_flow_grand_total = 0;
  std::vector<double> child_costs;   // the COSTS row: each child's total future costs
  double future_costs_grand_total = 0;
};

struct Results {
  int current_year = 0;
  char fall_spring = 'Y';            // settled: "N" or "Y"
  std::vector<ChildResult> children;
  CashFlowResult cash_flow;

  // The child of file position c (from 1); not of a temporary, whose
  // children end with it.
  const ChildResult& child(int c) const&;
  const ChildResult& child(int c) const&& = delete;
};

// Runs the model of one copy on the files as the report program would in
// `current_year` and collects its results. Throws RunError when the model
// refuses the plan (its message names the child and the field), as the
// report program would stop.
Results results_of(const PlanFiles& files, int current_year);
// The same for a plan, encoded through the one encoder first (PlanError
// when it does not fit the record files).
Results results_of(const Plan& plan, int current_year);

}  // namespace zor::planning
