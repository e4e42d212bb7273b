/*
 * Checks the built-in market data and the readers that turn CSV text into capital market figures,
 * assumptions and yearly returns. Each reader gets one good text that it must accept and a table
 * of broken ones, paired with a part of the message that the thrown MarketDataError must contain.
 * The final test multiplies the Cholesky factor of the correlation matrix back together.
 */
#include "risk/market_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zor::risk {
namespace {

using ::testing::HasSubstr;

TEST(BuiltInMarketData, HoldsTheFiguresOfTheDataFiles) {
  const MarketData& data = built_in_market_data();
  const auto& outlook = data.capital_markets.outlook;
  // These comparisons are exact: the stored figure must be the very double that the decimal
  // literal gives.
  EXPECT_EQ(outlook[kStocks].expected_return_percent, 5.3);
  EXPECT_EQ(outlook[kStocks].volatility_percent, 15.1);
  EXPECT_EQ(outlook[kBonds].expected_return_percent, 4.4);
  EXPECT_EQ(outlook[kBonds].volatility_percent, 6.2);
  EXPECT_EQ(outlook[kCash].expected_return_percent, 3.5);
  EXPECT_EQ(outlook[kCash].volatility_percent, 1.1);
  EXPECT_THAT(outlook[kStocks].basis, HasSubstr("Vanguard capital markets model, 30 April 2025"));
  EXPECT_EQ(data.capital_markets.history[kStocks].expected_return_percent, 11.85);
  EXPECT_EQ(data.capital_markets.history[kCash].volatility_percent, 3.04);
  EXPECT_EQ(data.capital_markets.inflation_history.volatility_percent, 3.90);

  const MarketAssumptions& a = data.assumptions;
  // The assumptions name a pair of factors once, yet the matrix must hold the value in both
  // orders.
  EXPECT_EQ(a.correlation[kStocks][kBonds], 0.02);
  EXPECT_EQ(a.correlation[kBonds][kStocks], 0.02);
  EXPECT_EQ(a.correlation[kStocks][kCash], -0.02);
  EXPECT_EQ(a.correlation[kStocks][kCostInflation], 0.01);
  EXPECT_EQ(a.correlation[kBonds][kCash], 0.28);
  EXPECT_EQ(a.correlation[kBonds][kCostInflation], -0.11);
  EXPECT_EQ(a.correlation[kCash][kCostInflation], 0.37);
  for (int i = 0; i < kFactors; ++i) EXPECT_EQ(a.correlation[i][i], 1.0);
  EXPECT_THAT(a.correlation_basis[kBonds][kCash], HasSubstr("assumption"));
  EXPECT_EQ(a.cost_inflation_volatility_percent, 2.0);
  EXPECT_THAT(a.cost_inflation_volatility_basis, HasSubstr("not a published figure"));

  // The years 1928 to 2025 make 2025 - 1928 + 1 = 98 rows. As they are consecutive, a year's index
  // is the year minus 1928.
  ASSERT_EQ(data.history.size(), 98u);
  EXPECT_EQ(data.history.front(), (HistoricalYear{1928, 43.81, 0.84, 3.08, -1.16}));
  EXPECT_EQ(data.history[1946 - 1928], (HistoricalYear{1946, -8.43, 3.13, 0.38, 18.13}));
  EXPECT_EQ(data.history.back().year, 2025);
  EXPECT_EQ(data.history.back().stocks, 17.72);
  EXPECT_EQ(data.history.back().inflation, 2.68);
}

TEST(Csv, QuotedFieldsKeepCommasAndQuotes) {
  // Inside quotes a comma is text and a doubled quote stands for one quote. The text mixes both
  // kinds of line end, and the line end after the last row must not produce a fourth, empty row.
  const auto rows = read_csv({"t.csv", "a,b\n1,\"x, \"\"y\"\"\"\r\n2,z\n"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], "x, \"y\"");
  EXPECT_EQ(rows[2][1], "z");
}

struct BadFile {
  const char* name;
  const char* text;
  const char* message;
};

const char* const kMarketsHeader = "asset,expected_return_percent,volatility_percent,basis\n";
// Seven rows, one for each required asset. With the header they take rows 1 to 8, so a row
// appended by a test is row 9.
const char* const kAllAssets =
    "us-stocks,5,15,s\nus-bonds,4,6,b\ncash,3,1,c\nus-stocks-history,11,19,h\n"
    "us-bonds-history,4.8,7.9,h\ncash-history,3.4,3,h\ninflation-history,3.1,3.9,h\n";

TEST(CapitalMarketsFile, RefusesWhatItCannotUse) {
  const std::string header = kMarketsHeader;
  const std::string all = kAllAssets;
  // A bad value is reported even where required rows are missing too: the texts with a single
  // us-stocks row expect the complaint about row 2, not about the absent assets. For the unclosed
  // quote only the file name is expected.
  const std::string cases[][2] = {
      {"asset,return,volatility_percent,basis\n" + all, "row 1: the header must be asset,expected_return_percent"},
      {header + "us-stocks,5,15,s\n", "the row of \"cash\" is missing"},
      {header + all + "gold,1,1,g\n", "row 9: unknown asset \"gold\""},
      {header + all + "cash,3,1,c\n", "row 9: \"cash\" stands twice"},
      {header + "us-stocks,five,15,s\n", "row 2: expected_return_percent \"five\" is not a number"},
      {header + "us-stocks,5,15 %,s\n", "row 2: volatility_percent \"15 %\" is not a number"},
      {header + "us-stocks,-100,15,s\n", "row 2: expected_return_percent must be above -100 %"},
      {header + "us-stocks,5,-1,s\n", "row 2: volatility_percent must not be negative"},
      {header + "us-stocks,5,15\n", "row 2: 3 fields where the header has 4"},
      {header + "us-stocks,5,15,\"open\n", "data/m.csv"},
      {"", "the file is empty"},
  };
  // The good text has to pass, otherwise the refusals below could come from something the cases
  // share. The temporary string lives until the end of this statement, long enough for the read.
  EXPECT_NO_THROW(read_capital_markets({"m.csv", (header + all).c_str()}));
  for (const auto& [text, message] : cases) {
    try {
      read_capital_markets({"m.csv", text.c_str()});
      ADD_FAILURE() << "accepted: " << text;
    } catch (const MarketDataError& error) {
      // The reader is given the bare name m.csv, while its messages must show it under data/.
      EXPECT_THAT(error.what(), HasSubstr(message)) << text;
      EXPECT_THAT(error.what(), HasSubstr("data/m.csv")) << text;
    }
  }
}

// Four factors form 4 x 3 / 2 = 6 pairs, all listed here. They take rows 2 to 7 and the volatility
// row 8, so an appended row is row 9.
const char* const kCorrelations =
    "name,value,basis\n"
    "correlation:stocks:bonds,0.02,a\ncorrelation:stocks:cash,-0.02,a\n"
    "correlation:stocks:cost-inflation,0.01,a\ncorrelation:bonds:cash,0.28,a\n"
    "correlation:bonds:cost-inflation,-0.11,a\ncorrelation:cash:cost-inflation,0.37,a\n";

TEST(MarketAssumptionsFile, RefusesWhatItCannotUse) {
  const std::string all = std::string(kCorrelations) + "cost-inflation-volatility-percent,2,a\n";
  const std::string correlations = kCorrelations;
  // A pair written in the other order counts as the same pair, so bonds:stocks repeats
  // stocks:bonds. In the last case the determinant for stocks, bonds and cash is 1 + 2 x 0.9 x 0.9
  // x (-0.9) - 3 x 0.81 = -2.888; a positive definite matrix cannot have a negative one.
  const std::string cases[][2] = {
      {correlations, "the row of \"cost-inflation-volatility-percent\" is missing"},
      {"name,value,basis\ncost-inflation-volatility-percent,2,a\n",
       "the row of \"correlation:stocks:bonds\" is missing"},
      {all + "correlation:bonds:stocks,0.1,a\n", "row 9: the pair of \"correlation:bonds:stocks\" stands twice"},
      {all + "correlation:stocks:gold,0.1,a\n", "row 9: unknown name \"correlation:stocks:gold\""},
      {all + "correlation:cash:cash,1,a\n", "row 9: a factor's correlation with itself is 1"},
      {all + "cost-inflation-volatility-percent,2,a\n", "stands twice"},
      {"name,value,basis\ncost-inflation-volatility-percent,-2,a\n", "a volatility must not be negative"},
      {"name,value,basis\ncorrelation:stocks:bonds,1.5,a\n", "a correlation must lie in -1 to 1"},
      // Each pair is possible, the three together are not.
      {"name,value,basis\ncorrelation:stocks:bonds,0.9,a\ncorrelation:stocks:cash,0.9,a\n"
       "correlation:stocks:cost-inflation,0,a\ncorrelation:bonds:cash,-0.9,a\n"
       "correlation:bonds:cost-inflation,0,a\ncorrelation:cash:cost-inflation,0,a\n"
       "cost-inflation-volatility-percent,2,a\n",
       "the correlations do not form a positive definite matrix"},
  };
  const MarketAssumptions read = read_market_assumptions({"a.csv", all.c_str()});
  // Read in the order opposite to the file's bonds:cash, which shows that the reader fills both
  // halves of the matrix.
  EXPECT_EQ(read.correlation[kCash][kBonds], 0.28);
  for (const auto& [text, message] : cases) {
    try {
      read_market_assumptions({"a.csv", text.c_str()});
      ADD_FAILURE() << "accepted: " << text;
    } catch (const MarketDataError& error) {
      EXPECT_THAT(error.what(), HasSubstr(message)) << text;
    }
  }
}

TEST(AnnualReturnsFile, RefusesWhatItCannotUse) {
  const std::string header = "year,stocks,bonds,bills,inflation\n";
  // Years must rise by exactly one, so a gap and a repeat are refused with the same wording. An
  // empty field is an error and is not read as 0.
  const std::string cases[][2] = {
      {header, "the file has no year"},
      {header + "1928,1,2,3,4\n1930,1,2,3,4\n", "row 3: year 1930 does not follow 1928"},
      {header + "1928,1,2,3,4\n1928,1,2,3,4\n", "row 3: year 1928 does not follow 1928"},
      {header + "28,1,2,3,4\n", "row 2: year \"28\" is not a four-digit year"},
      {header + "1928.5,1,2,3,4\n", "not a four-digit year"},
      {header + "1928,-100,2,3,4\n", "row 2: stocks must be above -100 %"},
      {header + "1928,1,2,,4\n", "row 2: bills \"\" is not a number"},
      {"year,stocks,bonds,inflation\n1928,1,2,3\n", "the header must be year,stocks,bonds,bills,inflation"},
  };
  const auto years = read_annual_returns({"r.csv", (header + "1928,1,2,3,4\n1929,-5,6,7,-8\n").c_str()});
  ASSERT_EQ(years.size(), 2u);
  // The good file holds negative returns and negative inflation: only returns of -100 % or less
  // are out of range, not losses as such.
  EXPECT_EQ(years[1], (HistoricalYear{1929, -5, 6, 7, -8}));
  for (const auto& [text, message] : cases) {
    try {
      read_annual_returns({"r.csv", text.c_str()});
      ADD_FAILURE() << "accepted: " << text;
    } catch (const MarketDataError& error) {
      EXPECT_THAT(error.what(), HasSubstr(message)) << text;
    }
  }
}

TEST(CholeskyFactor, ReproducesTheMatrixAndIsLowerTriangular) {
  const FactorMatrix& m = built_in_market_data().assumptions.correlation;
  const FactorMatrix l = cholesky_factor(m);
  for (int i = 0; i < kFactors; ++i) {
    for (int j = 0; j < kFactors; ++j) {
      double product = 0;
      // Entry (i, j) of the factor times its transpose is the product of rows i and j, which must
      // give back the correlation.
      for (int k = 0; k < kFactors; ++k) product += l[i][k] * l[j][k];
      EXPECT_NEAR(product, m[i][j], 1e-15) << i << "," << j;
      if (j > i) {
        // Entries above the diagonal must be exactly zero, not merely small.
        EXPECT_EQ(l[i][j], 0.0);
      }
    }
  }
  FactorMatrix asymmetric = m;
  // Changes one entry and leaves its mirror image alone. A factorization that reads only the lower
  // triangle would not notice, so the refusal needs a symmetry check.
  asymmetric[0][1] = 0.5;
  EXPECT_THROW(cholesky_factor(asymmetric), MarketDataError);
}

}  // namespace
}  // namespace zor::risk
