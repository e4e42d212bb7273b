/*
 * Tests how scenarios are read from a plan file, written back, and applied to the plan by
 * with_scenario, and how the school-type presets that a scenario may name are loaded.
 * with_scenario takes a document and a scenario's index and returns a document with the values
 * written in; resolve_plan and check_plan then treat it like any other plan. Errors come at two
 * stages: the reader refuses what is malformed, while a child, preset or cost group that does not
 * exist is found when the scenario is applied or the plan is checked.
 */
#include "planning/scenarios.h"

#include <gtest/gtest.h>

#include <string>

#include "planfile/plan_document.h"
#include "planning/plan_checks.h"
#include "planning/school_presets.h"
#include "scenario_plans.h"

namespace zor::planning {
namespace {

// Indexes into scenarios count from 0: 0 is the inflation, 1 Mira's college, 2 the later saving
// and 3 the sum now.
PlanDocument four_scenarios() { return read_plan_document(zortest::four_scenarios_text()); }

TEST(Scenarios, ThePlanFileHoldsThemAndWritesThemBackInTomlAndJson) {
  const PlanDocument document = four_scenarios();
  ASSERT_EQ(document.scenarios.size(), 4u);
  EXPECT_EQ(document.client.family_name, "The Alder family");
  EXPECT_EQ(document.client.firm, "Quill & Fenn Planning");
  EXPECT_EQ(document.scenarios[0].name, "7 % inflation");
  EXPECT_EQ(document.scenarios[0].values.inflation_rate, 7);
  ASSERT_EQ(document.scenarios[1].children.size(), 1u);
  EXPECT_EQ(document.scenarios[1].children[0].name, "Mira");
  EXPECT_EQ(document.scenarios[1].children[0].values.preset, "private-nonprofit-four-year");
  EXPECT_EQ(document.scenarios[2].values.saving_from, 2029);
  EXPECT_EQ(document.scenarios[3].values.sum_now, 10000);
  // Paths count from 1 while the vectors count from 0, so this is the child of
  // document.scenarios[1].children[0].
  EXPECT_EQ(document.place_of("scenarios[2].children[1].child").line, 40);

  // Written and read again, in TOML and in JSON (the workbench's form),
  // with a child named by number and a cost group of its own.
  PlanDocument more = document;
  more.client.planner = "Zoë Ørsted";  // not code page 437: the client's text is UTF-8
  // Named by number only; the name stays empty and has to come back empty. The start year is a
  // string, as it is in the plan itself.
  ScenarioChild oskar;
  oskar.number = 2;
  oskar.school_start_year = "2038";
  oskar.values.rollover_choice = 'P';
  // Group 1 at 30000.5: the half shows that neither form rounds the cost on the way.
  oskar.cost_groups.push_back({1, 30000.5});
  more.scenarios[1].children.push_back(oskar);
  // Both copies are compared with the document that was written, not with each other, so a loss
  // common to both forms shows too.
  for (const PlanDocument& back : {read_plan_document(write_plan_document(more)),
                                   read_plan_document_json(write_plan_document_json(more))}) {
    EXPECT_EQ(back.client, more.client);
    EXPECT_EQ(back.scenarios, more.scenarios);
  }
}

TEST(Scenarios, EachValueIsWrittenIntoThePlanAsAPersonWouldWriteIt) {
  PlanDocument document = four_scenarios();
  // Without a rate of his own Oskar would show 7 merely by taking the family's; the 4 proves that
  // the scenario replaces it.
  document.children[1].inflation_rate = 4;  // Oskar's own
  // The expected figures are taken from the preset, so new costs in the presets' file do not break
  // this test. The pointer is used unchecked, which relies on the name being among the built-in
  // presets.
  const SchoolPreset& privately = *find_school_preset("private-nonprofit-four-year");

  // For every child: a child's own rate is replaced too.
  const PlanDocument inflation = with_scenario(document, 0);
  // The result is a plain plan without scenarios, so none can be applied to it a second time.
  EXPECT_TRUE(inflation.scenarios.empty());
  EXPECT_EQ(inflation.children[0].inflation_rate, 7);
  EXPECT_EQ(inflation.children[1].inflation_rate, 7);

  // The preset's costs and years; its growth for Mira, who takes the
  // family's inflation; her gifts and earnings stay.
  document.children[0].cost_groups[0].gifts_grants = 500;
  // A second group with one year, there only to be emptied: if its year stayed, Mira's costs would
  // run a year longer than the preset's school.
  document.children[0].cost_groups[1] = {1000, 0, 0, 1};
  const PlanDocument college = with_scenario(document, 1);
  const PlanDocumentChild& mira = college.children[0];
  EXPECT_EQ(mira.cost_groups[0].present_cost, privately.tuition_fees + privately.housing_food);
  EXPECT_EQ(mira.cost_groups[0].years, privately.school_years);
  EXPECT_EQ(mira.cost_groups[0].gifts_grants, 500);
  EXPECT_EQ(mira.cost_groups[1].years, 0) << "the other groups emptied";
  EXPECT_EQ(mira.inflation_rate, privately.yearly_growth_percent);
  EXPECT_EQ(college.children[1].cost_groups[0].present_cost, document.children[1].cost_groups[0].present_cost);

  // Saving from 2029: the plan's own deposits of 2026 to 2028 count as 0,
  // those from 2029 on stay as written; nothing moves.
  const PlanDocument later = with_scenario(document, 2);
  // with_scenario only notes the year and leaves the list of deposits as it is. The zeros appear
  // when the plan is resolved: 2026, 2027 and 2028 become 0, and the two deposits of 1200 for 2029
  // and 2030 stay in their places.
  EXPECT_EQ(later.children[0].saving_from, 2029);
  const Plan resolved = resolve_plan(later, zortest::kPlanningDate);
  EXPECT_EQ(resolved.children[0].annual_deposits, (std::vector<double>{0, 0, 0, 1200, 1200}));

  // The family's sum now goes into the first child's deposit of this year.
  const PlanDocument now = with_scenario(document, 3);
  // 1200 of the plan plus 10000 of the scenario. A sum given for the family is paid in once, not
  // once for each child.
  EXPECT_EQ(now.children[0].annual_deposits[0], 11200);
  EXPECT_EQ(now.children[1].annual_deposits, document.children[1].annual_deposits);
}

// Values come in two layers, the later one winning: first those for every child, then the child's
// own table. Within a layer the preset goes first, so that a rate or a cost given beside it
// replaces the preset's figure.
TEST(Scenarios, AChildsTableSetsItsOwnValuesAfterThoseForEveryChild) {
  PlanDocument document = four_scenarios();
  PlanScenario s;
  s.name = "both";
  s.values.preset = "public-two-year";
  s.values.rollover_choice = 'P';
  ScenarioChild oskar;
  oskar.number = 2;
  // Oskar gets a preset of his own, and then 6 % and a cost of 50000 on top of it, so each of the
  // three steps would show if it ran in the wrong order.
  oskar.values.preset = "public-four-year-out-of-state";
  oskar.values.inflation_rate = 6;
  oskar.values.sum_now = 2500;
  oskar.values.saving_to = 2033;
  oskar.school_start_year = "2041";
  oskar.cost_groups.push_back({1, 50000});
  s.children.push_back(oskar);
  document.scenarios = {s};
  const PlanDocument written = with_scenario(document, 0);
  const PlanDocumentChild& mira = written.children[0];
  const PlanDocumentChild& o = written.children[1];
  EXPECT_EQ(mira.cost_groups[0].years, 2);
  EXPECT_EQ(mira.inflation_rate, find_school_preset("public-two-year")->yearly_growth_percent);
  // The scenario sets 'P' for every child, but no child comes before Mira whose accounts could
  // roll over, so she keeps 'N'.
  EXPECT_EQ(mira.rollover_choice, 'N') << "the first child takes no rollover";
  EXPECT_EQ(o.rollover_choice, 'P');
  EXPECT_EQ(o.inflation_rate, 6) << "the scenario's inflation over the preset's growth";
  EXPECT_EQ(o.cost_groups[0].present_cost, 50000) << "the cost group after the preset";
  EXPECT_EQ(o.annual_deposits, (std::vector<double>{2500}));
  EXPECT_EQ(o.school_start_year, "2041");
  // A start year can also come from an age. Once the scenario writes the year, the age has to go,
  // or the plan would hold two answers to the same question.
  EXPECT_FALSE(o.age.has_value());
  EXPECT_EQ(o.saving_to, 2033);
}

TEST(Scenarios, ANameOrFieldThatIsNotThereIsAnErrorNamingIt) {
  struct Case {
    const char* what;
    const char* toml;
    const char* path;
    const char* reason;
  };
  // Each path leads to the field that holds the wrong name or number, not to the table around it,
  // and the reason begins with the scenario's name, as a plan may hold several.
  const Case cases[] = {
      {"no such child name", "[[scenarios]]\nname = \"x\"\n[[scenarios.children]]\nchild = \"Mia\"\ninflation_rate = 6\n",
       "scenarios[1].children[1].child",
       "scenario \"x\": the plan has no child named \"Mia\" (its children: Mira and Oskar; a name is matched "
       "exactly, or give the child's number)"},
      {"no such child number", "[[scenarios]]\nname = \"x\"\n[[scenarios.children]]\nchild = 3\n",
       "scenarios[1].children[1].child", "scenario \"x\": the plan has no child 3 (it has 2 children)"},
      {"no such preset", "[[scenarios]]\nname = \"y\"\npreset = \"ivy\"\n", "scenarios[1].preset",
       "scenario \"y\": there is no school-type preset \"ivy\" (the presets: public-two-year, "
       "public-four-year-in-state, public-four-year-out-of-state, private-nonprofit-four-year)"},
      {"no such cost group",
       "[[scenarios]]\nname = \"z\"\n[[scenarios.children]]\nchild = 1\n[[scenarios.children.cost_groups]]\ngroup = "
       "2\npresent_cost = 1\n",
       "scenarios[1].children[1].cost_groups[1].group", "scenario \"z\": Mira has 1 cost group; there is no cost group 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reading stands outside the try: these texts are well formed, and the error has to come from
    // with_scenario.
    const PlanDocument document = read_plan_document(zortest::two_children_text() + c.toml);
    try {
      with_scenario(document, 0);
      // ADD_FAILURE notes the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const PlanFileError& e) {
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.reason(), c.reason);
      EXPECT_GT(e.line(), 0);
    }
    // The plan's checks find it as an error.
    const CheckedPlan checked = check_plan(document, zortest::kPlanningDate);
    // ASSERT and not EXPECT, because the next lines use checks[0], which an empty list does not
    // have. Errors stand first, so checks[0] is the error even if warnings follow.
    ASSERT_EQ(checked.errors(), 1u);
    EXPECT_EQ(checked.checks[0].kind, "scenario");
    EXPECT_EQ(checked.checks[0].path, c.path);
  }
}

TEST(Scenarios, TheReaderRefusesAScenarioItCannotRead) {
  struct Case {
    const char* toml;
    const char* message;
  };
  // The place is the value when the value is wrong and the key when the key is wrong: in name =
  // "a" the value starts at column 8, while an unknown key starts at column 1. Something missing
  // is placed at the header of its table. A field known elsewhere is answered with the tables it
  // belongs in, instead of a similar spelling.
  const Case cases[] = {
      {"[[scenarios]]\ninflation_rate = 7\n", "line 1, column 1: scenarios[1]: a scenario needs a name (name = \"...\")"},
      {"[[scenarios]]\nname = \"a\"\n[[scenarios]]\nname = \"a\"\n",
       "line 4, column 8: scenarios[2].name: two scenarios are named \"a\""},
      {"[[scenarios]]\nname = \"a\"\ninflaton_rate = 7\n",
       "line 3, column 1: scenarios[1].inflaton_rate: unknown field; did you mean inflation_rate?"},
      {"[[scenarios]]\nname = \"a\"\n[[scenarios.children]]\npreset = \"x\"\n",
       "line 3, column 1: scenarios[1].children[1]: a scenario's child table needs the child: child = 2 (its number "
       "in the plan) or child = \"Name\""},
      {"[[scenarios]]\nname = \"a\"\n[[scenarios.children]]\nchild = 1.5\n",
       "line 4, column 9: scenarios[1].children[1].child: expected the child's number in the plan (1 for the first) "
       "or its name in quotes, found a number with a point"},
      {"[[children]]\nname = \"A\"\npreset = \"public-two-year\"\n",
       "line 3, column 1: children[1].preset: unknown field here; it belongs in a [[scenarios]] table or in a "
       "[[scenarios.children]] table"},
  };
  for (const Case& c : cases) {
    try {
      read_plan_document(c.toml);
      ADD_FAILURE() << c.toml;
    } catch (const PlanFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Scenarios, SavingYearsThatEndBeforeTheyStartAreAnError) {
  const PlanDocument document =
      read_plan_document(zortest::two_children_text() + "\n");  // the family's, then the child's
  // The two years stand in different tables, each harmless alone. The check compares what child 2
  // ends up with, 2030 from the family and 2028 of its own, and points to the child's field.
  PlanDocument bad = document;
  bad.family.saving_from = 2030;
  bad.children[1].saving_to = 2028;
  const CheckedPlan checked = check_plan(bad, zortest::kPlanningDate);
  ASSERT_EQ(checked.errors(), 1u);
  EXPECT_EQ(checked.checks[0].kind, "saving-years");
  EXPECT_EQ(checked.checks[0].path, "children[2].saving_to");
  EXPECT_EQ(checked.checks[0].message, "child 2 (Oskar): the saving years end in 2028, before they start in 2030");
}

TEST(SchoolPresets, TheNewestYearOfEachTypeWithItsSourceRows) {
  // The newer row for "two" stands last, yet "two" comes out first: a type keeps the place of its
  // first row and takes the figures of its newest year. Its present cost is 1100 + 2100 = 3200;
  // total_budget may stay empty.
  const char* const csv =
      "school_type,academic_year,tuition_fees,housing_food,total_budget,yearly_growth_percent,school_years\n"
      "two,2024-25,1000,2000,,2,2\n"
      "four,2025-26,5000,6000,,3.5,4\n"
      "two,2025-26,1100,2100,,2.5,2\n";
  const std::vector<SchoolPreset> presets = read_school_presets(csv, "costs.csv");
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, "two");
  EXPECT_EQ(presets[0].academic_year, "2025-26");
  EXPECT_EQ(presets[0].present_cost(), 3200);
  EXPECT_EQ(presets[0].yearly_growth_percent, 2.5);
  EXPECT_EQ(presets[1].school_years, 4);

  const std::string header =
      "school_type,academic_year,tuition_fees,housing_food,total_budget,yearly_growth_percent,school_years\n";
  const std::pair<std::string, std::string> bad[] = {
      {"school_type,year\n", "costs.csv:1: the header is not the one the program reads"},
      {header + "two,2025-26,1,,,2,2\n", "costs.csv:2: housing_food: expected a number, not \"\""},
      {header + "two,2025-26,1,2,,2,2\ntwo,2025-26,1,2,,2,2\n", "costs.csv:3: two 2025-26 stands twice"},
      {header + "two,2025-26,1,2,,2,2.5\n", "costs.csv:2: school_years: expected a whole number of years from 1 to 9"},
      {header + "two,2025-26,1,2\n", "costs.csv:2: 4 fields where the header has 7"},
  };
  for (const auto& [text, message] : bad) {
    try {
      read_school_presets(text, "costs.csv");
      ADD_FAILURE() << text;
    } catch (const PresetFileError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // The built-in file: the four school types of the newest year.
  ASSERT_EQ(school_presets().size(), 4u);
  // The types have to share one year, so a newer row for just one of them fails here.
  for (const SchoolPreset& p : school_presets()) EXPECT_EQ(p.academic_year, "2025-26") << p.name;
}

}  // namespace
}  // namespace zor::planning
