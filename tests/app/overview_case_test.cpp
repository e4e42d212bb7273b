// The overview's line of a family and the defaults of a new plan as use
// cases: their forms say each figure as the display rules word it, and the
// overview's figures are those of the summary and of the risk run without
// extra deposits.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "app/overview_case.h"
#include "app/plan_defaults.h"
#include "app/planning_cases.h"
#include "app/risk_case.h"
#include "app/settings.h"
#include "planfile/plan_document.h"

namespace zor::app {
namespace {

using Json = nlohmann::json;

constexpr CalendarDate kToday{2026, 12, 21};

TEST(OverviewCase, EachFigureCarriesTheTextAPersonReadsItIn) {
  struct Case {
    const char* what;
    OverviewAnswer answer;
    Json display;
    Json monthly;
    std::string text;
  } cases[] = {
      // 99.96 % is no whole plan; 12,001 a year is 1,000.08 a month, 1,001
      // so that twelve cover it; a chance of 0.99961 is not a sure thing.
      {"a shortfall", {99.96, true, 1234.5, 12001.0, 0.99961},
       Json{{"funded_share_percent", "99.9 %"}, {"shortfall", "1,235"}, {"monthly", "1,001"},
            {"chance_paid_in_full", "99.9 %"}},
       1001,
       "  Funded share:         99.9 %\n"
       "  Shortfall:            1,235\n"
       "  To budget:            1,001 a month\n"
       "  Chance paid in full:  99.9 %\n"},
      // More than any deposit can close, and no school costs at all.
      {"no deposit closes it", {std::nullopt, true, 50000, std::nullopt, 0.25},
       Json{{"funded_share_percent", nullptr}, {"shortfall", "50,000"}, {"monthly", nullptr},
            {"chance_paid_in_full", "25 %"}},
       nullptr,
       "  Funded share:         no school costs\n"
       "  Shortfall:            50,000\n"
       "  To budget:            more than a deposit can close\n"
       "  Chance paid in full:  25 %\n"},
  };
  for (const Case& c : cases) {
    const Json json = Json::parse(c.answer.json());
    EXPECT_EQ(json["display"], c.display) << c.what;
    EXPECT_EQ(json["monthly"], c.monthly) << c.what;
    EXPECT_EQ(json["outcome"], "shortfall") << c.what;
    EXPECT_EQ(c.answer.form("text"), c.text) << c.what;
    EXPECT_EQ(c.answer.form("json"), c.answer.json()) << c.what;
  }
}

TEST(OverviewCase, TheFiguresAreTheSummarysAndTheRiskRunsWithoutExtraDeposits) {
  const PlanDocument document = sample_document(kToday);
  const Plan plan = resolve_plan(document, kToday);
  OverviewRequest request = overview_request(NamedSettings(), kToday);
  request.threads = 2;
  const OverviewAnswer answer = overview(document, plan, request);

  const planning::SummaryFigures family = summary(document, plan, summary_request(NamedSettings(), kToday)).summary.family;
  EXPECT_EQ(answer.funded_share, family.funded_share);
  EXPECT_EQ(answer.shortfall, family.shortfall());
  EXPECT_EQ(answer.unpaid, family.shortfall() ? family.unpaid_costs : 0);
  EXPECT_EQ(answer.yearly, family.shortfall() ? family.level.yearly : std::optional<double>(0.0));

  NamedSettings no_deposits;
  no_deposits.set("solve_deposits", "false");
  const RiskRequest asked = risk_request(no_deposits, kToday, kMostPaths);
  EXPECT_EQ(answer.chance, risk(risk_run(document, plan, asked), kToday).report.family.chance);
}

TEST(DefaultsCase, TheRatesCarryTheirTextAndTheNewPlansFamilyTable) {
  const DefaultsAnswer answer = defaults(defaults_request(NamedSettings()));
  const Json json = Json::parse(answer.form("json"));
  for (const char* rate : {"inflation_rate", "growth_rate"}) {
    const double percent = json[rate]["percent"].get<double>();
    // One decimal at most, as the published figures are rounded.
    EXPECT_DOUBLE_EQ(percent * 10, std::round(percent * 10)) << rate;
    EXPECT_EQ(json[rate]["display"].get<std::string>().ends_with(" %"), true) << rate;
    EXPECT_FALSE(json[rate]["basis"].get<std::string>().empty()) << rate;
  }
  EXPECT_EQ(json["family"]["inflation_rate"], json["inflation_rate"]["percent"]);
  EXPECT_EQ(json["family"]["student_growth_rate"], json["growth_rate"]["percent"]);
  EXPECT_NE(answer.form("text").find(json["inflation_rate"]["display"].get<std::string>() + " a year"),
            std::string::npos);
}

}  // namespace
}  // namespace zor::app
