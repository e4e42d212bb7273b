#pragma once

// Market paths: for each path (an index 0, 1, 2, ...) a rate schedule drawn
// from the path's own random stream, for every child and plan year.
//
// lognormal mode: each year four standard normals, one per factor (stocks,
// bonds, cash, cost inflation), correlated by the Cholesky factor of the
// correlation matrix. An account's return is lognormal: 1 + r =
// (1 + m) exp(sigma Z - sigma^2 / 2), with Z the account's own standard
// normal (its mix of the asset-class normals, weighted by share times
// volatility and scaled to variance 1) and
//   sigma^2 = ln(1 + s^2 / (1 + m)^2),   mu = ln(1 + m) - sigma^2 / 2,
// so that E[r] = m and SD[r] = s exactly, and r > -100 % always. The mean m
// is the plan's own growth rate of the account (or, by a setting, the mix of
// the capital-market expected returns); the volatility s is the mix's:
// s^2 = sum_jk w_j w_k s_j s_k rho_jk. Cost inflation is lognormal in the
// same way, 1 + i with the plan's rate as mean and the assumed volatility,
// from one family-wide shock per year (every child's cost inflation moves
// together; each keeps its own mean).
//
// historical mode: whole calendar years of the history in blocks (circular
// block bootstrap): each block of `block_years` plan years starts at a
// uniformly drawn row and takes the rows that follow, wrapping from the
// last year to the first. An account's return is its mix of that year's
// stock, bond and bill returns; cost inflation is that year's CPI inflation
// plus a fixed spread, the plan's rate less the history's mean, so that its
// mean is the plan's rate (every row is equally likely under the circular
// bootstrap).

#include <cstdint>
#include <string>
#include <vector>

#include "risk/account_mix.h"
#include "risk/market_data.h"
#include "risk/rate_schedule.h"
#include "risklanes/vector_form.h"

namespace zor::risk {

enum class MarketMode { lognormal, historical };

// Where an account's mean return comes from in lognormal mode.
enum class MeanSource {
  plan,             // the plan's after-tax growth rate of the account
  capital_markets,  // the mix of the capital-market expected returns
};

struct MarketSettings {
  MarketMode mode = MarketMode::lognormal;
  MeanSource mean_source = MeanSource::plan;
  CapitalMarketSet capital_market_set = CapitalMarketSet::outlook;
  std::uint64_t seed = 1;
  int block_years = 5;  // historical mode
};

// What the paths need of one child of the plan.
struct ChildMarketPlan {
  float parental_growth_rate = 0;  // percent, as the model stores it
  float student_growth_rate = 0;   // percent
  float inflation_rate = 0;        // fraction
  int first_school_year = 1;       // plan year; 1 or less: in school
  // The last plan year whose rates the child's simulation uses (0 to 51);
  // later years keep the plan's rates and draw nothing.
  int last_plan_year = kLastPlanYear;
  GlidePath parental_mix = default_glide_path();
  GlidePath student_mix = default_glide_path();
};

struct FamilyMarketPlan {
  int number_of_children = 0;                     // 0 to 7
  std::array<ChildMarketPlan, kChildSlots> child;  // 1 to number_of_children
};

enum class Account { parental, student };

// An account's yearly return law in lognormal mode, in one plan year.
struct ReturnLaw {
  AssetMix mix;
  double mean_percent = 0;        // m
  double volatility_percent = 0;  // s
  double sigma = 0;               // of ln(1 + r)
  double mu = 0;                  // of ln(1 + r)
};

class MarketPaths {
 public:
  // Refuses (std::invalid_argument) a plan or settings outside their ranges.
  MarketPaths(const FamilyMarketPlan& plan, const MarketSettings& settings,
              const MarketData& data = built_in_market_data());

  // The rates of path `path`: children 1 to number_of_children, plan years
  // 0 to 51 (years not drawn hold the plan's rates); the slots of other
  // children are not written.
  void fill(std::uint64_t path, RateSchedule& schedule) const;

  // The plan's own constant rates, as fill gives them with no volatility.
  const RateSchedule& plan_rates() const { return plan_rates_; }

  // The distinct rates of each drawn plan year, as `draw` gives them: year
  // y's k-th at y * kMaxSlots + k (the widest year: 7 children x 3 rates).
  static constexpr int kMaxSlots = 3 * (kChildSlots - 1);
  using SlotValues = std::array<float, kPlanYearSlots * kMaxSlots>;
  // Which of its year's rates each of child c's rates is, per plan year.
  struct ChildSlots {
    std::array<std::uint8_t, kPlanYearSlots> parental{};
    std::array<std::uint8_t, kPlanYearSlots> student{};
    std::array<std::uint8_t, kPlanYearSlots> inflation{};
  };
  // The rates of path `path` without the copy into a whole schedule: the
  // values of plan years 1 to years() that some child uses (others are not
  // written). fill(path, s) gives child c's parental rate of year y as
  // values[y * kMaxSlots + slots(c).parental[y]], and so on.
  void draw(std::uint64_t path, SlotValues& values) const;
  const ChildSlots& slots(int c) const { return child_slots_[static_cast<std::size_t>(c)]; }

  // draw in a form of the processor (draw takes processor_form()), each
  // giving the same bits (lognormal mode; see risklanes/draw_lanes.h): exps
  // in pairs and rates one by one in the baseline form, four at a time in
  // AVX2 lanes (exponents and exps together, then the rates). The tests
  // compare the forms; a form not available is refused (std::logic_error).
  void draw(std::uint64_t path, SlotValues& values, VectorForm form) const;
  // The exps of path `path`'s lognormal factors, one per distinct factor of
  // each drawn year in year order, as `draw` computes them in that form.
  std::vector<double> factor_exps(std::uint64_t path, VectorForm form) const;

  // The law of child c's account in plan year y (lognormal mode).
  ReturnLaw law(int c, int y, Account account) const;
  // The law of child c's 1 + cost inflation (lognormal mode).
  ReturnLaw cost_inflation_law(int c) const;

  // A bound of the magnitude of every rate that any path can draw (in
  // percent for the accounts, as a fraction for cost inflation): the
  // ziggurat's normals lie within 15 of 0 (its tail ends below 14.4).
  double largest_rate() const { return largest_rate_; }

  const MarketSettings& settings() const { return settings_; }
  const FamilyMarketPlan& plan() const { return plan_; }
  // The last plan year that any child draws.
  int years() const { return years_; }

 private:
  // A lognormal factor of one year: x = sum_j a_j n_j - sigma^2 / 2 on the
  // year's independent normals n, and e = exp(x) (mean 1).
  struct Channel {
    std::array<double, kFactors> a{};
    double half_variance = 0;
    bool operator==(const Channel&) const = default;
  };
  // One distinct rate of a plan year, computed once per path and year and
  // given to every child and account that has it.
  //   lognormal account: mean + (100 + mean) (e - 1), in percent
  //   lognormal cost inflation: mean + (1 + mean) (e - 1), a fraction
  //   historical account: the mix of the year's returns, in percent
  //   historical cost inflation: mean + (the year's CPI - its average) / 100
  struct Slot {
    bool inflation = false;
    int channel = 0;      // lognormal
    double mean = 0;      // percent for an account, fraction for inflation
    std::array<double, kAssetClasses> shares{};  // historical account
    bool operator==(const Slot&) const = default;
  };
  void draw_in(std::uint64_t path, SlotValues& values, VectorForm form) const;
  using Normals = std::array<std::array<double, kFactors>, kPlanYearSlots>;
  using Exps = std::array<double, kPlanYearSlots * kMaxSlots>;
  void draw_lognormal(std::uint64_t path, SlotValues& values, VectorForm form) const;
  // Path `path`'s normals of every drawn year, and from them the exp of each
  // flat channel into e.
  void draw_exps(std::uint64_t path, VectorForm form, Normals& normals, Exps& e) const;
  void draw_historical(std::uint64_t path, SlotValues& values) const;
  int add_channel(int y, const Channel& channel);
  int add_slot(int y, const Slot& slot);
  Channel account_channel(const ReturnLaw& law, const AssetMix& mix) const;

  FamilyMarketPlan plan_;
  MarketSettings settings_;
  MarketData data_;
  FactorMatrix cholesky_{};
  RateSchedule plan_rates_;
  int years_ = 0;
  std::vector<std::vector<Channel>> channels_;              // [y]
  std::vector<std::vector<Slot>> slots_;                    // [y]
  // The same, flattened in year order for the per-path loops.
  struct FlatChannel {
    std::array<double, kFactors> a{};
    double half_variance = 0;
    int year = 0;
  };
  struct FlatSlot {
    int value = 0;  // index into SlotValues (y * kMaxSlots + s)
    int exp = 0;    // index of its channel's exp
    double scale = 100;  // one + mean, one = 100 (percent) or 1 (a fraction)
    double mean = 0;
  };
  std::vector<FlatChannel> flat_channels_;
  // The flat channels four by four, lane by lane, for the AVX2 form; the
  // last group filled up with channels of no weight on the last one's year.
  struct ChannelGroup {
    std::array<std::array<double, 4>, kFactors> a{};  // a[j][lane]
    std::array<double, 4> half_variance{};
    std::array<int, 4> year{};
  };
  std::vector<ChannelGroup> channel_groups_;
  // The flat slots four by four, lane by lane, for the AVX2 form (the slots
  // after the last whole group are taken one by one).
  struct SlotGroup {
    std::array<int, 4> value{};
    std::array<int, 4> exp{};
    std::array<double, 4> scale{};
    std::array<double, 4> mean{};
  };
  std::vector<SlotGroup> slot_groups_;
  std::vector<FlatSlot> flat_slots_;
  std::array<ChildSlots, kChildSlots> child_slots_{};       // [c]
  std::vector<ReturnLaw> inflation_laws_;                   // [c]
  std::vector<std::vector<std::array<ReturnLaw, 2>>> laws_;  // [c][y]
  double history_inflation_mean_ = 0;
  double largest_rate_ = 0;
  // largest_rate_ is far inside the single range (see the constructor).
  bool rates_fit_single_ = false;
};

}  // namespace zor::risk
