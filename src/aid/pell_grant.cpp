/*
 * Picks one basis for the award by testing the cases in a fixed order, the first match deciding,
 * and then cuts the award to the cost of attendance.
 */
#include "aid/pell_grant.h"

#include <algorithm>

namespace zor::aid {

PellGrant pell_grant(const SaiResult& sai, Dollars cost_of_attendance, const AwardYear& y, Dollars other_grants) {
  PellGrant out;
  // Past this point the cost is above 0, so the cut at the end cannot make an award negative.
  if (cost_of_attendance <= 0 || other_grants >= cost_of_attendance) {
    out.basis = PellBasis::none_other_grants;
    return out;
  }
  if (sai.max_pell != MaxPell::none) {
    out.basis = PellBasis::maximum_indicator;
    out.award = y.pell_maximum;
  } else if (sai.sai >= y.pell_maximum * y.pell_sai_cutoff_multiple) {
    // Tested before the minimum indicator, which therefore cannot help an SAI this high.
    out.basis = PellBasis::none_sai_cutoff;
  } else {
    // With a maximum of 7,000 and a minimum of 700, an SAI of -1,500 gives 7,000, 6,000 gives
    // 1,000, and 6,500 leaves 500, so only the indicator gives an award.
    const Dollars from_sai = y.pell_maximum - std::max<Dollars>(0, sai.sai);
    if (from_sai >= y.pell_minimum) {
      out.basis = PellBasis::sai;
      out.award = from_sai;
    } else if (sai.min_pell != 0) {
      out.basis = PellBasis::minimum_indicator;
      out.award = y.pell_minimum;
    } else {
      out.basis = PellBasis::none_sai_too_high;
    }
  }
  if (out.award > cost_of_attendance) {
    out.award = cost_of_attendance;
    out.limited_by_cost = true;
  }
  return out;
}

std::string_view pell_basis_text(PellBasis basis) {
  switch (basis) {
    case PellBasis::maximum_indicator: return "maximum award (maximum Pell indicator)";
    case PellBasis::sai: return "maximum award less the SAI";
    case PellBasis::minimum_indicator: return "minimum award (minimum Pell indicator)";
    case PellBasis::none_sai_too_high: return "none: the SAI leaves less than the minimum award";
    case PellBasis::none_sai_cutoff: return "none: the SAI is at or above twice the maximum award";
    case PellBasis::none_other_grants: return "none: other grants meet the cost of attendance";
  }
  return "";
}

}  // namespace zor::aid
