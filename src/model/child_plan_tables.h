#pragma once

// The child plan tables: the in-memory model of one copy of the analysis,
// per child (index 1 to 7; index 0 holds no child) and per plan year (0 to
// 51; plan year 1 is the current calendar year, plan year 0 holds 0). They
// are allocated once, zero at program start, and cleared between copies.

#include <array>
#include <cstdint>
#include <string>

namespace zor {

inline constexpr int kChildSlots = 8;      // child indexes 0..7
inline constexpr int kLastPlanYear = 51;
inline constexpr int kPlanYearSlots = kLastPlanYear + 1;

using YearTable = std::array<float, kPlanYearSlots>;

struct ChildPlan {
  // Per plan year (singles unless stated).
  YearTable cost_at_present{};
  YearTable future_costs{};
  YearTable gifts_grants{};
  YearTable student_earnings{};
  YearTable total_deposits{};
  YearTable annual_deposit{};
  YearTable deposit_to_student_account{};
  YearTable student_account_deposits{};
  YearTable parental_net_growth{};
  YearTable student_net_growth{};
  YearTable fund_ending_balance{};
  YearTable yearly_shortage{};
  YearTable discounted_shortage{};
  // The cash flow summary's figure of the plan year: the scheduled deposit,
  // a negative fund ending balance's magnitude and a moved deposit.
  YearTable cash_flow_figure{};
  std::array<std::int16_t, kPlanYearSlots> calendar_year{};

  // Per cost group 1 to 4 (index 0 unused).
  std::array<std::int16_t, 5> years_in_cost_group{};

  // Per child.
  std::string child_name;
  char report_flag = 0;
  std::string school_start_year_text;
  std::int16_t year_of_school_at_start = 0;
  float student_starting_balance = 0;
  float student_growth_rate = 0;    // percent
  float parental_growth_rate = 0;   // percent
  float trust_assets = 0;
  float trust_yield = 0;            // percent
  float inflation_rate = 0;         // fraction
  float pre_school_gifts = 0;
  char deposits_to_student = 0;
  char rollover_choice = 0;
  char first_withdrawal_account = 0;
  std::int16_t first_school_year = 0;
  std::int16_t already_in_school = 0;
  std::int16_t years_until_school = 0;
  std::int16_t school_years = 0;    // of child 0: the family plan span
  float total_cost_at_present = 0;
  float total_future_costs = 0;
  float total_gifts_grants = 0;     // of the projection: the school years' gifts/grants
  float total_student_earnings = 0;
  float total_net_growth = 0;
  float negative_balance_total = 0;
  float single_sum_deposit = 0;
  float student_rate_single_sum = 0;
  float parental_rate_annual_deposit = 0;
  float student_rate_annual_deposit = 0;
  float child_cash_flow_total = 0;

  // The cost projection's TOTAL row: the gifts/grants with the pre-school
  // gifts/grants of every year before school, and that + the total student
  // earnings.
  float cost_total_gifts_grants = 0;
  float cost_total_deposits = 0;

  // As the child's funding account simulation left them.
  std::int16_t last_simulated_plan_year = 0;
  float final_parental_balance = 0;
  float final_student_balance = 0;
  double planned_parental_contributions = 0;
  float deposit_span = 0;           // the alternatives': deposit span + 1 deposits

  // What the previous child's rollover transferred into this child's
  // parental and student account deposits, in a plan year this child
  // simulates (0 otherwise), as its simulation saw it.
  float parental_rollover_received = 0;
  float student_rollover_received = 0;

  // The narrative's figures: the gifts/grants after the gifts adjustment,
  // the trust fund earnings, the rollover the child received (both
  // transfers; the contributions line names it when above 0) and the
  // amount at that line's column 70, and the combined balance of both
  // funding accounts (below 0: a shortage).
  float narrative_gifts_grants = 0;
  double trust_fund_earnings = 0;
  float rollover_received = 0;
  double contributions_shown = 0;
  float combined_balance = 0;

  // The name as the cash flow summary's heading prints it: its first seven
  // characters.
  std::string summary_name;

  bool operator==(const ChildPlan&) const = default;
};

// A transfer of the rollover, until it is undone after the receiving
// child's simulation.
struct PendingTransfer {
  std::int16_t child = 0;       // 0 = none
  std::int16_t plan_year = 0;
  float amount = 0;

  bool operator==(const PendingTransfer&) const = default;
};

// The working values of the funding account simulation, left as the last
// simulated child's simulation left them.
struct SimulationState {
  float parental_balance = 0;
  float student_balance = 0;
  std::int16_t plan_year = 0;               // the last simulated plan year
  double planned_parental_contributions = 0;
  float remaining_fund_ending_balance = 0;
  PendingTransfer pending_parental;
  PendingTransfer pending_student;

  bool operator==(const SimulationState&) const = default;
};

// The alternatives' per-run working values; the deposit span stays for the
// narrative.
struct AlternativesState {
  float factor_rate = 0;
  float deposit_span = 0;
  float annuity_factor = 0;

  bool operator==(const AlternativesState&) const = default;
};

// The cash flow summary of the copy: its children, rows and totals.
struct CashFlowSummary {
  // The reported children in file order (index 0 to count - 1).
  std::array<std::int16_t, kChildSlots> children{};
  int child_count = 0;
  std::int16_t row_count = 0;
  YearTable row_total{};            // per row 1 to row_count
  float cash_flow_grand_total = 0;  // of the TOTAL row
  float future_costs_grand_total = 0;  // of the COSTS row

  bool operator==(const CashFlowSummary&) const = default;
};

struct ChildPlanTables {
  std::array<ChildPlan, kChildSlots> child{};
  std::int16_t number_of_children = 0;
  std::int16_t current_year = 0;
  SimulationState simulation;
  AlternativesState alternatives;
  CashFlowSummary summary;

  std::int16_t& family_plan_span() { return child[0].school_years; }
  std::int16_t family_plan_span() const { return child[0].school_years; }

  bool operator==(const ChildPlanTables&) const = default;
};

// Clears the tables for the next copy, so that it is computed from the same
// state as the first: every per-child sum and every table that the
// projection adds into (the school years, the totals, the yearly shortages,
// gifts/grants, annual and total deposits, the family plan span), and with
// them everything else the loading, the projection
// and the report pass assign, which the next copy assigns again from the
// same records. Only the run values (current year, number of children) stay.
void clear_for_next_copy(ChildPlanTables& tables);

// The run-time error of an index beyond its table. The loading and the
// projection keep every index in range; these checks guard the routines'
// own arguments.
inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
// Unless c is a child index 1 to 7.
void check_child_index(int c);
// Unless the number of children is 0 to 7.
void check_number_of_children(const ChildPlanTables& tables);
// Unless y is a plan year 0 to 51.
void check_plan_year(int y);

}  // namespace zor
