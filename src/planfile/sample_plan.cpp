#include "planfile/plan_toml.h"

namespace zor {

// A made-up family: Nell, who starts four years of college in 2027, and her
// younger brother Oskar, who starts in 2031 and receives what is left in
// Nell's accounts.
Plan sample_plan() {
  Plan plan;
  plan.settings.closing_string = "\x12    ";  // cancels condensed print

  PlanChild nell;
  nell.name = "Nell";
  nell.school_start_year = "2027";
  nell.year_of_school_at_start = 1;
  nell.student_starting_balance = 4000;
  nell.student_growth_rate = 5;
  nell.cost_groups[0] = {21000, 1500, 2000, 2};
  nell.cost_groups[1] = {23500, 1500, 2500, 2};
  nell.annual_deposits.assign(7, 13000);
  nell.deposits_to_student = 'N';
  nell.rollover_choice = 'N';
  nell.parental_growth_rate = 6;
  nell.first_withdrawal_account = 'Y';
  nell.inflation_rate = 5;

  PlanChild oskar;
  oskar.name = "Oskar";
  oskar.school_start_year = "2031";
  oskar.year_of_school_at_start = 1;
  oskar.student_starting_balance = 1500;
  oskar.student_growth_rate = 5;
  oskar.trust_assets = 10000;
  oskar.trust_yield = 4;
  oskar.cost_groups[0] = {24000, 1000, 1500, 4};
  oskar.annual_deposits.assign(12, 4000);
  oskar.deposits_to_student = 'N';
  oskar.rollover_choice = 'B';
  oskar.parental_growth_rate = 0;
  oskar.first_withdrawal_account = 'N';
  oskar.inflation_rate = 5.5;

  plan.children = {nell, oskar};
  return plan;
}

}  // namespace zor
