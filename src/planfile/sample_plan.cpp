#include "planfile/plan_document.h"

#include <string>

namespace zor {

// A made-up family dated from today: Nell, who starts four years of college
// next year, and her younger brother Oskar, 13 this year, who starts at 18
// and receives what is left in Nell's accounts. The family's rates are the
// defaults; Oskar's costs grow faster. Their deposits run from this year to
// the last year each has a cost, so the plan reads the same on any date.
PlanDocument sample_document(const CalendarDate& today) {
  PlanDocument plan;
  plan.family.inflation_rate = 5;
  plan.family.student_growth_rate = 5;
  plan.family.fall_spring = 'Y';
  plan.settings.closing_string = "\x12    ";  // cancels condensed print

  PlanDocumentChild nell;
  nell.name = "Nell";
  nell.school_start_year = std::to_string(today.year + 1);
  nell.year_of_school_at_start = 1;
  nell.student_starting_balance = 4000;
  nell.parental_growth_rate = 6;
  nell.cost_groups[0] = {21000, 1500, 2000, 2};
  nell.cost_groups[1] = {23500, 1500, 2500, 2};
  nell.annual_deposits.assign(6, 13000);  // up to the half-year tail of her last school year
  nell.deposits_to_student = 'N';
  nell.rollover_choice = 'N';
  nell.first_withdrawal_account = 'Y';

  PlanDocumentChild oskar;
  oskar.name = "Oskar";
  oskar.birth_date = CalendarDate{today.year - 13, 5, 14};
  oskar.year_of_school_at_start = 1;
  oskar.inflation_rate = 5.5;
  oskar.student_starting_balance = 1500;
  oskar.trust_assets = 10000;
  oskar.trust_yield = 4;
  oskar.cost_groups[0] = {24000, 1000, 1500, 4};
  oskar.annual_deposits.assign(10, 4000);  // the same for him
  oskar.deposits_to_student = 'N';
  oskar.rollover_choice = 'B';
  oskar.first_withdrawal_account = 'N';

  plan.children = {nell, oskar};
  return plan;
}

}  // namespace zor
