#pragma once

// One child's funding account years of K market paths side by side: the
// model's years (run_funding_years) in vectors of the K paths' amounts
// (lane_numbers.h), each year's inputs gathered from the K paths' tables,
// in the form of the processor chosen (vector_form.h). What a run of the
// years leaves is each lane's balances, its negative balance total, whether
// a year was short and whether its balances stayed in the range of the
// unchecked stores; the hooks (RecordingLanes, LowestLanes) add what their
// callers need.
//
// Include it only where every function taking or returning the lanes'
// vectors is inlined (see lane_numbers.h).

#include <cstdint>
#include <limits>

#include "model/child_plan_tables.h"
#include "model/simulation.h"
#include "risklanes/lane_numbers.h"
#include "risklanes/unchecked_limit.h"
#include "risklanes/vector_form.h"

namespace zor::risk {

// The most rates a path draws for one plan year (seven children, three
// rates each): a path's rates of plan year y start at y * kRatesPerYear of
// its values.
inline constexpr int kRatesPerYear = 3 * (zor::kChildSlots - 1);

// What the lanes' years of one child read and leave, lane by lane. A
// lane's rates of plan year y are values[k][y * kRatesPerYear + s], s the
// child's slot of the year (parental_slot[y], student_slot[y]).
template <int K>
struct LaneYears {
  std::int16_t last = 0;
  bool student_first = false;
  const std::uint8_t* parental_slot = nullptr;  // per plan year
  const std::uint8_t* student_slot = nullptr;
  const float* values[K];
  const YearTable* annual[K];
  const YearTable* student_deposits[K];
  const YearTable* cost[K];
  YearTable* fund_ending_balance[K];  // written by RecordingLanes
  float parental[K];  // the balances: at the start, then after the last year
  float student[K];
  float negative[K];  // the negative balance totals
  float lowest[K];    // the lowest fund ending balances (LowestLanes)
  bool short_year[K];
  bool in_range[K];
};

// What every run of the lanes' years watches: whether any year of a lane
// is short, and its balances against kUncheckedLimit.
template <int K>
struct WatchedLanes {
  using Single = typename LaneStores<K>::Single;
  using Mask = typename LaneStores<K>::Mask;
  YearTable* fund_ending_balance[K];
  Mask short_year{};  // some year of the lane was short
  Mask in_range{};    // all bits set while the lane is in range (set at the start)
  void year_starts(std::int16_t) {}
  void year_short(std::int16_t, const Single& fund_ending_balance) {
    short_year = short_year | (fund_ending_balance < Single{});
  }
  void year_computed(std::int16_t, const FundingAccountsOf<Single>&, const YearInputsOf<Single>&,
                     const AccountYearOf<Single>&) {}
  void year_ends(std::int16_t, const FundingAccountsOf<Single>& after, StoreSite&) {
    // The withdrawal leaves both balances at 0 or above (a NaN compares
    // false and is out of range as well), so no magnitude is needed; the
    // limit is a single, so the singles' comparison is the doubles'.
    const Single limit = LaneStores<K>::every(static_cast<float>(kUncheckedLimit));
    in_range = in_range & (after.parental < limit) & (after.student < limit);
  }
};

// The lanes' years as their figures need them: each lane's fund ending
// balances, besides what every run watches.
template <int K>
struct RecordingLanes : WatchedLanes<K> {
  using Single = typename LaneStores<K>::Single;
  void year_grown(std::int16_t y, const YearInputsOf<Single>&, const AccountYearOf<Single>& a, StoreSite&) {
    for (int k = 0; k < K; ++k) (*this->fund_ending_balance[k])[static_cast<std::size_t>(y)] = a.fund_ending_balance[k];
  }
};

// The same for the deposit search: each lane's lowest fund ending balance
// of the years that pay a cost, as a path alone finds it (the lanes' fund
// ending balances are not written).
template <int K>
struct LowestLanes : WatchedLanes<K> {
  using Single = typename LaneStores<K>::Single;
  Single lowest = LaneStores<K>::every(std::numeric_limits<float>::infinity());
  void year_grown(std::int16_t, const YearInputsOf<Single>& in, const AccountYearOf<Single>& a, StoreSite&) {
    // In each lane: the balance where it is below and the year has a cost.
    lowest = LaneStores<K>::where((a.fund_ending_balance < lowest) & (in.cost > Single{}), a.fund_ending_balance, lowest);
  }
  void leave(float* to, int first) const {
    for (int k = 0; k < K; ++k) to[first + k] = lowest[k];
  }
};

// Lanes `first` to first + L - 1 of the lanes' years: the model's years in
// vectors of L lanes, each year's inputs gathered from the L paths.
template <int L, template <int> class Hooks, int K>
[[gnu::always_inline]] inline void run_lane_years(LaneYears<K>& years, int first) {
  using Stores = LaneStores<L>;
  using Single = typename Stores::Single;
  const float* const* values = years.values + first;
  const YearTable* const* annual = years.annual + first;
  const YearTable* const* student_deposits = years.student_deposits + first;
  const YearTable* const* cost = years.cost + first;
  const auto inputs_of = [&](std::int16_t y) {
    const auto j = static_cast<std::size_t>(y);
    const std::size_t parental = j * kRatesPerYear + years.parental_slot[j];
    const std::size_t student = j * kRatesPerYear + years.student_slot[j];
    return YearInputsOf<Single>{Stores::gather([&](int k) { return values[k][parental]; }),
                                Stores::gather([&](int k) { return values[k][student]; }),
                                Stores::gather([&](int k) { return (*annual[k])[j]; }),
                                Stores::gather([&](int k) { return (*student_deposits[k])[j]; }),
                                Stores::gather([&](int k) { return (*cost[k])[j]; })};
  };
  // The balances and the hooks' masks in locals, kept in registers.
  FundingAccountsOf<Single> accounts{Stores::gather([&](int k) { return years.parental[first + k]; }),
                                     Stores::gather([&](int k) { return years.student[first + k]; })};
  Single negative = Stores::gather([&](int k) { return years.negative[first + k]; });
  Hooks<L> hooks{};
  for (int k = 0; k < L; ++k) hooks.fund_ending_balance[k] = years.fund_ending_balance[first + k];
  hooks.in_range = ~typename Stores::Mask{};
  StoreSite site;
  run_funding_years<Stores>(accounts, years.last, years.student_first, negative, inputs_of, hooks, site);
  for (int k = 0; k < L; ++k) {
    years.parental[first + k] = accounts.parental[k];
    years.student[first + k] = accounts.student[k];
    years.negative[first + k] = negative[k];
    years.short_year[first + k] = hooks.short_year[k] != 0;
    years.in_range[first + k] = hooks.in_range[k] != 0;
  }
  if constexpr (requires { hooks.leave(years.lowest, first); }) hooks.leave(years.lowest, first);
}

// The lanes' years in each form. The baseline runs four lanes at a time:
// vectors of four singles are its widest (a wider vector would live in
// memory). AVX2 runs all lanes at once (eight singles, four doubles to a
// register).
template <template <int> class Hooks, int K>
struct LaneYearsRun {
  LaneYears<K>& years;
  template <VectorForm form>
  void operator()() const {
    if constexpr (form == VectorForm::avx2) {
      run_lane_years<K, Hooks>(years, 0);
    } else {
      for (int first = 0; first < K; first += 4) run_lane_years<4, Hooks>(years, first);
    }
  }
};

// The lanes' years of one child in `form`.
template <template <int> class Hooks, int K>
void lane_years(LaneYears<K>& years, VectorForm form) {
  LaneYearsRun<Hooks, K> run{years};
  run_in_form(form, run);
}

}  // namespace zor::risk
