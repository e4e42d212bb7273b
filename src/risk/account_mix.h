#pragma once

// What an account holds: shares of stocks, bonds and cash, and the glide
// path along which a child's accounts move from a starting to a final mix as
// school nears, as age-based education savings portfolios do.

#include <array>
#include <string>

#include "risk/market_data.h"

namespace zor::risk {

// Shares of stocks, bonds and cash; each 0 to 1, together 1 (within 1e-9).
struct AssetMix {
  double stocks = 0;
  double bonds = 0;
  double cash = 0;

  std::array<double, kAssetClasses> shares() const { return {stocks, bonds, cash}; }
  bool operator==(const AssetMix&) const = default;
};

// The glide path: the mix is `start` until `glide_years` before the child's
// first school year, then moves in a straight line to `final`, which it
// reaches in the first school year and keeps from then on. In plan year y,
// with t = first school year - y years to go:
//   t >= glide_years:      start
//   0 < t < glide_years:   final + (start - final) * t / glide_years
//   t <= 0:                final
// A fixed mix is a glide path whose start and final mixes are the same
// (or glide_years 0 with start == final); with glide_years 0 the mix steps
// from start to final in the first school year.
struct GlidePath {
  AssetMix start;
  AssetMix final;
  int glide_years = 0;

  bool operator==(const GlidePath&) const = default;

  static GlidePath fixed(const AssetMix& mix) { return GlidePath{mix, mix, 0}; }
};

// The default glide path of a child's accounts: 80 % stocks and 20 % bonds
// until 15 years before school, then linearly to 20 % stocks, 60 % bonds and
// 20 % cash in the first school year. (An assumption of the typical shape of
// age-based portfolios, not a particular fund's.)
GlidePath default_glide_path();

// The mix in plan year `plan_year` of a child whose first school year is
// `first_school_year` (a plan year; 1 or less for a child in school).
AssetMix mix_in_year(const GlidePath& path, int plan_year, int first_school_year);

// Refuses (std::invalid_argument, naming `what`) a share outside 0 to 1,
// shares that do not add up to 1, or negative glide years.
void check_glide_path(const GlidePath& path, const std::string& what);

}  // namespace zor::risk
