#pragma once

// What the Student Aid Index is worked from: the application's figures for
// the student, the student's spouse and the parents, as the formulas name
// them. Filled from a processor record (isir_application.h) or, later, from
// a plan's projected finances.

#include <string>

#include "aid/award_year.h"

namespace zor::aid {

// The three formulas: A for a dependent student, B for an independent
// student without dependents other than a spouse, C for an independent
// student with dependents other than a spouse.
enum class Formula : char {
  dependent = 'A',
  independent_without_dependents = 'B',
  independent_with_dependents = 'C',
};

enum class FilingStatus {
  unknown,
  single,
  married_joint,
  married_separate,
  head_of_household,
  surviving_spouse,
};

// One contributor's tax-year figures (a parent, the student, the spouse).
struct TaxFiler {
  bool present = false;       // the person is part of the application
  bool filed_return = false;  // filed a U.S. or a foreign tax return
  FilingStatus filing_status = FilingStatus::unknown;
  bool received_eitc = false;
  Dollars adjusted_gross_income = 0;
  Dollars earnings = 0;  // income earned from work
  Dollars income_tax = 0;
  Dollars ira_deductible_payments = 0;
  Dollars tax_exempt_interest = 0;
  Dollars ira_distributions_untaxed = 0;
  Dollars ira_rollover = 0;
  Dollars pensions_untaxed = 0;
  Dollars pension_rollover = 0;
  Dollars foreign_income_exclusion = 0;  // as reported (the return shows it negative)
  Dollars education_credits = 0;
};

// A household's assets as the form asks for them; not reported where the
// form did not ask (the formula then counts none).
struct Assets {
  bool reported = false;
  Dollars cash_savings_checking = 0;
  Dollars investments_net_worth = 0;  // below 0 counts as 0
  Dollars child_support_received = 0;
  Dollars business_farm_net_worth = 0;  // below 0 counts as 0
};

struct SaiInputs {
  Formula formula = Formula::dependent;
  // The family size of the formula's household: the parents' for formula A,
  // the student's for B and C.
  int family_size = 1;
  bool student_married = false;
  // The parent (formula A) or the student (formula C) is a single parent:
  // unmarried and filed as head of household or surviving spouse, or
  // received the earned income credit (the Pell Grant tests).
  bool single_parent = false;
  std::string state_of_residence;  // of the formula's household, two letters
  TaxFiler student;
  TaxFiler spouse;
  TaxFiler parent;
  TaxFiler other_parent;
  Dollars student_grant_aid = 0;  // taxable college grant and scholarship aid
  Assets student_assets;
  Assets parent_assets;
};

}  // namespace zor::aid
