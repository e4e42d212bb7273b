/*
 * Turns CSV texts embedded in the program into checked numbers for the risk runs: return and
 * volatility assumptions per asset, a correlation matrix of the factors, and a run of historical
 * years. Each reader takes its rows from read_csv, compares the header, then checks row by row and
 * throws MarketDataError naming the file and, where one is at fault, the row. The matrix must also
 * pass cholesky_factor before it is handed out. built_in_market_data ties the readers together and
 * keeps their result for the life of the program.
 */
#include "risk/market_data.h"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "csv/csv_rows.h"

namespace zor::risk {

namespace {

// Rows are counted from 1 with the header as row 1, so callers pass r + 1 for rows[r]. Row 0 means
// that no single row is at fault, and the message then names the file alone.
[[noreturn]] void refuse(const EmbeddedText& file, std::size_t row, const std::string& what) {
  throw MarketDataError("data/" + std::string(file.file_name) +
                        (row > 0 ? ", row " + std::to_string(row) : std::string()) + ": " + what);
}

// A number field: the whole field must be a finite decimal number.
double number_field(const EmbeddedText& file, std::size_t row, const std::string& field, const char* column) {
  double value = 0;
  const char* end = field.data() + field.size();
  // from_chars stops at the first character that does not fit, so "5%" leaves stop before end and
  // is refused. It also reads "inf" and "nan", which is why the finite test is needed.
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  if (field.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
    refuse(file, row, std::string(column) + " \"" + field + "\" is not a number");
  }
  return value;
}

// Names and order must match exactly, because the readers then pick fields by position.
void expect_header(const EmbeddedText& file, const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::string>& header) {
  if (rows.empty() || rows[0] != header) {
    std::string want;
    for (const std::string& name : header) want += (want.empty() ? "" : ",") + name;
    refuse(file, 1, "the header must be " + want);
  }
}

// 1 + percent / 100 must stay above 0.
void check_above_minus_100(const EmbeddedText& file, std::size_t row, double percent, const char* column) {
  if (!(percent > -100)) refuse(file, row, std::string(column) + " must be above -100 %");
}

// The result is an index into the correlation matrix; an unknown name gives nullopt, so that the
// caller can refuse it with its row.
std::optional<int> factor_of(const std::string& name) {
  if (name == "stocks") return kStocks;
  if (name == "bonds") return kBonds;
  if (name == "cash") return kCash;
  if (name == "cost-inflation") return kCostInflation;
  return std::nullopt;
}

}  // namespace

std::vector<std::vector<std::string>> read_csv(const EmbeddedText& file) {
  try {
    return csv::read_csv_rows(file.text, true);
  } catch (const csv::CsvError& e) {
    // Rethrown as a MarketDataError, so callers have one error type that carries the file name.
    refuse(file, e.row(), e.what());
  }
}

CapitalMarkets read_capital_markets(const EmbeddedText& file) {
  const auto rows = read_csv(file);
  expect_header(file, rows, {"asset", "expected_return_percent", "volatility_percent", "basis"});
  CapitalMarkets markets;
  // The pointers lead into the local `markets`, so each row is written straight to its place. The
  // same map lists the names that must be present at the end.
  const std::map<std::string, AssetAssumption*> slots = {
      {"us-stocks", &markets.outlook[kStocks]},
      {"us-bonds", &markets.outlook[kBonds]},
      {"cash", &markets.outlook[kCash]},
      {"us-stocks-history", &markets.history[kStocks]},
      {"us-bonds-history", &markets.history[kBonds]},
      {"cash-history", &markets.history[kCash]},
      {"inflation-history", &markets.inflation_history},
  };
  // Maps each name met to its row; emplace reports false for a name already there, which catches a
  // second row before it overwrites the first.
  std::map<std::string, std::size_t> seen;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& fields = rows[r];
    const auto slot = slots.find(fields[0]);
    if (slot == slots.end()) refuse(file, r + 1, "unknown asset \"" + fields[0] + "\"");
    if (!seen.emplace(fields[0], r + 1).second) refuse(file, r + 1, "\"" + fields[0] + "\" stands twice");
    AssetAssumption& asset = *slot->second;
    asset.expected_return_percent = number_field(file, r + 1, fields[1], "expected_return_percent");
    check_above_minus_100(file, r + 1, asset.expected_return_percent, "expected_return_percent");
    asset.volatility_percent = number_field(file, r + 1, fields[2], "volatility_percent");
    if (asset.volatility_percent < 0) refuse(file, r + 1, "volatility_percent must not be negative");
    asset.basis = fields[3];
  }
  for (const auto& [name, slot] : slots) {
    if (!seen.count(name)) refuse(file, 0, "the row of \"" + name + "\" is missing");
  }
  return markets;
}

MarketAssumptions read_market_assumptions(const EmbeddedText& file) {
  const auto rows = read_csv(file);
  expect_header(file, rows, {"name", "value", "basis"});
  MarketAssumptions assumptions;
  // The diagonal is set here because the file may not give it: a row pairing a factor with itself
  // is refused below.
  for (int i = 0; i < kFactors; ++i) {
    assumptions.correlation[i][i] = 1;
    assumptions.correlation_basis[i][i] = "a factor with itself";
  }
  bool have_volatility = false;
  std::array<std::array<bool, kFactors>, kFactors> have{};
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& fields = rows[r];
    const std::size_t row = r + 1;
    const double value = number_field(file, row, fields[1], "value");
    const std::string& name = fields[0];
    if (name == "cost-inflation-volatility-percent") {
      if (have_volatility) refuse(file, row, "\"" + name + "\" stands twice");
      if (value < 0) refuse(file, row, "a volatility must not be negative");
      have_volatility = true;
      assumptions.cost_inflation_volatility_percent = value;
      assumptions.cost_inflation_volatility_basis = fields[2];
      continue;
    }
    const std::string prefix = "correlation:";
    // Searches for the second colon, past the prefix. In "correlation:stocks:bonds" the prefix
    // takes 12 characters and the colon is at 18, so the names are the 6 characters from 12 and
    // the rest from 19.
    const std::size_t colon = name.find(':', prefix.size());
    const auto first = name.rfind(prefix, 0) == 0 && colon != std::string::npos
                           ? factor_of(name.substr(prefix.size(), colon - prefix.size()))
                           : std::nullopt;
    const auto second = first ? factor_of(name.substr(colon + 1)) : std::nullopt;
    if (!first || !second) refuse(file, row, "unknown name \"" + name + "\"");
    if (*first == *second) refuse(file, row, "a factor's correlation with itself is 1");
    if (have[*first][*second]) refuse(file, row, "the pair of \"" + name + "\" stands twice");
    if (!(value >= -1 && value <= 1)) refuse(file, row, "a correlation must lie in -1 to 1");
    // Both orders are marked and filled, so the matrix stays symmetric and "bonds:stocks" after
    // "stocks:bonds" counts as a repeat.
    have[*first][*second] = have[*second][*first] = true;
    assumptions.correlation[*first][*second] = assumptions.correlation[*second][*first] = value;
    assumptions.correlation_basis[*first][*second] = assumptions.correlation_basis[*second][*first] = fields[2];
  }
  if (!have_volatility) refuse(file, 0, "the row of \"cost-inflation-volatility-percent\" is missing");
  const char* names[kFactors] = {"stocks", "bonds", "cash", "cost-inflation"};
  for (int i = 0; i < kFactors; ++i) {
    for (int j = i + 1; j < kFactors; ++j) {
      if (!have[i][j]) {
        refuse(file, 0, "the row of \"correlation:" + std::string(names[i]) + ":" + names[j] + "\" is missing");
      }
    }
  }
  // Only the test matters; the factor is dropped. Correlations can each lie in -1 to 1 and still
  // contradict one another, such as 0.9, 0.9 and -0.9 among three factors.
  try {
    cholesky_factor(assumptions.correlation);
  } catch (const MarketDataError&) {
    refuse(file, 0, "the correlations do not form a positive definite matrix");
  }
  return assumptions;
}

std::vector<HistoricalYear> read_annual_returns(const EmbeddedText& file) {
  const auto rows = read_csv(file);
  expect_header(file, rows, {"year", "stocks", "bonds", "bills", "inflation"});
  if (rows.size() < 2) refuse(file, 0, "the file has no year");
  std::vector<HistoricalYear> years;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& fields = rows[r];
    const std::size_t row = r + 1;
    HistoricalYear year;
    const double calendar = number_field(file, row, fields[0], "year");
    // Whole number and range are checked before the cast to int, so the cast loses nothing.
    if (calendar != std::floor(calendar) || calendar < 1000 || calendar > 9999) {
      refuse(file, row, "year \"" + fields[0] + "\" is not a four-digit year");
    }
    year.year = static_cast<int>(calendar);
    // Years must rise by exactly one, so a gap, a repeat or a wrong order is refused.
    if (!years.empty() && year.year != years.back().year + 1) {
      refuse(file, row, "year " + fields[0] + " does not follow " + std::to_string(years.back().year));
    }
    year.stocks = number_field(file, row, fields[1], "stocks");
    year.bonds = number_field(file, row, fields[2], "bonds");
    year.bills = number_field(file, row, fields[3], "bills");
    year.inflation = number_field(file, row, fields[4], "inflation");
    check_above_minus_100(file, row, year.stocks, "stocks");
    check_above_minus_100(file, row, year.bonds, "bonds");
    check_above_minus_100(file, row, year.bills, "bills");
    check_above_minus_100(file, row, year.inflation, "inflation");
    years.push_back(year);
  }
  return years;
}

// Returns the lower triangular l whose product with its own transpose is m; entries above the
// diagonal stay 0. With 1 on the diagonal and a correlation of 0.6 between the first two factors,
// the second row starts 0.6, 0.8, since 1 - 0.36 = 0.64.
FactorMatrix cholesky_factor(const FactorMatrix& m) {
  FactorMatrix l{};
  for (int i = 0; i < kFactors; ++i) {
    for (int j = 0; j < kFactors; ++j) {
      // Checked first because the loop below reads only the lower half of m. The negated
      // comparison refuses NaN too.
      if (!(m[i][j] == m[j][i])) throw MarketDataError("the correlation matrix is not symmetric");
    }
  }
  for (int i = 0; i < kFactors; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = m[i][j];
      for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      if (i == j) {
        // A zero is refused as well, since later rows divide by this diagonal entry; two factors
        // with correlation 1 end here.
        if (!(s > 0)) throw MarketDataError("the correlation matrix is not positive definite");
        l[i][i] = std::sqrt(s);
      } else {
        l[i][j] = s / l[j][j];
      }
    }
  }
  return l;
}

const MarketData& built_in_market_data() {
  // Read on the first call and shared afterwards. If a reader throws, the static stays
  // uninitialized and the next call tries again.
  static const MarketData data = [] {
    MarketData d;
    d.capital_markets = read_capital_markets(k_capital_markets_csv);
    d.assumptions = read_market_assumptions(k_market_assumptions_csv);
    d.history = read_annual_returns(k_us_annual_returns_csv);
    return d;
  }();
  return data;
}

}  // namespace zor::risk
