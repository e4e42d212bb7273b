#pragma once

// A family's plan run over one market path with the model's own rules: the
// future costs priced by the path's cost inflation, each child's funding
// account years at the path's growth rates of each year, the withdrawal
// order, the shortages, the rollover to the next child and its undo after
// the receiving child's simulation. The rules are the model's (the
// future-cost formulas, run_funding_years, rollover_transfers); this file
// only gives them a path's rates, costs and deposits in place of the
// tables' constant ones.
//
// The family's plan is loaded once, as the report loads it (the projection,
// the report preparation and each child's report-pass adjustments), and a
// path then changes nothing of it: a path keeps its own deposit tables,
// costs and rollover state, so one plan serves every worker.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "model/child_plan_tables.h"
#include "model/future_costs.h"
#include "model/simulation.h"
#include "risk/market_paths.h"
#include "risklanes/unchecked_limit.h"
#include "risklanes/vector_form.h"

namespace zor::risk {

// What a path needs of one child: its plan as the report's model has it
// when the child's simulation starts.
struct PathChild {
  std::string name;                  // as the report prints it
  std::int16_t last = 0;             // the last simulated plan year (0: none)
  std::int16_t school_start = 1;     // the plan year school starts (1: this year or before)
  PricedYears priced;                // the plan years the projection priced
  bool student_first = false;        // the student account pays first
  bool hands_on = false;             // its rollover goes to the next child
  float student_starting_balance = 0;
  float inflation_rate = 0;          // the plan's, a fraction
  float parental_growth_rate = 0;    // the plan's, percent
  float student_growth_rate = 0;     // the plan's, percent
  std::int16_t last_calendar_year = 0;
  YearTable cost_at_present{};
  YearTable annual_deposit{};        // as scheduled and prepared, without transfers
  YearTable student_account_deposits{};
  // The report's inflation index (1 + i)^k for k = -1 to 51, at [k + 1].
  std::array<double, kPlanYearSlots + 1> constant_index{};
};

struct PathFamily {
  int number_of_children = 0;
  std::int16_t current_year = 0;
  bool split = true;  // the Fall/Spring adjustment
  std::array<PathChild, kChildSlots> child{};
  int years = 0;      // the last plan year any child simulates
  // Every amount of the plan (deposits, balances, costs at present) is
  // below kUncheckedLimit.
  bool amounts_in_range = true;

  // The family as the rate model sees it, with each child's glide paths.
  FamilyMarketPlan market_plan(const std::array<GlidePath, kChildSlots>& parental_mix,
                               const std::array<GlidePath, kChildSlots>& student_mix) const;
};

// The family of a copy loaded into clear tables by load_copy (projected and
// prepared), with each child's report-pass adjustments made as the report
// makes them before the child's simulation.
PathFamily path_family(const ChildPlanTables& loaded, char fall_spring);

// The path's inflation index of a child: the product of the yearly factors
// 1 + i of plan years 1 to k, but the report's own power (1 + i)^k when
// every year the child uses has the plan's rate, so that a path whose
// rates are the plan's prices its costs exactly as the report does. 1 for
// k of -1 and 0 (plan year 0's cost at present is 0).
class PathInflationIndex {
 public:
  // Year y's rate of the child at rates[y]; years 1 to last.
  template <class RateOf>
  void set(const RateOf& rate_of, int last, const PathChild& child) {
    bool same = true;
    double index = 1;
    product_[0] = 1;  // k = -1
    product_[1] = 1;  // k = 0
    for (int k = 1; k <= last; ++k) {
      const float rate = rate_of(k);
      same = same && rate == child.inflation_rate;
      index *= 1.0 + static_cast<double>(rate);
      product_[static_cast<std::size_t>(k + 1)] = index;
    }
    if (same && !always_product) product_ = child.constant_index;
  }
  // k from -1 to the last year set.
  double operator()(int k) const { return product_[static_cast<std::size_t>(k + 1)]; }
  // The index of k, followed by those of k + 1, k + 2 ... (to 51).
  const double* of(int k) const { return &product_[static_cast<std::size_t>(k + 1)]; }

  // Tests: the product even where the rates are the plan's, to measure it
  // against the power.
  bool always_product = false;

 private:
  // The index of k at [k + 1], k = -1 to 51: the product's, or the
  // report's power's.
  std::array<double, kPlanYearSlots + 1> product_{};
};

// One child's figures on one path.
struct PathOutcome {
  YearTable fund_ending_balance{};   // plan years 1 to last; 0 at plan year 0
  float negative_balance_total = 0;  // the sum of the yearly shortages (0 or below)
  bool paid_in_full = true;          // no year with a shortage
  // The last year's fund ending balance less what the rollover handed on.
  float remaining_fund_ending_balance = 0;
};

// A level yearly deposit into the parental account of plan years `from` to
// `to`, on top of the scheduled deposits (as if written into the plan: the
// scheduled deposit and it stored as one single, before any transfer).
struct ExtraDeposit {
  double amount = 0;
  int from = 1;
  int to = 0;
};

// A path's drawn rates kept between passes over the paths, so that a later
// pass need not draw them again: of each drawn plan year the values up to
// the last that some child uses (MarketPaths::draw writes no other, and no
// run reads any other), one path's after another's.
class KeptRates {
 public:
  explicit KeptRates(const MarketPaths& market, int children);
  // The singles a path keeps.
  std::size_t per_path() const { return per_path_; }
  void keep(const MarketPaths::SlotValues& values, float* to) const;
  void restore(const float* from, MarketPaths::SlotValues& values) const;

 private:
  std::vector<std::uint16_t> at_;  // the place in SlotValues of each value kept
  std::size_t per_path_ = 0;
};

// Runs paths of one family: one per worker, with its own buffers (nothing
// is allocated per path). For a path: draw it, then run its children in
// file order, each once (run_child), or evaluate a child again with
// another extra deposit (shortfall_free), as the deposit search does.
class PathRunner {
 public:
  PathRunner(const PathFamily& family, const MarketPaths& market);

  // Draws path `path`'s rates and starts the family afresh: no transfer
  // pending, every child's deposits as scheduled.
  void start(std::uint64_t path);
  // The same with the rates the path drew before, kept by `kept` at `from`
  // (the same values, so the same figures).
  void start(std::uint64_t path, const KeptRates& kept, const float* from);
  // The rates the path drew, for KeptRates::keep.
  const MarketPaths::SlotValues& drawn() const { return values_; }

  // Child c's simulation with `extra` and its rollover to child c + 1. A
  // child that receives a rollover must follow the giving child's
  // run_child; a child that receives none (the first child, or one whose
  // rollover choice takes none) may be run without the children before it.
  // Throws RunError naming the path and the child on an overflow.
  const PathOutcome& run_child(int c, const ExtraDeposit& extra);

  // Whether child c, with `extra` instead, has no year with a shortage;
  // the transfers it received stay as they are, nothing is handed on. Call
  // it after the giving child's run_child (or first in the chain).
  // `lowest` gets the lowest fund ending balance of its years that pay a
  // cost (infinity for none), and `negative` (where given) the sum of its
  // yearly shortages.
  bool shortfall_free(int c, const ExtraDeposit& extra, float& lowest, float* negative = nullptr);

  const PathOutcome& outcome(int c) const { return outcome_[static_cast<std::size_t>(c)]; }
  // Tests: price every path's costs by the product of the yearly factors,
  // also where they are the plan's (see PathInflationIndex).
  bool product_index = false;
  std::uint64_t path() const { return path_; }
  const PathFamily& family() const { return family_; }
  // The path's future costs of child c (after run_child or shortfall_free).
  const YearTable& costs(int c) const { return costs_[static_cast<std::size_t>(c)]; }

 private:
  // Child c's deposit tables for this path: the scheduled ones with the
  // extra deposit, then the transfers pending for c.
  void prepare_deposits(int c, const ExtraDeposit& extra);
  void price_costs(int c, StoreSite& site);
  template <class Stores, class Hooks>
  FundingAccounts simulate(int c, Hooks& hooks, float& negative_balance_total, StoreSite& site);
  // Runs child c's years with unchecked stores where that is safe (and
  // again with checked ones when a balance leaves the range), else checked.
  template <class Hooks>
  FundingAccounts simulate_years(int c, Hooks& hooks, float& negative_balance_total, StoreSite& site);
  [[noreturn]] void refuse(const RunError& error, int c, const StoreSite& site, int y) const;
  // run_child in three parts, for PathLanes: the deposits and costs,
  // whether the years may store unchecked, and what follows the years.
  void begin_child(int c, const ExtraDeposit& extra);
  bool unchecked_in_range(int c) const;
  void end_child(int c, const FundingAccounts& accounts, StoreSite& site);
  void end_lane(int c, const FundingAccounts& accounts);
  template <int K>
  friend class PathLanes;

  const PathFamily& family_;
  const MarketPaths& market_;
  std::uint64_t path_ = 0;
  MarketPaths::SlotValues values_{};
  SimulationState state_;
  std::array<YearTable, kChildSlots> annual_{};
  std::array<YearTable, kChildSlots> student_deposits_{};
  std::array<YearTable, kChildSlots> costs_{};
  std::array<bool, kChildSlots> costs_priced_{};
  // Children whose cost inflation is the same in every year (the same rate
  // of the plan, the same draws, the same years) share one index: child
  // c's is that of child index_of_[c].
  std::array<int, kChildSlots> index_of_{};
  std::array<PathInflationIndex, kChildSlots> index_{};
  std::array<bool, kChildSlots> index_set_{};
  std::array<bool, kChildSlots> costs_in_range_{};
  // Every rate any path draws (market.largest_rate()).
  bool rates_in_range_ = false;
  std::array<PathOutcome, kChildSlots> outcome_{};
  SimulationListener quiet_;
};

// K paths of one family run side by side: each child's years of the K
// paths in lanes, the model's years (run_funding_years) in vectors of the
// K paths' amounts (lane_numbers.h); everything else path by path. The
// figures are those of K PathRunners (a lane whose balances leave the
// range of the unchecked stores is run again on its own, checked).
template <int K>
struct LaneYears;

template <int K>
class PathLanes {
 public:
  PathLanes(const PathFamily& family, const MarketPaths& market);

  // Starts lanes 0 to count - 1 (at most K) on the paths.
  void start(const std::uint64_t* paths, int count);
  // The same with the paths' kept rates, path p's at from + p * kept.per_path().
  void start(const std::uint64_t* paths, int count, const KeptRates& kept, const float* from);
  // Child c of every started lane, as PathRunner::run_child with `extra`.
  void run_child(int c, const ExtraDeposit& extra = {});
  // Child c of every lane with lane k's extra deposit extras[k], as
  // PathRunner::shortfall_free: whether none of its years is short, and
  // the lowest fund ending balance, of each lane (and where `negative` is
  // given, the sum of its yearly shortages). False where the lanes
  // cannot run side by side with unchecked stores (fewer than K started,
  // an amount out of their range): nothing is given then, and the caller
  // runs the lanes one by one.
  bool shortfall_free(int c, const ExtraDeposit* extras, bool* paid, float* lowest, float* negative = nullptr);
  // The same for any K runners of one family (distinct, each started),
  // lane k's runners[k], in that form.
  static bool shortfall_free(PathRunner* const* runners, VectorForm form, int c, const ExtraDeposit* extras, bool* paid,
                             float* lowest, float* negative = nullptr);
  PathRunner& lane(int k) { return lanes_[static_cast<std::size_t>(k)]; }

  // The form of the years: processor_form() unless set (tests and
  // benchmarks, to an available one only).
  VectorForm form() const { return form_; }
  void set_form(VectorForm form);

 private:
  // What the years of child c of the runners read (begin_child done for
  // each).
  static LaneYears<K> lane_years_of(PathRunner* const* runners, int c);

  std::vector<PathRunner> lanes_;
  int started_ = 0;
  VectorForm form_;
};

}  // namespace zor::risk
