#pragma once

// How likely a family's plan is to pay for school when returns and cost
// inflation are uncertain: the plan run over many market paths with the
// model's own rules (path_run.h), and what that tells, per child and for
// the family:
//  - the chance that every school year is paid in full (no year of the
//    child's funding account table with a shortage);
//  - the shortfall, the sum of the yearly shortages, at the 5th, 25th,
//    50th, 75th and 95th percentile;
//  - the fund ending balance by year at the same percentiles (a fan chart);
//  - the level yearly deposit, on top of the plan's, that reaches a chosen
//    chance of success.
//
// The same seed gives the same figures, bit for bit, with any number of
// workers and on any machine (see market_paths.h, path_driver.h): each
// path's rates come from its own stream, and every statistic is either a
// whole-number count (merged in any order alike) or kept per path index.
//
// Percentiles are nearest-rank: the value of rank max(1, ceil(q n / 100))
// among the n paths in increasing order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planning/deposit_solver.h"
#include "risk/account_mix.h"
#include "risk/market_paths.h"

namespace zor::risk {

// The version of the JSON form (risk_json); a change of its keys or their
// meaning raises it.
inline constexpr int kRiskSchemaVersion = 1;

// The percentiles every figure is given at.
inline constexpr std::array<double, 5> kPercentiles = {5, 25, 50, 75, 95};
using Percentiles = std::array<double, kPercentiles.size()>;

// Up to this many paths the shortfalls and the deposits that each path
// needs are kept per path and their percentiles are exact; beyond it they
// go into percentile sketches (QuantileSketch, 7 bits: within 0.39 %), so
// that memory stays bounded whatever the number of paths.
inline constexpr std::uint64_t kExactPercentilePaths = 262144;
inline constexpr int kFigureSketchBits = 7;
// The fan charts' balances go into sketches of 9 bits: within 1 / 1025
// (under 0.1 %) of the exact percentile, and each figure kept within the
// least and the largest balance of its year, so that a balance the same on
// every path is given exactly (see fan_percentiles in risk_report.cpp).
inline constexpr int kFanSketchBits = 9;

// The most memory the paths' drawn rates may take when they are kept for
// the passes of the children that receive a rollover (else those passes
// draw them again: the same rates either way).
inline constexpr std::size_t kKeptRatesBytes = std::size_t{32} << 20;

// The calendar years of a level deposit, first and last included: the
// deposit solver's, whose default window (planning::default_window) a
// child's deposit takes unless the settings give the years.
using planning::DepositWindow;

struct RiskSettings {
  std::uint64_t paths = 10000;
  // The mode, the mean source, the capital-market set, the seed and the
  // block length of the rates.
  MarketSettings market;
  // The volatility of cost inflation, percent; nothing: the data file's.
  std::optional<double> cost_inflation_volatility_percent;
  // Each child's glide paths (index 1 to 7): the mix of the parental and of
  // the student account by plan year.
  std::array<GlidePath, kChildSlots> parental_mix;
  std::array<GlidePath, kChildSlots> student_mix;
  // The chance of success the level deposit is to reach, above 0 and below 1.
  double target = 0.9;
  bool solve_deposits = true;
  // The deposit window (calendar years) for every child; each left out
  // takes the child's default_deposit_window.
  std::optional<int> deposit_from;
  std::optional<int> deposit_to;
  // Each child's saving years (index 1 to 7), which its default window
  // keeps within; none: no limit.
  std::array<planning::SavingYears, kChildSlots> saving_years{};
  // 0: one per core, up to 8. The figures do not depend on it.
  int workers = 0;
  // Up to this many paths the shortfalls and required deposits are kept per
  // path (exact percentiles); beyond it, sketches.
  std::uint64_t exact_percentile_paths = kExactPercentilePaths;
  // The paths' rates are kept between passes up to this many bytes.
  std::size_t kept_rates_bytes = kKeptRatesBytes;
  // The market data; nothing: the built-in data.
  const MarketData* market_data = nullptr;

  RiskSettings();
};

// The assumptions the figures rest on, for stating them.
struct AssetClassAssumption {
  std::string name;  // "stocks", "bonds", "cash"
  double expected_return_percent = 0;
  double volatility_percent = 0;
  std::string basis;
};

struct ChildAssumptions {
  GlidePath parental_mix;
  GlidePath student_mix;
  double parental_mean_percent = 0;  // the mean return (lognormal mode), of plan year 1
  double student_mean_percent = 0;
  double cost_inflation_percent = 0;  // its mean
};

struct RiskAssumptions {
  std::array<AssetClassAssumption, kAssetClasses> asset_classes;
  FactorMatrix correlation{};  // stocks, bonds, cash, cost inflation
  double cost_inflation_volatility_percent = 0;
  std::string cost_inflation_volatility_basis;
  int history_first_year = 0;  // historical mode
  int history_last_year = 0;
  std::vector<ChildAssumptions> children;  // per child, in file order
};

// A fan chart point: the fund ending balance of one calendar year.
struct FanYear {
  int calendar_year = 0;
  int plan_year = 0;
  Percentiles balance{};
};

struct DepositAnswer {
  bool solved = false;         // asked for
  DepositWindow window;        // the years the deposit is made in
  bool reachable = false;      // some deposit reaches the target
  double per_year = 0;         // whole currency units, 0 or more
  double chance = 0;           // the chance of success with it (run again)
  // Paths that no deposit in the window pays in full (a shortage before
  // it, or beyond the search's limit of 4,294,967,294 a year).
  std::uint64_t unreachable_paths = 0;
  // The last saving year, when the child's saving years end before the
  // window's first year: no deposit is made (only paths paid as planned
  // count).
  std::optional<int> saving_ended;
};

struct ChildRisk {
  int child = 0;                  // 1 to 7, file order
  std::string name;               // as the report prints it
  int school_start_year = 0;      // calendar year (the current year for a child in school)
  int last_year = 0;              // calendar year of the last simulated plan year (0: none)
  std::uint64_t paid_in_full = 0; // paths
  double chance = 0;
  double standard_error = 0;
  Percentiles shortfall{};        // 0 or more
  std::vector<FanYear> fan;
  DepositAnswer deposit;
  // The report's own figures at the plan's constant rates.
  bool plan_rates_paid_in_full = true;
  double plan_rates_shortfall = 0;
};

struct FamilyRisk {
  std::uint64_t paid_in_full = 0;  // paths where every child's every year is paid
  double chance = 0;
  double standard_error = 0;
  Percentiles shortfall{};         // the sum over the children
  std::vector<FanYear> fan;        // the children's balances together
  // With every child's solved deposit: the chance that every child's every
  // year is paid.
  bool deposits_solved = false;
  double chance_with_deposits = 0;
  bool plan_rates_paid_in_full = true;
  double plan_rates_shortfall = 0;
};

struct RiskReport {
  CalendarDate date;
  // The plan's scenario the run is of (its name); nothing for the plan as
  // written.
  std::optional<std::string> scenario;
  RiskSettings settings;
  RiskAssumptions assumptions;
  std::vector<ChildRisk> children;
  FamilyRisk family;
  bool exact_percentiles = true;  // the shortfalls' and deposits' (see kExactPercentilePaths)
};

// Runs the plan over the settings' market paths as of `today`. Refuses a
// plan that does not fit the record files (PlanError) or that the report
// program refuses (RunError), and settings out of range
// (std::invalid_argument).
RiskReport run_risk(const Plan& plan, const CalendarDate& today, const RiskSettings& settings);

// The report as JSON (schema version kRiskSchemaVersion), as text ending in
// a line feed. Nothing in it depends on the number of workers.
std::string risk_json(const RiskReport& report);

// The report as one screen of plain text: per child and for the family the
// chance, the shortfalls, the deposit for the target, the report's own
// figures, then the assumptions. `plan_name` names the plan in the heading.
std::string risk_text(const RiskReport& report, const std::string& plan_name);

}  // namespace zor::risk
