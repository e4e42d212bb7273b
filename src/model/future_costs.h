#pragma once

// The future cost of a plan year: a school year's present cost priced in the
// plan year it is paid, by an inflation index. The index gives what one unit
// of present cost costs k plan years on: (1 + i)^k at the child's constant
// cost inflation i in the report, the product of k yearly factors on a market
// path whose cost inflation changes from year to year. The formulas are
// written once, here, for both.
//
// Under the Fall/Spring adjustment a school year is paid half in the plan
// year it starts and half in the next, both at the price of the year it
// starts (the index of y - 1 for school year y); without it the whole year
// falls into plan year y at the index of y. A child already in school pays
// its whole present cost in plan year 1, unpriced.

#include <cmath>

#include "model/child_plan_tables.h"

namespace zor {

// The report's index: the power of the child's constant yearly factor
// 1 + i. (Plan year 0's cost at present is 0, so the power of -1 that the
// first school year's Fall/Spring formula meets only ever multiplies 0.)
struct ConstantInflationIndex {
  double growth = 1;  // 1 + i

  double operator()(int k) const { return std::pow(growth, k); }
};

// The two formulas of a school year y that is not a whole first year, in
// the numbers they are evaluated in: `present(k)` is plan year k's cost at
// present as a double, `index(k)` the index of k (or each the vector of
// several consecutive years', to price them at once).
template <class Present, class Index>
auto whole_school_year_cost(const Present& present, int y, const Index& index) {
  return present(y) * index(y);
}
template <class Present, class Index>
auto split_school_year_cost(const Present& present, int y, const Index& index) {
  return present(y - 1) * index(y - 2) / 2 + present(y) * index(y - 1) / 2;
}

// The future cost of school year y of a child whose cost at present per plan
// year is `present`: `whole_first_year` when y is plan year 1 of a child
// already in school; `split` under the Fall/Spring adjustment.
template <class Index>
double school_year_cost(const YearTable& present, int y, bool whole_first_year, bool split, const Index& index) {
  if (whole_first_year) return present[1];
  const auto at = [&present](int k) { return static_cast<double>(present[static_cast<std::size_t>(k)]); };
  if (!split) return whole_school_year_cost(at, y, index);
  return split_school_year_cost(at, y, index);
}

// The half-year tail in plan year y, the year after the last school year:
// the second half of the last school year (Fall/Spring adjustment only).
template <class Index>
double half_year_tail_cost(const YearTable& present, int y, const Index& index) {
  return static_cast<double>(present[y - 1]) * index(y - 2) / 2;
}

// The plan years whose future costs the projection prices for a child: the
// school years, one after another from the first school year the
// projection set (before the report-pass adjustments), and the half-year
// tail after them under the Fall/Spring adjustment (tail 0 otherwise).
struct PricedYears {
  int first_school_year = 1;
  int last_school_year = 0;   // first - 1 for a child without school years
  int tail = 0;
  bool whole_first_year = false;  // plan year 1 of a child already in school
};

}  // namespace zor
