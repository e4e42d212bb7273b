#pragma once

// The constants of one award year of the federal Student Aid Index and the
// Pell Grant, read from a TOML file of data/ (data/aid-2026-27/award-year.toml
// has each figure with its source). A later award year is a new file.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zor::aid {

using Dollars = std::int64_t;
// A rate in basis points: 620 is 6.2 %.
using BasisPoints = std::int64_t;

// An award-year file that cannot be read: "file: reason".
class AwardYearError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An allowance by family size: the figures from the smallest size on, and
// what each person beyond the last adds.
struct FamilySizeTable {
  int from_size = 0;
  std::vector<Dollars> amounts;
  Dollars each_further = 0;

  Dollars for_size(int family_size) const;
};

// One bracket of the assessment of adjusted available income: above `over`,
// base plus the rate on the amount over it.
struct ScheduleBracket {
  Dollars over = 0;
  Dollars base = 0;
  BasisPoints rate = 0;
};

struct AssessmentSchedule {
  Dollars lowest_edge = 0;      // below it, the contribution of the edge itself
  BasisPoints first_rate = 0;   // from the edge to the first bracket, of the whole amount
  std::vector<ScheduleBracket> brackets;  // in rising order

  Dollars contribution(Dollars adjusted_available_income) const;
};

struct AwardYear {
  std::string name;  // "2026-27"
  int tax_year = 0;

  Dollars lowest_sai = 0;
  Dollars highest_sai = 0;

  BasisPoints social_security_rate = 0;
  Dollars social_security_wage_base = 0;
  Dollars social_security_wage_base_joint = 0;
  BasisPoints medicare_rate = 0;
  BasisPoints additional_medicare_rate = 0;
  Dollars additional_medicare_threshold = 0;
  Dollars additional_medicare_threshold_joint = 0;
  Dollars additional_medicare_threshold_separate = 0;

  BasisPoints employment_expense_rate = 0;
  Dollars employment_expense_cap = 0;

  BasisPoints business_farm_rate = 0;
  Dollars asset_protection_allowance = 0;
  BasisPoints parent_asset_rate = 0;
  BasisPoints dependent_student_asset_rate = 0;
  BasisPoints independent_without_dependents_asset_rate = 0;
  BasisPoints independent_with_dependents_asset_rate = 0;

  FamilySizeTable parent_ipa;
  Dollars dependent_student_ipa = 0;
  BasisPoints dependent_student_income_rate = 0;

  Dollars without_dependents_ipa_unmarried = 0;
  Dollars without_dependents_ipa_married = 0;
  BasisPoints without_dependents_income_rate = 0;

  FamilySizeTable with_dependents_ipa_unmarried;
  FamilySizeTable with_dependents_ipa_married;

  AssessmentSchedule schedule;

  Dollars pell_maximum = 0;
  Dollars pell_minimum = 0;
  int pell_sai_cutoff_multiple = 0;
  Dollars poverty_first = 0, poverty_each_further = 0;
  Dollars poverty_first_alaska = 0, poverty_each_further_alaska = 0;
  Dollars poverty_first_hawaii = 0, poverty_each_further_hawaii = 0;
  int max_pell_single_parent_pct = 0;
  int max_pell_other_pct = 0;
  int min_pell_dependent_single_parent_pct = 0;
  int min_pell_dependent_other_pct = 0;
  int min_pell_independent_single_parent_pct = 0;
  int min_pell_independent_parent_pct = 0;
  int min_pell_independent_not_parent_pct = 0;
};

// Reads an award-year file; throws AwardYearError naming the missing or
// wrong key.
AwardYear read_award_year(std::string_view toml_text, const std::string& file_name);

// The 2026-27 award year as built into the program.
const AwardYear& award_year_2026_27();

// amount times rate, rounded to whole dollars, halves away from zero: the
// processor's rounding of every product.
Dollars percent_of(Dollars amount, BasisPoints rate);

}  // namespace zor::aid
