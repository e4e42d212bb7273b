#pragma once

// The rates of one market path, per child and plan year, in the form in
// which the model stores its constant rates: the growth rates of the
// parental and the student account in percent, cost inflation as a fraction,
// each a single. The model's simulation takes this in place of its constant
// rates; the plan's own constant rates are one such schedule.

#include <array>

#include "model/child_plan_tables.h"

namespace zor::risk {

// The model's child slots (1 to 7; 0 holds no child) and plan years (1 to
// 51; 0 holds the plan's rate), as its child plan tables have them.
using zor::kChildSlots;
using zor::kLastPlanYear;
using zor::kPlanYearSlots;

using YearRates = std::array<float, kPlanYearSlots>;

struct ChildRates {
  YearRates parental_growth_rate{};  // percent
  YearRates student_growth_rate{};   // percent
  YearRates inflation_rate{};        // fraction

  bool operator==(const ChildRates&) const = default;
};

struct RateSchedule {
  std::array<ChildRates, kChildSlots> child{};

  bool operator==(const RateSchedule&) const = default;
};

}  // namespace zor::risk
