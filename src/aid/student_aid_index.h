#pragma once

// The federal Student Aid Index of one application: its formula (A, B or C)
// step by step, each figure named by the processor record's path for it
// (so that a computed result reads against a record), the maximum Pell
// shortcuts of the year, and the maximum and minimum Pell indicators.

#include <string_view>
#include <vector>

#include "aid/award_year.h"
#include "aid/sai_inputs.h"

namespace zor::aid {

struct SaiFigure {
  std::string_view path;  // the processor record's path, e.g. "/FTIM_processing/Parent_Contribution"
  Dollars value = 0;
};

// Why the maximum Pell Grant applies, with the record's indicator values.
enum class MaxPell : int {
  none = 0,
  non_filer = 1,                 // no contributor filed a return: SAI set to the lowest
  single_parent_low_income = 2,  // AGI above 0, at most the single parent's share of poverty
  low_income = 3,                // AGI above 0, at most the others' share of poverty
};

struct SaiResult {
  Formula formula = Formula::dependent;
  // The formula was the SAI's source; false when a maximum Pell shortcut set
  // the SAI instead (the non-filer's lowest SAI, or 0 in place of a higher
  // formula figure).
  bool formula_used = true;
  Dollars formula_sai = 0;  // the formula's own figure, floor applied
  Dollars sai = 0;
  MaxPell max_pell = MaxPell::none;
  int min_pell = 0;  // 0 none, else the indicator 1 to 5
  std::vector<SaiFigure> figures;  // every intermediate figure, in formula order

  // The figure at that path, or nullptr.
  const SaiFigure* figure(std::string_view path) const;
};

SaiResult student_aid_index(const SaiInputs& inputs, const AwardYear& year);

// The Pell tests' income: the adjusted gross income of the formula's
// contributors plus their foreign income exclusion.
Dollars pell_income(const SaiInputs& inputs);

// The poverty guideline of the tax year for a family of that size in that
// state (Alaska and Hawaii have their own).
Dollars poverty_guideline(const AwardYear& year, int family_size, std::string_view state);

}  // namespace zor::aid
