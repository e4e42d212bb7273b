/*
 * Places an asset mix on a glide path and checks the paths' figures. mix_in_year interpolates by
 * the years left to school and itself checks nothing, so a path should pass check_glide_path
 * first.
 */
#include "risk/account_mix.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace zor::risk {

namespace {

// Both tests are written negated so that a NaN, for which each comparison is false, is refused
// too.
void check_mix(const AssetMix& mix, const std::string& what) {
  for (const double share : mix.shares()) {
    if (!(share >= 0 && share <= 1)) throw std::invalid_argument(what + ": a share must lie in 0 to 1");
  }
  if (!(std::fabs(mix.stocks + mix.bonds + mix.cash - 1) <= 1e-9)) {
    throw std::invalid_argument(what + ": the shares of stocks, bonds and cash must add up to 1");
  }
}

}  // namespace

GlidePath default_glide_path() {
  return GlidePath{AssetMix{0.8, 0.2, 0.0}, AssetMix{0.2, 0.6, 0.2}, 15};
}

AssetMix mix_in_year(const GlidePath& path, int plan_year, int first_school_year) {
  const int to_go = first_school_year - plan_year;
  // With glide_years 0 the first test also holds at to_go 0; the second leaves that year to
  // `final`.
  if (to_go >= path.glide_years && to_go > 0) return path.start;
  if (to_go <= 0) return path.final;
  // With 15 glide years and 6 to go, along is 0.4: stocks of 0.8 falling to 0.2 stand at 0.2 + 0.6
  // * 0.4 = 0.44.
  const double along = static_cast<double>(to_go) / path.glide_years;  // 0 < along < 1
  auto between = [along](double final_share, double start_share) {
    return final_share + (start_share - final_share) * along;
  };
  return AssetMix{between(path.final.stocks, path.start.stocks), between(path.final.bonds, path.start.bonds),
                  between(path.final.cash, path.start.cash)};
}

void check_glide_path(const GlidePath& path, const std::string& what) {
  check_mix(path.start, what + " (starting mix)");
  check_mix(path.final, what + " (final mix)");
  if (path.glide_years < 0) throw std::invalid_argument(what + ": the glide years must not be negative");
}

}  // namespace zor::risk
