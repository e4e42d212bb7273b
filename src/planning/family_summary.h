#pragma once

// The family summary: for each child and for the family, what school
// costs, what the plan as written pays of it, the shortfall or surplus, and
// what closes a shortfall (one sum now, or a level deposit a year until
// school), with the assumptions each figure rests on. One value, from the
// model's results and the deposit solver; the text, JSON and CSV forms
// (summary_forms.h) write the same figures.
//
// The figures:
// - cost today: the costs in the current year's money (the cost
//   projection's total cost at present);
// - cost when paid: in the money of the years they are paid (its total
//   future costs, with the Fall/Spring half-year tail);
// - unpaid costs: the yearly shortages added up (what neither account
//   could pay, year by year), as a positive sum;
// - funded share: (cost when paid - unpaid costs) / cost when paid, in
//   percent; none without costs;
// - balance: below 0 the shortfall (minus the unpaid costs); otherwise the
//   surplus, the last year's fund ending balance (the narrative's "Total
//   Shortage" / "Total Surplus");
// - left over: what stays in both accounts after the last year and the
//   rollover to the next child;
// - one sum now: the smallest whole-unit deposit in the current year that
//   leaves no shortage; level deposit: the smallest whole-unit deposit a
//   year from the current year to the year before school starts (for a
//   child in school or starting this year: this year alone), and that
//   figure / 12 as a monthly amount for budgeting (the model is yearly).
//   Children are solved in file order, each with the deposits found for the
//   children before it in the plan, so a rollover counts and the family's
//   figure is what the family must actually save.
//
// The family's figures add the children's: costs, unpaid costs, left over,
// the one sums now and the level deposits of the first year (every child's
// window starts in the current year; `level_schedule` gives the family's
// deposits year by year as the children's windows end).

#include <optional>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "planning/deposit_solver.h"
#include "planning/results.h"

namespace zor::planning {

// What closes the shortfall: the solver's deposit.
struct ClosingDeposit {
  DepositWindow window;
  // Whole units; nothing when more than the deposit fields hold (see
  // more_than).
  std::optional<double> yearly;
  std::optional<double> unrounded;
  double more_than = 0;            // without `yearly`: the most the fields hold, which is too little
  double step = 1;                 // the steps of `yearly` (1, or above 99,999 a year 1,000, ...)
  SolvedDeposit::Limit limit = SolvedDeposit::Limit::none;
  // Without `yearly` and `more_than`: why no deposit in the window can
  // close the shortfall (the saving years leave none that helps), in plain
  // words.
  std::optional<std::string> impossible;
  bool to_student_account = false;
  bool both_accounts = false;      // the family's: some children's go to each account

  std::optional<double> monthly() const;  // yearly / 12
};

struct SummaryFigures {
  double cost_today = 0;
  double cost_when_paid = 0;
  double unpaid_costs = 0;
  std::optional<double> funded_share;  // percent
  double balance = 0;
  double left_over = 0;
  ClosingDeposit one_sum_now;
  ClosingDeposit level;

  bool shortfall() const { return unpaid_costs > 0; }
};

// What a child's figures rest on, as the model reads the plan.
struct ChildAssumptions {
  std::string school_start_year;   // the record's text
  int first_cost_year = 0;         // calendar years of the first and last cost paid; 0 for none
  int last_cost_year = 0;
  int school_years = 0;
  bool already_in_school = false;
  double inflation_rate = 0;       // percent a year
  double parental_growth_rate = 0; // percent a year (a 0 in the plan is the student rate)
  double student_growth_rate = 0;
  char deposits_to_student = 'N';
  char first_withdrawal_account = 'Y';
  char rollover_choice = 'N';      // settled ("Y" is "B")
  double rollover_received = 0;    // what the previous child's rollover brings, on the plan as written
  double rolls_over = 0;           // what this child's rollover hands on, on the plan as written
  DepositWindow saving;            // the years the child's closing deposit is sought in (its saving years)
};

struct ChildSummary {
  int child = 0;                   // from 1, file order
  std::string name;                // as the plan names the child (bytes)
  ChildAssumptions assumptions;
  SummaryFigures figures;
};

struct FamilyYear {
  int year = 0;
  double deposit = 0;
};

struct FamilySummary {
  CalendarDate date;
  int current_year = 0;
  char fall_spring = 'Y';          // as the model reads it
  std::vector<ChildSummary> children;
  SummaryFigures family;
  std::vector<FamilyYear> level_schedule;  // the level deposits of all children, by calendar year
};

// Each child's saving years (SavingYears, deposit_solver.h: saving_from
// and saving_to, its own or the family's), in file order.
std::vector<SavingYears> saving_years(const PlanDocument& document);

// The summary of the plan on `date` (its year is the current year; the plan
// is resolved already). Throws PlanError or RunError when the plan does not
// fit the record files or the model refuses it.
//
// With saving years, a child's deposits are sought within them: one sum in
// the first saving year (the current year, or saving_from when later), and
// the level deposit from then to the year before school, but not after
// saving_to (a child whose saving starts only in school or later gets one
// deposit, in the first saving year). A window that cannot help (it starts
// after the last school cost, or a shortage comes before it) gives no
// figure but `impossible`.
FamilySummary summarize(const Plan& plan, const CalendarDate& date);
FamilySummary summarize(const Plan& plan, const CalendarDate& date, const std::vector<SavingYears>& saving);

}  // namespace zor::planning
