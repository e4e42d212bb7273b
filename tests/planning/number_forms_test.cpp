/*
 * Pins down how numbers are put into words: shares and chances cut to a tenth, monthly budgets
 * rounded up, signed differences, spans of years and percentiles. Tables of hand-worked inputs and
 * texts cover the single functions, with the edge cases chosen where rounding the other way would
 * change the message. The last case runs a whole summary and checks that its JSON display texts
 * come from those same functions applied to the numbers beside them.
 */
#include "planning/number_forms.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "planning/family_summary.h"
#include "planning/summary_forms.h"
#include "two_children.h"

namespace zor::planning {
namespace {

// Cutting keeps 99.96 at 99.9 %, so 100 % appears only when everything is paid. A tenth of 0 is
// dropped: 50 reads "50 %", and 0.05 reads "0 %".
TEST(DisplayRules, AFundedShareReadsToATenthAndIsNeverRoundedUp) {
  const struct {
    double share;
    const char* text;
  } cases[] = {
      {100, "100 %"},   {99.96, "99.9 %"}, {99.99999, "99.9 %"}, {12.34, "12.3 %"},
      {50, "50 %"},     {0.05, "0 %"},     {0, "0 %"},           {66.66666666666667, "66.6 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(share_text(c.share), c.text) << c.share;
}

// Each share is cut first and then subtracted, so the difference agrees with the two shares a
// reader sees: 51.26 against 50 gives 1.2, though the raw difference is 1.26. A difference of 0
// has no sign.
TEST(DisplayRules, TheDifferenceOfTwoSharesIsInPointsOfTheShownShares) {
  const struct {
    double share, base;
    const char* text;
  } cases[] = {
      {51.26, 50, "+1.2"},  // 51.2 - 50.0
      {50.09, 50, "0"},     // both read 50 %
      {49.99, 50, "-0.1"},  // 49.9 - 50.0
      {100, 99.96, "+0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(share_points_text(c.share, c.base), c.text) << c.share << " " << c.base;
}

TEST(DisplayRules, TwelveMonthlyAmountsCoverTheYear) {
  const struct {
    double yearly;
    const char* text;
  } cases[] = {
      {5760, "480"},        // exactly 480 a month: not rounded up
      {5761, "481"},        // 480.08 a month
      {5749, "480"},        // 479.08
      {0, "0"},
      {120000, "10,000"},
      {17808, "1,484"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monthly_text(c.yearly), c.text) << c.yearly;
    // Together these two checks fix the budget as the smallest whole amount that covers the year.
    // For 5,761 it is 481: 12 x 481 = 5,772 is enough, while 12 x 480 = 5,760 is one short.
    EXPECT_GE(12 * budget_monthly(c.yearly), c.yearly) << c.yearly;
    EXPECT_LT(12 * (budget_monthly(c.yearly) - 1), c.yearly) << c.yearly;
  }
}

// The whole percentages matter here: 0.29 x 100 falls slightly below 29 in binary floating point,
// so a plain cut to a tenth would show 28.9 % instead of 29 %.
TEST(DisplayRules, AChanceOfThePathsReadsToATenthAndNeverAsASureThing) {
  const struct {
    int paid, paths;
    const char* text;
  } cases[] = {
      {1824, 2000, "91.2 %"},  // exactly 91.2 %
      {1825, 2000, "91.2 %"},  // 91.25 %
      {1999, 2000, "99.9 %"},  // 99.95 %: not 100
      {2000, 2000, "100 %"},   {0, 2000, "0 %"},  {1800, 2000, "90 %"},
      {57, 100, "57 %"},       {29, 100, "29 %"},  {1, 3, "33.3 %"},  {2, 3, "66.6 %"},
  };
  for (const auto& c : cases) {
    // chance_text takes a fraction from 0 to 1, whereas share_text takes a percentage. Without the
    // cast, whole-number division would turn 1 of 3 into 0.
    EXPECT_EQ(chance_text(static_cast<double>(c.paid) / c.paths), c.text) << c.paid << "/" << c.paths;
  }
}

TEST(DisplayRules, SignedUnitsAndYears) {
  EXPECT_EQ(signed_units(1200), "+1,200");
  EXPECT_EQ(signed_units(-50.4), "-50");
  // An amount that rounds to 0 loses its sign, so no "+0" is shown.
  EXPECT_EQ(signed_units(0.4), "0");
  EXPECT_EQ(years_text(2027, 2027), "2027");
  // Without a third argument the years are joined by an en dash; the next line passes a plain
  // hyphen instead.
  EXPECT_EQ(years_text(2027, 2031), "2027\u20132031");
  EXPECT_EQ(years_text(2027, 2031, "-"), "2027-2031");
}

// English ordinals, the teens apart.
TEST(DisplayRules, APercentileIsNamedByItsOrdinal) {
  const struct {
    double percent;
    const char* text;
  } cases[] = {{5, "5th percentile"},   {1, "1st percentile"},   {2, "2nd percentile"},   {3, "3rd percentile"},
               {11, "11th percentile"}, {12, "12th percentile"}, {13, "13th percentile"}, {21, "21st percentile"},
               {50, "50th percentile"}, {92, "92nd percentile"}, {95, "95th percentile"}, {100, "100th percentile"}};
  for (const auto& c : cases) EXPECT_EQ(percentile_text(c.percent), c.text) << c.percent;
}

// The summary's JSON says each figure in words beside its number, and what
// each child's figures assume.
TEST(DisplayRules, TheSummaryAnswerCarriesTheTextsOfItsFigures) {
  // This plan leaves both children short, so the shares and level deposits read below are numbers.
  // On a null, get<double>() would throw.
  const FamilySummary summary = summarize(zortest::two_children("B"), zortest::kPlanningDate);
  const nlohmann::ordered_json json = summary_json_value(summary);
  const auto check_figures = [](const nlohmann::ordered_json& figures) {
    const nlohmann::ordered_json& shown = figures["display"];
    EXPECT_EQ(shown["cost_today"], whole_units(figures["cost_today"].get<double>()));
    EXPECT_EQ(shown["unpaid_costs"], whole_units(figures["unpaid_costs"].get<double>()));
    EXPECT_EQ(shown["funded_share_percent"], share_text(figures["funded_share_percent"].get<double>()));
    const nlohmann::ordered_json& level = figures["level_deposit"];
    const double yearly = level["yearly"].get<double>();
    EXPECT_EQ(level["display"]["yearly"], whole_units(yearly));
    // The monthly text is made from the yearly amount, so it is rounded up only once.
    EXPECT_EQ(level["display"]["monthly"], monthly_text(yearly));
    EXPECT_EQ(level["display"]["years"], years_text(level["from_year"].get<int>(), level["to_year"].get<int>()));
  };
  for (const auto& child : json["children"]) check_figures(child["figures"]);
  check_figures(json["family"]["figures"]);

  // Both children cost 24,000 a year today for four years.
  EXPECT_EQ(json["children"][0]["figures"]["display"]["cost_today"], "96,000");
  // The example's rates, the same for both children: 5 % cost rise, 6 %
  // growth on each account; each saves from the current year to the year
  // before school.
  for (std::size_t c = 0; c < 2; ++c) {
    const nlohmann::ordered_json& a = json["children"][c]["assumptions"];
    EXPECT_EQ(a["display"]["inflation_rate"], "5 %");
    EXPECT_EQ(a["display"]["parental_growth_rate"], "6 %");
    EXPECT_EQ(a["display"]["student_growth_rate"], "6 %");
    EXPECT_EQ(a["saving_from"], 2026);
    // The school year is a string in the JSON, while the saving years are numbers, so it is
    // converted before the subtraction. A start in 2035 gives 2034 as the last saving year.
    const int school = std::stoi(a["school_start_year"].get<std::string>());
    EXPECT_EQ(a["saving_to"], school - 1);
    EXPECT_EQ(a["display"]["saving_years"], "2026\u2013" + std::to_string(school - 1));
  }
  // Each year of the schedule has texts of its own, because the family's deposit falls once the
  // first child stops saving.
  for (const auto& year : json["family"]["level_schedule"]) {
    EXPECT_EQ(year["display"]["deposit"], whole_units(year["deposit"].get<double>()));
    EXPECT_EQ(year["display"]["monthly"], monthly_text(year["deposit"].get<double>()));
  }
}

}  // namespace
}  // namespace zor::planning
