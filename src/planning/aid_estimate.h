#pragma once

// The aid estimate of a plan: for each child and each year the child's
// school costs are paid, the federal Student Aid Index the family's
// finances of that year give, the Pell Grant it brings at the year's cost,
// and the need (the cost less the SAI); and what the family must save when
// the expected Pell Grants pay part of each year ("after expected grants").
//
// What a year's SAI is worked from, for school year Y (the calendar year it
// starts in; with Fall/Spring its cost is paid half then, half in the next):
// - income: the figures of [family.finances], which are those of the last
//   tax year (the current year - 1), grown by income_growth_percent a year
//   to the prior-prior year Y - 2 (a tax year before the last one takes the
//   figures as given);
// - assets: the parents' assets outside the plan, plus the model's balances
//   of the accounts at the start of year Y: every child's parental account
//   and every student account owned by the parents (the child's own and its
//   siblings') count as the parents' assets; the child's own student
//   account, when it is the student's (a custodial account), as the
//   student's; a sibling's custodial account counts for nobody else;
// - formula A (a dependent student), the award year's tables frozen
//   (2026-27 for every year), residence in the 48 contiguous states.
//
// The "after expected grants" deposits are those of the family summary on
// the plan with each school year's expected Pell Grant received in that
// year (the model's deposits earn nothing in their own year, so a receipt
// of P pays P of that year's cost, as the cost less P would). Larger
// deposits raise the balances and so the SAI, which lowers the Pell Grant:
// the grants are estimated again on the plan with the deposits found, none
// above the round before, until they no longer change (at most kAidRounds
// rounds).

#include <optional>
#include <string>
#include <vector>

#include "aid/award_year.h"
#include "aid/pell_grant.h"
#include "aid/student_aid_index.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"
#include "planning/named_colleges.h"
#include "planning/results.h"

namespace zor::planning {

inline constexpr int kAidRounds = 8;

// Who owns a child's student account.
enum class AccountOwner { student, parent };

// The family's finances as the estimate reads them: the plan's
// [family.finances] with every left-out figure settled, and each child's
// account owner (file order).
struct AidFinances {
  double parent_earnings = 0;
  std::optional<double> other_parent_earnings;  // nothing: one parent
  double adjusted_gross_income = 0;
  double income_tax = 0;
  double untaxed_income = 0;
  double assets = 0;
  int family_size = 0;
  double student_earnings = 0;
  double income_growth_percent = 0;
  std::vector<AccountOwner> owners;
  std::vector<std::optional<CollegeChoice>> colleges;  // each child's named college (file order)

  AccountOwner owner_of(int child) const;  // child from 1; the student past the end
};

// The finances of the plan document; nothing when it gives no
// [family.finances] table.
std::optional<AidFinances> aid_finances(const PlanDocument& document);

// A school year. With Fall/Spring its cost is paid half in the calendar
// year it starts and half in the next, and so is its grant.
struct AidYear {
  int calendar_year = 0;             // the calendar year the school year starts in
  int tax_year = 0;                  // the prior-prior year whose incomes count
  double cost = 0;                   // the school year's cost as the model pays it
  bool halves = false;               // paid half in this calendar year, half in the next
  aid::Dollars parent_assets = 0;    // the parents' assets: outside the plan, and the accounts that count as theirs
  aid::Dollars student_assets = 0;   // the student's
  aid::SaiResult sai;
  aid::PellGrant pell;
  double need = 0;                   // cost less the SAI, not below 0
};

struct ChildAid {
  int child = 0;                     // from 1, file order
  std::string name;                  // as the plan names the child (bytes)
  AccountOwner owner = AccountOwner::student;
  std::vector<AidYear> years;
  double total_pell = 0;
  double total_need = 0;
  // A named college's published net price for the family's income band
  // (set by after_expected_grants, which knows the date).
  std::optional<CollegeNetPrice> college;
};

struct AidEstimate {
  std::string award_year;            // "2026-27": its tables count for every year
  double income_growth_percent = 0;
  std::vector<ChildAid> children;
};

// The estimate on the model's results of `plan` (as results_of gives them
// for the current year of `results`).
AidEstimate estimate_aid(const AidFinances& finances, const Plan& plan, const Results& results,
                         const aid::AwardYear& year);

// The plan with each child's expected Pell Grant of each school year added
// to its deposits of the years that pay the school year.
Plan with_expected_grants(Plan plan, const AidEstimate& estimate, int current_year);

// The family summary's level deposits written into the plan, child by child
// in file order (as the summary found them).
Plan with_level_deposits(Plan plan, const FamilySummary& summary);

// The "after expected grants" reading: the estimate on the plan with the
// deposits of the last round, and the family summary of the plan with its
// grants received.
struct AfterGrants {
  AidEstimate as_written;            // on the plan as written (its own deposits only)
  AidEstimate estimate;              // the last round's: with the deposits found
  FamilySummary summary;             // of the plan with the expected grants received
  Plan plan_with_grants;             // that plan (without the summary's deposits)
  int rounds = 0;                    // how many times the grants were estimated
  bool settled = false;              // the last round changed no grant
};

// The reading for the plan on `date` (resolved and checked), within each
// child's saving years. Throws as summarize does.
AfterGrants after_expected_grants(const AidFinances& finances, const Plan& plan, const CalendarDate& date,
                                  const std::vector<SavingYears>& saving,
                                  const aid::AwardYear& year = aid::award_year_2026_27());

const char* owner_word(AccountOwner owner);

}  // namespace zor::planning
