#pragma once

// The deposit solver: the level yearly deposit, from calendar year A to B,
// that added to a child's deposits as the plan writes them brings every
// year's fund ending balance of the child to zero or above: no shortage.
//
// The deposits go where the child's deposits go: into the parental
// account when its deposits-to-student choice is "N", otherwise to the
// student side (the projection moves them there, as it moves the plan's own
// deposits).
//
// It is found with the real model: every candidate's deposits are written
// into the child's deposit fields as the one encoder writes them, and the
// model runs on those files. The record files hold a deposit in a
// 5-character field (planning/deposit_fields.h): in plain digits a whole
// number of units up to 99,999 a year (the plan's own deposit of the year
// included), and above that only round amounts in the exponent form the
// report program reads: "123E3" = 123,000, up to "999E6" = 999,000,000
// (so steps of 1,000 from 100,000, of 10,000 from 1,000,000, and so on).
// The deposits the window holds are the whole numbers that every year's
// field holds with its own deposit added: a set, the same whatever the
// order of the plan's own deposits. The answer is the smallest of them with
// no shortage. While every year's total is in plain digits they are all
// the whole numbers; beyond, some years need a round amount and others
// may stay in plain digits (own deposits 99,377 and 0: 10,623 is held, as
// 110E3 and 10623). "More than the record files hold" only when the
// largest deposit that every year holds still leaves a shortage.
//
// Between whole units each year's balance is linear in the deposit until
// an account runs empty (the withdrawal's floor at zero makes it piecewise
// linear, and steeper as the deposit grows), so the search steps along the
// chords of the worst years, tries the held deposit next to the chord's
// zero, and bisects where a chord does not close in; the unrounded figure
// is where the worst year's line between the last two deposits tried
// crosses zero.
//
// With the answer n, the model run on the plan with n a year has no year
// below zero, and the next smaller deposit the files hold (n - 1 while
// every year is in plain digits) leaves a shortage; so the surplus left in the worst
// year is below what one step a year grows to by then.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/plan.h"
#include "planning/results.h"

namespace zor::planning {

// A deposit that cannot help (a window after the child's last school cost
// or after its funding account table, outside plan years 1 to 51, a
// shortage before the first deposit year), or a child the plan does not
// have. The message says so in plain words.
class SolveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Calendar years, both included.
struct DepositWindow {
  int from_year = 0;
  int to_year = 0;

  int deposits() const { return to_year - from_year + 1; }
  bool operator==(const DepositWindow&) const = default;
};

// A year of the child with its fund ending balance.
struct YearBalance {
  int plan_year = 0;
  int calendar_year = 0;
  double fund_ending_balance = 0;
};

struct SolvedDeposit {
  int child = 0;                    // from 1, file order
  std::string name;                 // as the plan names the child (bytes)
  DepositWindow window;
  bool to_student_account = false;  // the child's deposits go to the student side
  double unpaid_before = 0;         // what the plan as given leaves unpaid: its yearly shortages, as a positive sum

  // The smallest whole-unit level deposit with no shortage (0 when there
  // is none), and the unrounded level deposit at which the worst year
  // reaches 0. Nothing when the deposit needed is more than the deposit
  // fields hold in some year of the window: then `fields_hold` is the
  // largest level deposit they hold, which still leaves a shortage.
  std::optional<double> yearly;
  std::optional<double> unrounded;
  double fields_hold = 0;
  // The steps of `yearly`: 1 while every year's total is in plain digits;
  // else the step of the round amounts the record files hold there (1,000
  // from 100,000, 10,000 from 1,000,000, ...), the largest of the years
  // that need one.
  double step = 1;
  // Why there is no `yearly`: even the largest deposit the fields hold
  // (some year at 999E6) leaves a shortage, or the plan's own deposits of
  // the window's years do not line up with the round amounts the files
  // hold, so that no larger level deposit fits every year.
  enum class Limit { none, largest, uneven_own_deposits };
  Limit limit = Limit::none;

  // The model run again on the plan with the deposit: the worst year, and
  // with one unit less a year (when the deposit is above 0) the worst year
  // then, which is below 0.
  YearBalance worst_year;
  std::optional<YearBalance> worst_year_one_less;
  double one_less = 0;  // the deposit of that run: the next smaller one the files hold

  int model_runs = 0;               // how many times the model ran

  // The yearly deposit / 12: a monthly amount for budgeting (the model is
  // yearly).
  std::optional<double> monthly() const;
};

// A child's saving years (the plan document's saving_from and saving_to,
// its own or the family's): calendar years, both included; nothing for no
// limit.
struct SavingYears {
  std::optional<int> from_year;
  std::optional<int> to_year;

  bool operator==(const SavingYears&) const = default;
};

// The window when none is given: from the current year (plan year 1) to
// the year before the child's school start year, but not before the
// current year (a child in school or starting this year gets one deposit
// this year: one sum now).
//
// Within saving years: from the first saving year (the current year, or
// saving_from when later) to the year before school, but not after
// saving_to; a child whose saving starts only in school or later gets one
// deposit, in the first saving year. When the saving years end before that
// first year, no year of the window is a saving year (saving_ended_before
// says so) and no deposit there can count.
//
// One rule for every deposit the planning layer seeks: the family
// summary's and the comparison's, and the risk simulation's deposit for a
// target chance.
DepositWindow default_window(const ChildResult& child, int current_year, const SavingYears& saving = {});
// The same for a child whose school starts in the calendar year
// `school_start_year`.
DepositWindow default_window(int current_year, int school_start_year, const SavingYears& saving = {});
// One sum now: a single deposit in the current year; within saving years,
// in the first saving year.
DepositWindow one_sum_now(int current_year, const SavingYears& saving = {});
// Whether the saving years end before the window's first year.
bool saving_ended_before(const DepositWindow& window, const SavingYears& saving);

// The plan with `yearly` added to the deposits of child c (from 1) in the
// window's years.
Plan with_level_deposit(Plan plan, int c, const DepositWindow& window, double yearly, int current_year);
// Child c's (from 1) own deposit of each of the window's years, 0 where its
// list ends.
std::vector<double> own_deposits(const Plan& plan, int c, const DepositWindow& window, int current_year);

struct SolveOptions {
  std::optional<int> from_year;  // default: the default window's
  std::optional<int> to_year;
  // Each child's saving years (by file order; a child past the end has no
  // limit): the default window keeps within them, as the family summary's.
  std::vector<SavingYears> saving;
};

// The plan's files and the model's results on them: what every solve of a
// child starts from. A caller that solves several children of the same
// plan (the family summary) runs it once and passes it on.
struct PlanRun {
  PlanFiles files;
  Results results;
};
PlanRun plan_run(const Plan& plan, int current_year);

// Solves child c (from 1) of the plan as the report program would run it in
// `current_year`. Throws SolveError (above), PlanError and RunError (the
// plan as given does not fit the files or the model refuses it).
SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const SolveOptions& options = {});
SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const DepositWindow& window);
// The same on the plan's run (plan_run of the same plan and year); its
// model run counts in model_runs as if the solve had made it.
SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const DepositWindow& window,
                            const PlanRun& run);

// Every child in file order, each solved with the deposits found for the
// children before it written into the plan: a child's deposits can change
// what rolls over to the next child, so the sum is what the family must
// actually save. `plan` is the plan with all of them written in.
struct FamilySolution {
  std::vector<SolvedDeposit> children;
  Plan plan;
  // Whether every child's deposit fits the deposit fields (else the family
  // needs more than the figures say).
  bool complete() const;
};
// Each child's window is its default window, or the options' years;
// solve_family_one_sum_now gives every child one sum now.
FamilySolution solve_family(const Plan& plan, int current_year, const SolveOptions& options = {});
FamilySolution solve_family_one_sum_now(const Plan& plan, int current_year);

}  // namespace zor::planning
