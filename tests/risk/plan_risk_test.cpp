// The plan's risk settings: the [risk] table, a child's [children.risk]
// glide path, in TOML and JSON, written back, and what the risk run makes
// of them.

#include <gtest/gtest.h>

#include <string>

#include "planfile/plan_document.h"
#include "risk/risk_settings.h"

namespace zor::risk {
namespace {

constexpr const char* kPlan = R"(
[family]
inflation_rate = 5

[[children]]
name = "Nell"
school_start_year = 2030
[[children.cost_groups]]
present_cost = 20000
years = 4
[children.risk]
start_mix = { stocks = 90, bonds = 10 }
glide_years = 10
student_final_mix = { stocks = 0, bonds = 0, cash = 100 }

[[children]]
name = "Oskar"
school_start_year = 2033

[risk]
paths = 5000
seed = 42
target_chance = 80
mode = "historical"
block_years = 3
final_mix = { stocks = 10, bonds = 70, cash = 20 }
)";

TEST(PlanRisk, TheRiskTableAndAChildsGlidePathAreRead) {
  const PlanDocument document = read_plan_document(kPlan);
  EXPECT_EQ(document.risk.paths, 5000);
  EXPECT_EQ(document.risk.seed, 42);
  EXPECT_EQ(document.risk.target_chance, 80);
  EXPECT_EQ(document.risk.mode, "historical");
  EXPECT_EQ(document.risk.block_years, 3);
  ASSERT_TRUE(document.risk.glide.final_mix);
  EXPECT_EQ(*document.risk.glide.final_mix, (PlanMix{10, 70, 20}));
  ASSERT_EQ(document.children.size(), 2u);
  EXPECT_EQ(document.children[0].risk.start_mix, (PlanMix{90, 10, 0}));
  EXPECT_EQ(document.children[0].risk.glide_years, 10);
  EXPECT_EQ(document.children[1].risk, PlanGlidePath{});
  EXPECT_EQ(document.place_of("children[1].risk").line, 11);

  // What the run takes: the child's keys over [risk]'s over the default
  // glide path; the student account's left-out keys are the parental's.
  const RiskSettings settings = risk_settings_of(document);
  EXPECT_EQ(settings.paths, 5000u);
  EXPECT_EQ(settings.market.seed, 42u);
  EXPECT_DOUBLE_EQ(settings.target, 0.8);
  EXPECT_EQ(settings.market.mode, MarketMode::historical);
  EXPECT_EQ(settings.market.block_years, 3);
  const GlidePath nell = settings.parental_mix[1];
  EXPECT_EQ(nell.start, (AssetMix{0.9, 0.1, 0}));
  EXPECT_EQ(nell.final, (AssetMix{0.1, 0.7, 0.2}));
  EXPECT_EQ(nell.glide_years, 10);
  EXPECT_EQ(settings.student_mix[1].start, nell.start);
  EXPECT_EQ(settings.student_mix[1].final, (AssetMix{0, 0, 1}));
  const GlidePath oskar = settings.parental_mix[2];
  EXPECT_EQ(oskar.start, default_glide_path().start);
  EXPECT_EQ(oskar.final, (AssetMix{0.1, 0.7, 0.2}));
  EXPECT_EQ(oskar.glide_years, default_glide_path().glide_years);
}

TEST(PlanRisk, TheSettingsRoundTripThroughTomlAndJson) {
  const PlanDocument document = read_plan_document(kPlan);
  const PlanDocument from_toml = read_plan_document(write_plan_document(document));
  const PlanDocument from_json = read_plan_document_json(write_plan_document_json(document));
  for (const PlanDocument* again : {&from_toml, &from_json}) {
    EXPECT_EQ(again->risk, document.risk);
    ASSERT_EQ(again->children.size(), 2u);
    EXPECT_EQ(again->children[0].risk, document.children[0].risk);
    EXPECT_EQ(again->children[1].risk, PlanGlidePath{});
  }
  // A plan without risk settings is written as before: no [risk] table.
  PlanDocument plain = document;
  plain.risk = {};
  plain.children[0].risk = {};
  EXPECT_EQ(write_plan_document(plain).find("risk"), std::string::npos);
  EXPECT_EQ(write_plan_document_json(plain).find("risk"), std::string::npos);
}

TEST(PlanRisk, AScenariosRiskSettingsOverlayThePlans) {
  PlanRiskSettings base;
  base.paths = 5000;
  base.mode = "historical";
  base.glide.start_mix = PlanMix{70, 30, 0};
  base.glide.glide_years = 12;
  PlanRiskSettings over;
  over.mode = "lognormal";
  over.glide.glide_years = 5;
  const PlanRiskSettings both = overlaid(base, over);
  EXPECT_EQ(both.paths, 5000);
  EXPECT_EQ(both.mode, "lognormal");
  EXPECT_EQ(both.glide.start_mix, (PlanMix{70, 30, 0}));
  EXPECT_EQ(both.glide.glide_years, 5);
  EXPECT_EQ(overlaid(base, PlanRiskSettings{}), base);
}

TEST(PlanRisk, BadRiskSettingsAreRefusedWithTheirPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[risk]\nmode = \"normal\"\n", "line 2, column 8: risk.mode: expected \"lognormal\" or \"historical\", not \"normal\""},
      {"[risk]\npaths = 0\n", "line 2, column 9: risk.paths: expected a whole number from 1 to 100000000"},
      {"[risk]\nstart_mix = { stocks = 60, bonds = 30 }\n",
       "line 2, column 13: risk.start_mix: the shares of stocks, bonds and cash add up to 90, not 100"},
      {"[risk]\nstart_mix = { stocks = 60, gold = 40 }\n",
       "line 2, column 28: risk.start_mix.gold: unknown field; a mix has stocks, bonds and cash, in percent"},
      {"[risk]\nstart_mix = { stocks = 160, bonds = -60 }\n",
       "line 2, column 24: risk.start_mix.stocks: expected a share from 0 to 100 percent"},
      {"[risk]\nstart_mix = 60\n",
       "line 2, column 13: risk.start_mix: expected a mix such as { stocks = 60, bonds = 30, cash = 10 }, found a whole "
       "number"},
      {"[risk]\nglide_years = 60\n", "line 2, column 15: risk.glide_years: expected a whole number from 0 to 51"},
      {"[[children]]\nname = \"A\"\n[children.risk]\npaths = 100\n",
       "line 4, column 1: children[1].risk.paths: unknown field here; it belongs in the [risk] table"},
      {"[family]\nglide_years = 4\n",
       "line 2, column 1: family.glide_years: unknown field here; it belongs in the [risk] table (for every child) or "
       "in a [children.risk] table (for one child)"},
      {"[risk]\nseeds = 4\n", "line 2, column 1: risk.seeds: unknown field; did you mean seed?"},
      {"risk = 4\n", "line 1, column 8: risk: expected a [risk] table, found a whole number"},
  };
  for (const auto& c : cases) {
    try {
      read_plan_document(c.text);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const PlanFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  // JSON: the same checks, without places.
  try {
    read_plan_document_json(R"({"risk": {"mode": "normal"}})");
    ADD_FAILURE();
  } catch (const PlanFileError& e) {
    EXPECT_EQ(std::string(e.what()), "risk.mode: expected \"lognormal\" or \"historical\", not \"normal\"");
  }
}

}  // namespace
}  // namespace zor::risk
