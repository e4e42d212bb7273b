#include "planfile/plan_document.h"

namespace zor {

// A made-up family: Nell, who starts four years of college in 2027, and her
// younger brother Oskar, born in 2013, who starts at 18 and receives what is
// left in Nell's accounts. The family's rates are the defaults; Oskar's
// costs grow faster.
PlanDocument sample_document() {
  PlanDocument plan;
  plan.family.inflation_rate = 5;
  plan.family.student_growth_rate = 5;
  plan.family.fall_spring = 'Y';
  plan.settings.closing_string = "\x12    ";  // cancels condensed print

  PlanDocumentChild nell;
  nell.name = "Nell";
  nell.school_start_year = "2027";
  nell.year_of_school_at_start = 1;
  nell.student_starting_balance = 4000;
  nell.parental_growth_rate = 6;
  nell.cost_groups[0] = {21000, 1500, 2000, 2};
  nell.cost_groups[1] = {23500, 1500, 2500, 2};
  nell.annual_deposits.assign(7, 13000);
  nell.deposits_to_student = 'N';
  nell.rollover_choice = 'N';
  nell.first_withdrawal_account = 'Y';

  PlanDocumentChild oskar;
  oskar.name = "Oskar";
  oskar.birth_date = CalendarDate{2013, 5, 14};
  oskar.year_of_school_at_start = 1;
  oskar.inflation_rate = 5.5;
  oskar.student_starting_balance = 1500;
  oskar.trust_assets = 10000;
  oskar.trust_yield = 4;
  oskar.cost_groups[0] = {24000, 1000, 1500, 4};
  oskar.annual_deposits.assign(11, 4000);  // up to his last school year
  oskar.deposits_to_student = 'N';
  oskar.rollover_choice = 'B';
  oskar.first_withdrawal_account = 'N';

  plan.children = {nell, oskar};
  return plan;
}

}  // namespace zor
