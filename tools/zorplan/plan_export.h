#pragma once

// The numbers behind the printed report, for a spreadsheet: the model of
// one copy of the analysis run on the folder's files, without printing,
// year by year through the simulation's listener.

#include <cstdint>
#include <string>
#include <vector>

#include "input/plan.h"
#include "model/simulation.h"

namespace zor::tools {

// One simulated plan year of a child: the funding account table's row and
// the projection's values of that year.
struct ExportYear {
  YearRow row;                     // as the funding account table prints it
  float cost_at_present = 0;
  float future_costs = 0;
  float gifts_grants = 0;
  float student_earnings = 0;
  float total_deposits = 0;        // gifts/grants + student earnings (+ deposits moved to the student)
  float deposit_to_student_account = 0;
  float yearly_shortage = 0;       // 0 or negative
};

struct ExportChild {
  int child = 0;                   // 1 to 7
  std::string name;                // as the report prints it
  std::int16_t first_school_year = 0;  // after the report's adjustments
  std::int16_t school_years = 0;
  std::vector<ExportYear> years;
  std::vector<TransferLine> transfers;  // the rollover to the next child

  // Totals.
  float total_cost_at_present = 0;
  float total_future_costs = 0;
  float total_gifts_grants = 0;    // of the school years; the printed total adds
  float pre_school_gifts = 0;      // this once for every year before school
  float total_student_earnings = 0;
  float total_net_growth = 0;
  float negative_balance_total = 0;
  float final_parental_balance = 0;
  float final_student_balance = 0;
  double planned_parental_contributions = 0;

  // The alternatives that offset a shortage.
  float single_sum_deposit = 0;    // 0 or negative, in the current year
  float student_rate_single_sum = 0;
  float parental_rate_annual_deposit = 0;
  float student_rate_annual_deposit = 0;
  int number_of_annual_deposits = 0;  // from the current year on
};

struct PlanExport {
  std::int16_t current_year = 0;
  char fall_spring = 'Y';
  std::vector<ExportChild> children;
};

// Runs the model of one copy on the files (run_model) and collects every
// reported child's years, transfers, totals and alternatives. Throws
// RunError when the model refuses the plan (8 or more children included).
PlanExport run_export(const PlanFiles& files, std::int16_t current_year);

std::string export_json(const PlanExport& data);
// Three tables, separated by an empty line: one row per child and plan
// year; one row per child with its totals and alternatives; one row per
// transfer of the rollover.
std::string export_csv(const PlanExport& data);

}  // namespace zor::tools
