// The Pell Grant of a full-time year, worked from the 2026-27 figures:
// maximum 7,395, minimum 740, no award at an SAI of 14,790 (twice the
// maximum) or more, never above the cost of attendance.

#include <gtest/gtest.h>

#include "aid/pell_grant.h"

namespace zor::aid {
namespace {

SaiResult sai_of(Dollars sai, MaxPell max_pell = MaxPell::none, int min_pell = 0) {
  SaiResult r;
  r.sai = sai;
  r.max_pell = max_pell;
  r.min_pell = min_pell;
  return r;
}

TEST(PellGrant, FromTheSaiAndTheIndicators) {
  struct Case {
    SaiResult sai;
    Dollars cost;
    Dollars other_grants;
    Dollars award;
    PellBasis basis;
  };
  const Case cases[] = {
      {sai_of(1000), 30000, 0, 6395, PellBasis::sai},
      {sai_of(-1500), 30000, 0, 7395, PellBasis::sai},  // a negative SAI gives the maximum
      {sai_of(6655), 30000, 0, 740, PellBasis::sai},     // exactly the minimum left
      {sai_of(6656), 30000, 0, 0, PellBasis::none_sai_too_high},
      {sai_of(10725, MaxPell::none, 1), 30000, 0, 740, PellBasis::minimum_indicator},
      {sai_of(14789, MaxPell::none, 4), 30000, 0, 740, PellBasis::minimum_indicator},
      {sai_of(14790, MaxPell::none, 4), 30000, 0, 0, PellBasis::none_sai_cutoff},
      {sai_of(0, MaxPell::low_income), 30000, 0, 7395, PellBasis::maximum_indicator},
      {sai_of(0), 5000, 0, 5000, PellBasis::sai},  // cut to the cost
      {sai_of(0), 20000, 20000, 0, PellBasis::none_other_grants},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sai.sai);
    const PellGrant pell = pell_grant(c.sai, c.cost, award_year_2026_27(), c.other_grants);
    EXPECT_EQ(pell.award, c.award);
    EXPECT_EQ(pell.basis, c.basis);
  }
}

}  // namespace
}  // namespace zor::aid
