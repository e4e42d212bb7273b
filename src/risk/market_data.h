#pragma once

// The assumptions of the market paths, as built in from data/: expected
// returns and volatilities of the asset classes (capital-markets.csv), their
// correlations with one another and with cost inflation and the volatility
// of cost inflation (market-assumptions.csv), and the yearly history of
// stocks, bonds, bills and inflation (us-annual-returns.csv). Each reader
// checks its file completely, so that every later use stays in range.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "risk/embedded_market_data.h"

namespace zor::risk {

// The random factors of a market year: the three asset classes and cost
// inflation, in this order (the rows and columns of the correlation matrix).
enum Factor : int { kStocks = 0, kBonds = 1, kCash = 2, kCostInflation = 3 };
inline constexpr int kAssetClasses = 3;
inline constexpr int kFactors = 4;

using FactorMatrix = std::array<std::array<double, kFactors>, kFactors>;

// A data file that is not as the program needs it: names the file and row.
class MarketDataError : public std::runtime_error {
 public:
  explicit MarketDataError(const std::string& message) : std::runtime_error(message) {}
};

struct AssetAssumption {
  double expected_return_percent = 0;  // arithmetic mean of a year's return
  double volatility_percent = 0;       // standard deviation of a year's return
  std::string basis;                   // where the figures come from
};

// Which rows of capital-markets.csv give the asset classes' figures.
enum class CapitalMarketSet {
  outlook,  // the forward-looking outlook (us-stocks, us-bonds, cash)
  history,  // the 1928-2025 history (us-stocks-history, ...)
};

struct CapitalMarkets {
  std::array<AssetAssumption, kAssetClasses> outlook;
  std::array<AssetAssumption, kAssetClasses> history;
  AssetAssumption inflation_history;

  const std::array<AssetAssumption, kAssetClasses>& assets(CapitalMarketSet set) const {
    return set == CapitalMarketSet::outlook ? outlook : history;
  }
};

// The correlations and the cost-inflation volatility: assumptions, each with
// its basis.
struct MarketAssumptions {
  FactorMatrix correlation{};  // symmetric, ones on the diagonal
  std::array<std::array<std::string, kFactors>, kFactors> correlation_basis;
  double cost_inflation_volatility_percent = 0;
  std::string cost_inflation_volatility_basis;
};

// One calendar year of the history, in percent.
struct HistoricalYear {
  int year = 0;
  double stocks = 0;
  double bonds = 0;
  double bills = 0;
  double inflation = 0;

  bool operator==(const HistoricalYear&) const = default;
};

struct MarketData {
  CapitalMarkets capital_markets;
  MarketAssumptions assumptions;
  std::vector<HistoricalYear> history;  // consecutive years, oldest first
};

// The built-in data, read and checked once at first use.
const MarketData& built_in_market_data();

// The readers, for any text in the files' formats.
CapitalMarkets read_capital_markets(const EmbeddedText& file);
MarketAssumptions read_market_assumptions(const EmbeddedText& file);
std::vector<HistoricalYear> read_annual_returns(const EmbeddedText& file);

// The lower triangular L with L L' = m; refuses a matrix that is not
// symmetric positive definite (MarketDataError).
FactorMatrix cholesky_factor(const FactorMatrix& m);

// A CSV text as rows of fields (the header row first); quoted fields may hold
// commas and doubled quotes. Refuses malformed quoting and rows whose number
// of fields differs from the header's.
std::vector<std::vector<std::string>> read_csv(const EmbeddedText& file);

}  // namespace zor::risk
