/*
 * Builds the same two-child plan on every call and returns it by value, so a test may alter its
 * copy freely. Fields not set here keep the defaults of the plan's types.
 */
#include "support/small_family.h"

namespace zortest {

zor::Plan small_family() {
  zor::Plan plan;
  // The length counts the escape byte and the four characters after it. The hex escape stops at
  // "@", which is no hex digit.
  plan.settings.closing_string = std::string("\x1b@END", 5);
  plan.settings.page_numbering = 'Y';

  zor::PlanChild ivo;
  ivo.name = "Ivo";
  ivo.school_start_year = "2025";
  ivo.year_of_school_at_start = 2;
  ivo.student_starting_balance = 3000;
  ivo.student_growth_rate = 5;
  ivo.cost_groups[0] = {18000, 1000, 2500, 3};
  // The count comes first: three deposits of 5000 here, eight of 3500 for Lotte.
  ivo.annual_deposits.assign(3, 5000);
  ivo.deposits_to_student = 'N';
  ivo.rollover_choice = 'N';
  ivo.parental_growth_rate = 6;
  ivo.first_withdrawal_account = 'Y';
  ivo.inflation_rate = 4.5;

  zor::PlanChild lotte;
  lotte.name = "Lotte";
  lotte.school_start_year = "2030";
  lotte.year_of_school_at_start = 1;
  lotte.student_starting_balance = 800;
  lotte.student_growth_rate = 5;
  lotte.trust_assets = 6000;
  lotte.trust_yield = 3.5;
  lotte.cost_groups[0] = {21000, 1200, 1800, 4};
  lotte.annual_deposits.assign(8, 3500);
  lotte.deposits_to_student = 'N';
  lotte.rollover_choice = 'B';
  lotte.parental_growth_rate = 0;
  lotte.first_withdrawal_account = 'N';
  lotte.inflation_rate = 5;

  plan.children = {ivo, lotte};
  return plan;
}

}  // namespace zortest
