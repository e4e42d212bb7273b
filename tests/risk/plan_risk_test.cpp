// The plan's risk settings: the [risk] table, a child's [children.risk]
// glide path, a scenario's own ([scenarios.risk], [scenarios.children.risk]),
// in TOML and JSON, written back, and what the risk run makes of them: its
// settings, and each child's deposit window within the saving years.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "planfile/plan_document.h"
#include "planning/family_summary.h"
#include "planning/scenarios.h"
#include "planning/two_children.h"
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

// Reads kPlan once and checks it at two stages: first the document, which holds what was written,
// in percent and with unset keys left unset, then the RiskSettings made from it, where shares are
// fractions and gaps are filled.
TEST(PlanRisk, TheRiskTableAndAChildsGlidePathAreRead) {
  const PlanDocument document = read_plan_document(kPlan);
  EXPECT_EQ(document.risk.paths, 5000);
  EXPECT_EQ(document.risk.seed, 42);
  EXPECT_EQ(document.risk.target_chance, 80);
  EXPECT_EQ(document.risk.mode, "historical");
  EXPECT_EQ(document.risk.block_years, 3);
  ASSERT_TRUE(document.risk.glide.final_mix);
  // The order is stocks, bonds, cash. The ASSERT above it stops the test before an empty optional
  // is dereferenced.
  EXPECT_EQ(*document.risk.glide.final_mix, (PlanMix{10, 70, 20}));
  ASSERT_EQ(document.children.size(), 2u);
  // Nell's mix names no cash, and the left-out share reads as 0: 90 + 10 + 0 = 100.
  EXPECT_EQ(document.children[0].risk.start_mix, (PlanMix{90, 10, 0}));
  EXPECT_EQ(document.children[0].risk.glide_years, 10);
  // Oskar has no [children.risk] table, so his glide path must equal a default one. Values
  // inherited from [risk] show up only in the settings, not here.
  EXPECT_EQ(document.children[1].risk, PlanGlidePath{});
  // Place paths count children from 1, while the vector counts from 0: "children[1]" is Nell, the
  // same child as document.children[0].
  EXPECT_EQ(document.place_of("children[1].risk").line, 11);

  // What the run takes: the child's keys over [risk]'s over the default
  // glide path; the student account's left-out keys are the parental's.
  const RiskSettings settings = risk_settings_of(document);
  EXPECT_EQ(settings.paths, 5000u);
  EXPECT_EQ(settings.market.seed, 42u);
  // The percentage 80 becomes the fraction 0.8; the comparison allows for rounding in that
  // conversion.
  EXPECT_DOUBLE_EQ(settings.target, 0.8);
  EXPECT_EQ(settings.market.mode, MarketMode::historical);
  EXPECT_EQ(settings.market.block_years, 3);
  // The settings' per-child arrays are indexed by the child's number from 1, so Nell is at 1 here
  // and Oskar at 2, one more than their places in document.children.
  const GlidePath nell = settings.parental_mix[1];
  EXPECT_EQ(nell.start, (AssetMix{0.9, 0.1, 0}));
  // Nell sets no final_mix, so this is [risk]'s 10 / 70 / 20 as fractions, while her start and
  // glide years are her own.
  EXPECT_EQ(nell.final, (AssetMix{0.1, 0.7, 0.2}));
  EXPECT_EQ(nell.glide_years, 10);
  // Nell gives the student account a final mix only, so its start falls back to her parental start
  // of 90 / 10, not to the default path's.
  EXPECT_EQ(settings.student_mix[1].start, nell.start);
  EXPECT_EQ(settings.student_mix[1].final, (AssetMix{0, 0, 1}));
  // Oskar shows the other two layers: his final mix comes from [risk], and his start and glide
  // years, which neither he nor [risk] sets, from default_glide_path().
  const GlidePath oskar = settings.parental_mix[2];
  EXPECT_EQ(oskar.start, default_glide_path().start);
  EXPECT_EQ(oskar.final, (AssetMix{0.1, 0.7, 0.2}));
  EXPECT_EQ(oskar.glide_years, default_glide_path().glide_years);
}

// Each format is written from the same document and read back, and the values are compared rather
// than the texts, so the layout of the written file is free to change.
TEST(PlanRisk, TheSettingsRoundTripThroughTomlAndJson) {
  const PlanDocument document = read_plan_document(kPlan);
  const PlanDocument from_toml = read_plan_document(write_plan_document(document));
  const PlanDocument from_json = read_plan_document_json(write_plan_document_json(document));
  for (const PlanDocument* again : {&from_toml, &from_json}) {
    EXPECT_EQ(again->risk, document.risk);
    ASSERT_EQ(again->children.size(), 2u);
    EXPECT_EQ(again->children[0].risk, document.children[0].risk);
    // Oskar's path must come back still unset. If the writer filled in inherited values, a later
    // change to [risk] would no longer reach him.
    EXPECT_EQ(again->children[1].risk, PlanGlidePath{});
  }
  // A plan without risk settings is written as before: no [risk] table.
  PlanDocument plain = document;
  // Both levels have to be cleared, because the search below is for the bare word "risk", which
  // would also match [children.risk]. It works only while no name or other key in kPlan contains
  // that word.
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
  // Only mode and glide_years are set here. One lies directly in the settings and one in the
  // nested glide path, so the overlay is checked key by key at both depths.
  PlanRiskSettings over;
  over.mode = "lognormal";
  over.glide.glide_years = 5;
  const PlanRiskSettings both = overlaid(base, over);
  EXPECT_EQ(both.paths, 5000);
  EXPECT_EQ(both.mode, "lognormal");
  EXPECT_EQ(both.glide.start_mix, (PlanMix{70, 30, 0}));
  EXPECT_EQ(both.glide.glide_years, 5);
  // An overlay with nothing set must change nothing, since an unset key means "keep the base's"
  // and not "reset to the default".
  EXPECT_EQ(overlaid(base, PlanRiskSettings{}), base);
}

TEST(PlanRisk, BadRiskSettingsAreRefusedWithTheirPlace) {
  // Messages are compared whole, with lines and columns counted from 1. A bad value is placed at
  // the value: after "mode = " that is column 8. An unknown key is placed at the key, hence column
  // 1, or column 28 for gold inside its mix. The shares 160 and -60 add up to 100, so only the
  // range check on each share can refuse them.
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
      // Reached only when the text was accepted. Without this line a case that throws nothing
      // would pass unnoticed.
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

// The plan of the scenario tests: [risk] and a child's glide path, and
// scenarios with risk settings of their own.
constexpr const char* kScenarios = R"(
[[scenarios]]
name = "More paths"
[scenarios.risk]
paths = 20000
seed = 7

[[scenarios]]
name = "Dearer, surer"
inflation_rate = 7
[scenarios.risk]
target_chance = 95
final_mix = { stocks = 0, bonds = 50, cash = 50 }
[[scenarios.children]]
child = "Nell"
saving_to = 2028
[scenarios.children.risk]
glide_years = 4
student_start_mix = { stocks = 50, bonds = 50 }
[[scenarios.children]]
child = 2
[scenarios.children.risk]
start_mix = { stocks = 100 }
)";

// Applies each scenario in turn with with_scenario and follows the result through
// risk_settings_of, so both the merged document and the settings the run receives are checked.
TEST(ScenarioRisk, AScenariosRiskKeysOverrideThePlansKeyByKey) {
  const PlanDocument document = read_plan_document(std::string(kPlan) + kScenarios);
  ASSERT_EQ(document.scenarios.size(), 2u);
  PlanDocument plain = document;
  // The plan is compared by its written text further down. With the scenarios cleared here, that
  // equality also demands that with_scenario returns a plan that writes no scenarios of its own.
  plain.scenarios.clear();
  plain.places.clear();

  // Only the paths and the seed: the rest of the plan and of [risk] stays.
  PlanDocument more = planning::with_scenario(document, 0);
  // with_scenario counts scenarios from 0, so index 0 is "More paths"; the paths in error messages
  // count them from 1.
  EXPECT_EQ(more.risk.paths, 20000);
  EXPECT_EQ(more.risk.seed, 7);
  more.places.clear();
  PlanDocument expected = plain;
  expected.risk.paths = 20000;
  expected.risk.seed = 7;
  // Comparing the whole text catches a change to any written key, not just to the few that are
  // checked one by one.
  EXPECT_EQ(write_plan_document(more), write_plan_document(expected));
  const RiskSettings settings = risk_settings_of(more);
  EXPECT_EQ(settings.paths, 20000u);
  EXPECT_EQ(settings.market.seed, 7u);
  EXPECT_DOUBLE_EQ(settings.target, 0.8);
  EXPECT_EQ(settings.market.mode, MarketMode::historical);
  EXPECT_EQ(settings.market.block_years, 3);

  // The plan and the target: the inflation for every child, Nell's saving
  // years, the target and [risk]'s final mix; each child's glide keys over
  // its own, the keys they leave out the child's own, then [risk]'s.
  const PlanDocument dearer = planning::with_scenario(document, 1);
  EXPECT_EQ(dearer.children[0].inflation_rate, 7);
  EXPECT_EQ(dearer.children[1].inflation_rate, 7);
  EXPECT_EQ(dearer.children[0].saving_to, 2028);
  EXPECT_EQ(dearer.risk.target_chance, 95);
  EXPECT_EQ(dearer.risk.paths, 5000);
  EXPECT_EQ(dearer.risk.glide.final_mix, (PlanMix{0, 50, 50}));
  EXPECT_EQ(dearer.children[0].risk.start_mix, (PlanMix{90, 10, 0}));  // the plan's child's own
  // The scenario's 4 replaces the 10 of Nell's own table, while the start_mix and
  // student_final_mix that the scenario leaves out stay as the plan has them.
  EXPECT_EQ(dearer.children[0].risk.glide_years, 4);
  EXPECT_EQ(dearer.children[0].risk.student_final_mix, (PlanMix{0, 0, 100}));
  EXPECT_EQ(dearer.children[0].risk.student_start_mix, (PlanMix{50, 50, 0}));
  // This scenario picks Nell by name and Oskar by number, "child = 2", so both ways of naming a
  // child are covered.
  EXPECT_EQ(dearer.children[1].risk.start_mix, (PlanMix{100, 0, 0}));
  const RiskSettings surer = risk_settings_of(dearer);
  EXPECT_DOUBLE_EQ(surer.target, 0.95);
  EXPECT_EQ(surer.paths, 5000u);
  EXPECT_EQ(surer.parental_mix[1].start, (AssetMix{0.9, 0.1, 0}));
  // Neither Nell nor her scenario entry sets a final mix, so it comes from [risk] after the
  // scenario has changed it: 0 / 50 / 50 instead of 10 / 70 / 20.
  EXPECT_EQ(surer.parental_mix[1].final, (AssetMix{0, 0.5, 0.5}));
  EXPECT_EQ(surer.parental_mix[1].glide_years, 4);
  // The student start is now set by the scenario, so it no longer follows the parental start of 90
  // / 10 as it does in the plan alone.
  EXPECT_EQ(surer.student_mix[1].start, (AssetMix{0.5, 0.5, 0}));
  EXPECT_EQ(surer.student_mix[1].final, (AssetMix{0, 0, 1}));
  EXPECT_EQ(surer.parental_mix[2].start, (AssetMix{1, 0, 0}));
  EXPECT_EQ(surer.parental_mix[2].final, (AssetMix{0, 0.5, 0.5}));
  // Nell's saving has a last year but no first one, so the first stays empty rather than being
  // filled with a year. Oskar's two ends are both unset.
  EXPECT_EQ(surer.saving_years[1], (planning::SavingYears{std::nullopt, 2028}));
  EXPECT_EQ(surer.saving_years[2], planning::SavingYears{});

  // The comparison's table says what the scenarios set.
  const std::vector<std::string> changes = planning::scenario_descriptions(document, 1);
  // Whole entries are matched, so the key order counts too. An entry lists the keys a scenario
  // sets and not their values, and a child's entry ends with the child's name.
  EXPECT_NE(std::find(changes.begin(), changes.end(), "risk settings: target_chance, final_mix"), changes.end());
  EXPECT_NE(std::find(changes.begin(), changes.end(), "risk settings: glide_years, student_start_mix (Nell)"),
            changes.end());
}

TEST(ScenarioRisk, ScenarioRiskTablesAreWrittenBackExactly) {
  const PlanDocument document = read_plan_document(std::string(kPlan) + kScenarios);
  const std::string toml = write_plan_document(document);
  const PlanDocument from_toml = read_plan_document(toml);
  const PlanDocument from_json = read_plan_document_json(write_plan_document_json(document));
  for (const PlanDocument* again : {&from_toml, &from_json}) {
    EXPECT_EQ(again->scenarios, document.scenarios);
    EXPECT_EQ(again->risk, document.risk);
  }
  // Writing what was read must give the same text again, so repeated loading and saving does not
  // alter a file.
  EXPECT_EQ(write_plan_document(from_toml), toml);
  EXPECT_EQ(write_plan_document_json(from_json), write_plan_document_json(document));
  EXPECT_NE(toml.find("[scenarios.risk]\npaths = 20000\nseed = 7\n"), std::string::npos) << toml;
  // The scenario was written as { stocks = 100 }, but a mix is put out with all three shares, the
  // left-out ones as 0.
  EXPECT_NE(toml.find("[scenarios.children.risk]\nstart_mix = { stocks = 100, bonds = 0, cash = 0 }\n"),
            std::string::npos)
      << toml;
  // Scenarios without risk settings are written as before.
  PlanDocument without = document;
  // The plan's own [risk] and [children.risk] stay in place here, which is why the searches below
  // look for the longer table names and not for "risk" alone.
  for (PlanScenario& scenario : without.scenarios) {
    scenario.risk = {};
    for (ScenarioChild& child : scenario.children) child.risk = {};
  }
  EXPECT_EQ(write_plan_document(without).find("scenarios.risk"), std::string::npos);
  EXPECT_EQ(write_plan_document(without).find("scenarios.children.risk"), std::string::npos);
}

TEST(ScenarioRisk, BadScenarioRiskSettingsAreRefusedWithTheirPath) {
  const std::string first = "[[scenarios]]\nname = \"a\"\n[[scenarios]]\nname = \"b\"\n";
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {first + "[scenarios.risk]\npaths = 0\n",
       "line 6, column 9: scenarios[2].risk.paths: expected a whole number from 1 to 100000000"},
      {first + "[scenarios.risk]\nmode = \"normal\"\n",
       "line 6, column 8: scenarios[2].risk.mode: expected \"lognormal\" or \"historical\", not \"normal\""},
      {first + "[scenarios.risk]\nfinal_mix = { stocks = 60 }\n",
       "line 6, column 13: scenarios[2].risk.final_mix: the shares of stocks, bonds and cash add up to 60, not 100"},
      {first + "[scenarios.risk]\nseeds = 4\n", "line 6, column 1: scenarios[2].risk.seeds: unknown field; did you mean seed?"},
      {first + "[scenarios.risk]\ninflation_rate = 7\n",
       "line 6, column 1: scenarios[2].risk.inflation_rate: unknown field here; it belongs in a [[scenarios]] table or "
       "in a [[scenarios.children]] table"},
      {first + "risk = 4\n", "line 5, column 8: scenarios[2].risk: expected a [scenarios.risk] table, found a whole number"},
      {first + "paths = 100\n",
       "line 5, column 1: scenarios[2].paths: unknown field here; it belongs in a [scenarios.risk] table"},
      {first + "glide_years = 3\n",
       "line 5, column 1: scenarios[2].glide_years: unknown field here; it belongs in a [scenarios.risk] table (for "
       "every child) or in a [scenarios.children.risk] table (for one child)"},
      {first + "[[scenarios.children]]\nchild = 1\n[scenarios.children.risk]\npaths = 100\n",
       "line 8, column 1: scenarios[2].children[1].risk.paths: unknown field here; it belongs in a [scenarios.risk] "
       "table"},
      {first + "[[scenarios.children]]\nchild = 1\n[scenarios.children.risk]\nglide_years = 52\n",
       "line 8, column 15: scenarios[2].children[1].risk.glide_years: expected a whole number from 0 to 51"},
  };
  for (const auto& c : cases) {
    try {
      read_plan_document(c.text);
      // As in the plan's own cases, a text that is read without an exception has to be reported as
      // a failure here.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const PlanFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  // JSON: the same checks and paths, without places.
  try {
    // The error sits in the second scenario again, so the path is also checked for its index when
    // there is no line to go by.
    read_plan_document_json(R"({"scenarios": [{"name": "a"}, {"name": "b", "risk": {"paths": 0}}]})");
    ADD_FAILURE();
  } catch (const PlanFileError& e) {
    EXPECT_EQ(std::string(e.what()), "scenarios[2].risk.paths: expected a whole number from 1 to 100000000");
  }
}

// The risk's deposit window of each child is the summary's level deposit
// window, saving years and all: Mira (school 2035) and Oskar (2040) on
// 2026-03-05.
TEST(ScenarioRisk, TheDepositWindowKeepsToTheSavingYearsAsTheSummarysDoes) {
  // With nothing set, a window runs from the planning year to the year before school: 2026 to 2034
  // for Mira. Oskar's own keys win over [family]'s, and his saving_to of 2045 is cut to 2039. In
  // the last case both windows are 2026 to 2026, though Mira's saving ended in 2024, so the window
  // alone does not show that saving is over.
  const struct {
    const char* family;  // [family] lines
    const char* oskar;   // Oskar's own lines
    DepositWindow mira;
    DepositWindow oskar_window;
  } cases[] = {
      {"", "", {2026, 2034}, {2026, 2039}},
      {"saving_from = 2029\n", "", {2029, 2034}, {2029, 2039}},
      {"saving_to = 2031\n", "saving_to = 2045\n", {2026, 2031}, {2026, 2039}},
      {"saving_from = 2027\nsaving_to = 2030\n", "saving_from = 2036\nsaving_to = 2038\n", {2027, 2030}, {2036, 2038}},
      {"saving_from = 2037\n", "", {2037, 2037}, {2037, 2039}},  // Mira's saving starts in school
      {"saving_to = 2024\n", "saving_to = 2026\n", {2026, 2026}, {2026, 2026}},  // Mira's ended before
  };
  for (const auto& c : cases) {
    std::string text = zortest::two_children_text();
    // A replace of length 0 inserts the lines before the first "fall_spring", which must lie in
    // [family]; the next line does the same before "rollover_choice" in Oskar's table. Each
    // inserted line brings its own line break. If a key were gone from the text, find would give
    // npos and replace would throw.
    text.replace(text.find("fall_spring"), 0, c.family);
    text.replace(text.find("rollover_choice"), 0, c.oskar);
    const PlanDocument document = read_plan_document(text);
    const Plan plan = resolve_plan(document, zortest::kPlanningDate);
    const planning::FamilySummary summary =
        planning::summarize(plan, zortest::kPlanningDate, planning::saving_years(document));
    RiskSettings settings = risk_settings_of(document);
    // The checks below look at windows and at whether counts and amounts are zero, not at exact
    // chances, so a run of 40 paths is enough.
    settings.paths = 40;
    settings.workers = 1;
    const RiskReport risk = run_risk(plan, zortest::kPlanningDate, settings);
    ASSERT_EQ(risk.children.size(), 2u);
    const DepositWindow expected[] = {c.mira, c.oskar_window};
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(std::string(c.family) + c.oskar + "child " + std::to_string(k + 1));
      // Each window is checked against the table and against the summary. Agreement between the
      // two alone would not show an error they share.
      const planning::DepositWindow& level = summary.children[k].figures.level.window;
      const DepositAnswer& d = risk.children[k].deposit;
      EXPECT_EQ(d.window.from_year, expected[k].from_year);
      EXPECT_EQ(d.window.to_year, expected[k].to_year);
      EXPECT_EQ(d.window.from_year, level.from_year);
      EXPECT_EQ(d.window.to_year, level.to_year);
      // No saving year left: the summary says why, and the risk makes no
      // deposit (only the paths paid as planned count).
      const std::optional<std::string>& why = summary.children[k].figures.level.impossible;
      // The two must agree in both directions: saving_ended is set exactly when the summary's
      // reason starts with these words. A deposit that is impossible for another reason must leave
      // it empty.
      EXPECT_EQ(d.saving_ended.has_value(), why && why->starts_with("the saving years end in")) << why.value_or("");
      if (d.saving_ended) {
        EXPECT_EQ(d.per_year, 0);
        // Together with the next check this means reachable must be false: no deposit is made and
        // some paths still fall short.
        EXPECT_EQ(d.reachable, d.unreachable_paths == 0);
        EXPECT_GT(d.unreachable_paths, 0u);  // Mira is short on every path without deposits
      }
    }
  }
  // The options still override: --from and --to replace the saving years'
  // ends (and a last year given lets the deposit be made).
  std::string text = zortest::two_children_text();
  // On its own this last year would end the saving before the planning date, as in the last case
  // of the table, so the results below can only come from the two options.
  text.replace(text.find("fall_spring"), 0, "saving_to = 2024\n");
  const PlanDocument document = read_plan_document(text);
  RiskSettings settings = risk_settings_of(document);
  settings.paths = 40;
  settings.workers = 1;
  // The options go into the finished settings, after risk_settings_of has taken over the plan's
  // saving years, so both are present and the run has to prefer the options.
  settings.deposit_from = 2029;
  settings.deposit_to = 2033;
  const RiskReport risk = run_risk(resolve_plan(document, zortest::kPlanningDate), zortest::kPlanningDate, settings);
  EXPECT_EQ(risk.children[0].deposit.window.from_year, 2029);
  EXPECT_EQ(risk.children[0].deposit.window.to_year, 2033);
  // The plan's last year of 2024 must no longer count as an end to saving once deposit_to is
  // given; a positive deposit is then found within 2029 to 2033.
  EXPECT_FALSE(risk.children[0].deposit.saving_ended);
  EXPECT_TRUE(risk.children[0].deposit.reachable);
  EXPECT_GT(risk.children[0].deposit.per_year, 0);
}

}  // namespace
}  // namespace zor::risk
