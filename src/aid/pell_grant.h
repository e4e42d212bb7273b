#pragma once

// The Pell Grant a full-time student receives for the award year at a
// given cost of attendance, from the SAI and the Pell indicators.

#include <string_view>

#include "aid/award_year.h"
#include "aid/student_aid_index.h"

namespace zor::aid {

enum class PellBasis {
  maximum_indicator,  // a maximum Pell indicator: the maximum award
  sai,                // the maximum award less the SAI (the maximum for an SAI below 0)
  minimum_indicator,  // a minimum Pell indicator where the SAI leaves less: the minimum award
  none_sai_too_high,  // the SAI leaves less than the minimum and no minimum indicator
  none_sai_cutoff,    // the SAI is at or above the year's multiple of the maximum award
  none_other_grants,  // other grants meet the whole cost of attendance
};

struct PellGrant {
  Dollars award = 0;
  PellBasis basis = PellBasis::sai;
  bool limited_by_cost = false;  // the award was cut to the cost of attendance
};

// other_grants: the student's grants from outside the federal government
// for the year; at or above the cost of attendance they bar the Pell Grant.
PellGrant pell_grant(const SaiResult& sai, Dollars cost_of_attendance, const AwardYear& year, Dollars other_grants = 0);

std::string_view pell_basis_text(PellBasis basis);

}  // namespace zor::aid
