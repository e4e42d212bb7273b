#pragma once

// Families for the risk tests: the report's own model of a plan, the same
// plan as its market paths run it, market data without volatility, and
// generated plans of every kind of child.

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "input/plan.h"
#include "model/child_plan_tables.h"
#include "model/copy_run.h"
#include "risk/market_data.h"
#include "risk/path_run.h"

namespace zortest {

// A plan as the report's model leaves it after one copy, and as its paths
// run it, in `year`.
struct LoadedFamily {
  std::unique_ptr<zor::ChildPlanTables> exact;  // run_model's tables
  // Per child: the remaining fund ending balance after its rollover.
  std::array<float, zor::kChildSlots> remaining{};
  zor::risk::PathFamily family;
};
LoadedFamily load_family(const zor::Plan& plan, int year);

// The built-in data with every volatility 0.
zor::risk::MarketData still_market_data();

// A child of school costs and deposits, in school from `start` (a
// calendar year as text).
zor::PlanChild plain_child(const std::string& name, const std::string& start, double present_cost, int years,
                           double deposit, int deposit_years);

// Plans of one to seven children that the report runs through in 2026:
// every choice (Fall/Spring, deposits to the student account, which
// account pays first, rollovers), children in school, starting this year
// and later, negative and zero amounts, trust assets.
class GeneratedPlans {
 public:
  explicit GeneratedPlans(unsigned seed) : random_(seed) {}
  zor::Plan next();

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double amount(int width);
  std::mt19937 random_;
};

// ---------------------------------------------------------------------------

namespace {

// Hears the remaining fund ending balance of every transfer.
class RemainingBalances : public zor::CopyListener {
 public:
  explicit RemainingBalances(std::array<float, zor::kChildSlots>& remaining) : remaining_(remaining) {}
  void simulation_starts(int c) override { child_ = c; }
  void year_row(const zor::YearRow& row) override { remaining_[static_cast<std::size_t>(child_)] = row.fund_ending_balance; }
  void transfer(const zor::TransferLine& line) override {
    remaining_[static_cast<std::size_t>(child_)] = line.remaining_fund_ending_balance;
  }

 private:
  std::array<float, zor::kChildSlots>& remaining_;
  int child_ = 0;
};

}  // namespace

inline LoadedFamily load_family(const zor::Plan& plan, int year) {
  LoadedFamily loaded;
  const zor::PlanFiles files = zor::encode_plan(plan);
  loaded.exact = std::make_unique<zor::ChildPlanTables>();
  RemainingBalances listener(loaded.remaining);
  zor::run_model(*loaded.exact, files, static_cast<std::int16_t>(year), listener);
  auto tables = std::make_unique<zor::ChildPlanTables>();
  const zor::ProjectionContext context = zor::load_copy(*tables, files, static_cast<std::int16_t>(year));
  loaded.family = zor::risk::path_family(*tables, context.fall_spring);
  return loaded;
}

inline zor::risk::MarketData still_market_data() {
  zor::risk::MarketData data = zor::risk::built_in_market_data();
  for (auto* set : {&data.capital_markets.outlook, &data.capital_markets.history}) {
    for (auto& asset : *set) asset.volatility_percent = 0;
  }
  data.assumptions.cost_inflation_volatility_percent = 0;
  return data;
}

inline zor::PlanChild plain_child(const std::string& name, const std::string& start, double present_cost, int years,
                                  double deposit, int deposit_years) {
  zor::PlanChild child;
  child.name = name;
  child.school_start_year = start;
  child.student_growth_rate = 5;
  child.parental_growth_rate = 6;
  child.inflation_rate = 4;
  child.cost_groups[0] = {present_cost, 0, 0, years};
  child.annual_deposits.assign(static_cast<std::size_t>(deposit_years), deposit);
  return child;
}

inline double GeneratedPlans::amount(int width) {
  // A whole number, or one with cents, and now and then below 0, written
  // in at most `width` characters.
  const bool cents = pick(0, 2) == 0;
  const bool negative = pick(0, 12) == 0 && width - (cents ? 3 : 0) >= 2;
  const int digits = pick(1, width - (cents ? 3 : 0) - (negative ? 1 : 0));
  double value = pick(0, static_cast<int>(std::pow(10, digits)) - 1);
  if (cents) value += pick(0, 99) / 100.0;
  return negative ? -value : value;
}

inline zor::Plan GeneratedPlans::next() {
  zor::Plan plan;
  plan.settings.fall_spring = "YYNx"[pick(0, 3)];
  const int children = pick(1, 7);
  for (int c = 0; c < children; ++c) {
    zor::PlanChild child;
    child.name = std::string("KID") + static_cast<char>('A' + c);
    static const char* const kStarts[] = {"2026", "2024", "2027", "2031", "2038", ""};
    child.school_start_year = kStarts[pick(0, 5)];
    child.year_of_school_at_start = pick(1, 3);
    child.student_starting_balance = pick(0, 1) ? amount(7) : 0;
    child.student_growth_rate = pick(0, 12) + pick(0, 9) / 10.0;
    child.parental_growth_rate = pick(0, 4) ? pick(0, 12) + pick(0, 99) / 100.0 : 0;
    child.trust_assets = pick(0, 3) == 0 ? amount(7) : 0;
    child.trust_yield = pick(0, 6);
    child.inflation_rate = pick(0, 9) + pick(0, 9) / 10.0;
    int left = 12;
    for (auto& group : child.cost_groups) {
      const int years = pick(0, std::min(5, left));
      left -= years;
      group = {amount(5), pick(0, 2) ? amount(4) : 0, pick(0, 2) ? amount(4) : 0, years};
    }
    const int deposits = pick(0, 25);
    for (int j = 0; j < deposits; ++j) child.annual_deposits.push_back(pick(0, 3) ? amount(5) : 0);
    child.deposits_to_student = "NNYx"[pick(0, 3)];
    child.rollover_choice = "NBBPYx"[pick(0, 5)];
    child.first_withdrawal_account = "YYNx"[pick(0, 3)];
    plan.children.push_back(child);
  }
  return plan;
}

}  // namespace zortest
