// zorplan compare, presets and new --preset, run as a planner runs them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "planfile/plan_document.h"
#include "planning/scenario_plans.h"
#include "support/process.h"
#include "support/tool_runs.h"

namespace zor::tools {
namespace {

using Json = nlohmann::json;

zortest::ProcessResult zorplan(const std::vector<std::string>& arguments) {
  return zortest::run_tool("zorplan", arguments);
}

// Fixes the tool's current year at 2026, from which the expected 2029-2034 span, the three-year
// delay and the refusal text below follow.
constexpr const char* kDate = "2026-03-05";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Just the first occurrence is replaced, so callers pass a text long enough to hit the right
  // place. If it is absent, the failure is recorded and the text comes back unchanged.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The CSV's rows; a field in quotes may hold a comma (no field of these
// plans holds a line break).
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  // Rows end with CR LF; text after the last one is not returned.
  for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    const std::string line = csv.substr(start, end - start);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // A doubled quote inside quotes has to be tested first, or it would close and reopen the
      // field and be lost. The line "a,""b""" gives the single cell a,"b".
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        cells.emplace_back();
      } else {
        cells.back() += c;
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

// gtest makes a new fixture object for each test, so each has its own folder and plans of
// different tests cannot meet.
class Compare : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const std::string& text) const {
    const std::string path = temp_.file(name);
    zortest::put_file(path, text);
    return path;
  }
  zortest::TempDir temp_;
};

// The acceptance plan: each scenario's row is what `zorplan summary` gives
// for a copy of the plan with the scenario's values written in by hand.
TEST_F(Compare, EachRowIsTheSummaryOfThePlanWithTheScenarioWrittenInByHand) {
  const std::string text = zortest::four_scenarios_text();
  const std::string plan = put("alder.toml", text);
  const auto compared = zorplan({"compare", plan, "--date", kDate, "--format", "json"});
  ASSERT_EQ(compared.exit_status, 0) << compared.err;
  EXPECT_EQ(compared.err, "");
  const Json comparison = Json::parse(compared.out);
  // Five, because the plan as written stands at index 0 before the four scenarios.
  ASSERT_EQ(comparison["scenarios"].size(), 5u);

  const auto presets = zorplan({"presets", "--format", "json", "--date", kDate});
  ASSERT_EQ(presets.exit_status, 0) << presets.err;
  Json privately;
  const Json listed = Json::parse(presets.out);
  for (const Json& p : listed["presets"]) {
    if (p["name"] == "private-nonprofit-four-year") privately = p;
  }
  // Stays null if no preset has the name; stopping here keeps the lookups below off a null value.
  ASSERT_FALSE(privately.is_null());

  // The plan without its scenarios, and each one written in by hand.
  const std::string base = text.substr(0, text.find("\n[[scenarios]]"));
  const std::string mira_costs = "present_cost = 24000\nyears = 4";
  // The order is that of the scenarios in the compare output, since one index picks from both.
  // Entry 2 sets the growth under age, so it holds for that child alone and not for the family.
  // Entry 4 raises the first deposit by 10,000, from 1,200 to 11,200.
  const std::vector<std::string> edited = {
      base,
      replaced(base, "inflation_rate = 5\n", "inflation_rate = 7\n"),
      replaced(replaced(base, mira_costs,
                        "present_cost = " + privately["published_cost"].dump() +
                            "\nyears = " + privately["school_years"].dump()),
               "age = 9\n", "age = 9\ninflation_rate = " + privately["yearly_growth_percent"].dump() + "\n"),
      replaced(base, "inflation_rate = 5\n", "inflation_rate = 5\nsaving_from = 2029\n"),
      replaced(base, "annual_deposits = [1200,", "annual_deposits = [11200,"),
  };
  const auto compared_csv = zorplan({"compare", plan, "--date", kDate, "--format", "csv"});
  ASSERT_EQ(compared_csv.exit_status, 0) << compared_csv.err;
  const auto compare_rows = csv_rows(compared_csv.out);
  const std::vector<std::string>& header = compare_rows[0];
  for (std::size_t s = 0; s < edited.size(); ++s) {
    SCOPED_TRACE("scenario " + std::to_string(s) + ": " + comparison["scenarios"][s]["name"].get<std::string>());
    const std::string copy = put("scenario-" + std::to_string(s) + ".toml", edited[s]);
    const auto summary = zorplan({"summary", copy, "--date", kDate, "--format", "json"});
    ASSERT_EQ(summary.exit_status, 0) << summary.err;
    // The whole summary, every figure and assumption.
    EXPECT_EQ(comparison["scenarios"][s]["summary"], Json::parse(summary.out));

    // And the table's row, column by column, as the summary's CSV gives it.
    const auto summary_csv = zorplan({"summary", copy, "--date", kDate, "--format", "csv"});
    ASSERT_EQ(summary_csv.exit_status, 0) << summary_csv.err;
    const auto summary_rows = csv_rows(summary_csv.out);
    ASSERT_EQ(summary_rows.size(), 4u);  // header, two children, the family
    std::size_t compared_rows = 0;
    for (const auto& row : compare_rows) {
      // The first cell is the scenario's number, so this also passes over the header row.
      if (row[0] != std::to_string(s)) continue;
      // The rows of one scenario come in the order of the summary's CSV: its first row goes with
      // summary row 1, below the header, and its third, the family, with row 3.
      const auto& expected = summary_rows[1 + compared_rows++];
      EXPECT_EQ(row[2], expected[0]) << "child";
      // The columns from 4 up to the first difference_ column exist in both tables. They are found
      // by name, since their places may differ, and compared as text, so the number format has to
      // agree too.
      for (std::size_t k = 4; k < header.size() && !header[k].starts_with("difference_"); ++k) {
        const auto column = std::find(summary_rows[0].begin(), summary_rows[0].end(), header[k]);
        ASSERT_NE(column, summary_rows[0].end()) << header[k];
        EXPECT_EQ(row[k], expected[static_cast<std::size_t>(column - summary_rows[0].begin())]) << header[k];
      }
    }
    EXPECT_EQ(compared_rows, 3u);
  }

  // The differences are to the plan as written: 7 % inflation costs more,
  // saving from 2029 starts the deposits three years later.
  const Json& inflation = comparison["scenarios"][1]["family"]["difference"];
  EXPECT_GT(inflation["level_deposit"].get<double>(), 0);
  EXPECT_LT(inflation["funded_share_percent"].get<double>(), 0);
  EXPECT_EQ(comparison["scenarios"][3]["children"][0]["difference"]["level_deposit_from_year"], 3);
  EXPECT_EQ(comparison["scenarios"][0]["family"]["difference"]["balance"], 0);
}

TEST_F(Compare, TheTextTableNamesEveryScenarioAndItsChanges) {
  const std::string plan = put("alder.toml", zortest::four_scenarios_text());
  const auto run = zorplan({"compare", plan, "--date", kDate});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Each text starts and ends with a line break, so a heading and the line under it must match
  // whole and stand together.
  for (const char* line : {"\nPlan as written\n", "\n7 % inflation:\n  - cost inflation 7 %\n",
                           "\nPrivate college for Mira:\n  - school type private-nonprofit-four-year (Mira)\n",
                           "\nSaving from 2029:\n  - saving from 2029\n",
                           "\n10,000 more now:\n  - 10,000 more now (into Mira's deposits)\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  for (const std::string& line : {std::string("    vs plan as written"), std::string("  2029-2034")}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
  // Measures each line without its line break; the limit of 80 is in bytes.
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 80u) << run.out.substr(at, end - at);
  }
}

TEST_F(Compare, AScenarioThatNamesWhatThePlanHasNotStopsItWithItsName) {
  const std::string plan =
      put("bad.toml", zortest::two_children_text() + "\n[[scenarios]]\nname = \"Ivy\"\npreset = \"ivy-league\"\n");
  const auto run = zorplan({"compare", plan, "--date", kDate});
  EXPECT_EQ(run.exit_status, 1);
  // A bad scenario leaves standard output empty, without the rows of the plan as written.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("bad.toml: line 29: error: scenario \"Ivy\": there is no school-type preset \"ivy-league\""),
            std::string::npos)
      << run.err;
  // A scenario whose plan the report program refuses.
  const std::string late = put("late.toml", zortest::two_children_text() +
                                                "\n[[scenarios]]\nname = \"Late\"\n[[scenarios.children]]\nchild = "
                                                "\"Oskar\"\nschool_start_year = 2090\n");
  const auto refused = zorplan({"compare", late, "--date", kDate});
  EXPECT_EQ(refused.exit_status, 1);
  // This scenario names a child and a field the plan has, so it is stopped by its value 2090, not
  // by a name.
  EXPECT_NE(refused.err.find("scenario \"Late\": the report program would refuse the plan in 2026"), std::string::npos)
      << refused.err;
  // A bad option value gives 2 even with a plan whose scenario would give 1.
  EXPECT_EQ(zorplan({"compare", plan, "--format", "xml"}).exit_status, 2);
  EXPECT_EQ(zorplan({"compare"}).exit_status, 2);
}

TEST_F(Compare, PresetsListTheBuiltInFileAndFillANewPlan) {
  // tuition and fees + housing and food of 2025-26 (data/school-costs.csv),
  // and that sum grown by the type's growth to the year of --date, to
  // whole dollars: 60,920 x 1.037^2 = 65,511.48; 15,000 x 1.025^2 =
  // 15,759.37. A year before the academic year's first keeps the sum.
  auto listed = zorplan({"presets", "--date", "2027-01-04"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  // 45,000 + 15,920 = 60,920, and 2027 - 2025 = 2 years of growth follow. The blanks are part of
  // the expected text, so the column widths are checked as well.
  EXPECT_NE(
      listed.out.find("private-nonprofit-four-year    2025-26    45,000    15,920    60,920    65,511   3.7 %     4"),
      std::string::npos)
      << listed.out;
  EXPECT_NE(
      listed.out.find("public-two-year                2025-26     4,150    10,850    15,000    15,759   2.5 %     2"),
      std::string::npos);
  EXPECT_NE(listed.out.find("in 2027 = that sum grown by the type's growth"), std::string::npos) << listed.out;
  // In 2025 there is no year of growth, so 15,000 appears as both the sum and the grown sum.
  listed = zorplan({"presets", "--date", "2025-06-30"});
  EXPECT_NE(
      listed.out.find("public-two-year                2025-26     4,150    10,850    15,000    15,000   2.5 %     2"),
      std::string::npos)
      << listed.out;

  // 45,780 x 1.03^2 = 48,568.00.
  const std::string file = temp_.file("new.toml");
  const auto made = zorplan({"new", file, "--preset", "public-four-year-out-of-state", "--date", "2027-01-04"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  // Read back through the plan reader, so the values are checked and not their spelling.
  const PlanDocument document = read_plan_document(zortest::file_bytes(file));
  // The type's growth becomes the family's rate, its grown sum the cost of each child's first
  // group, and the second group is switched off with 0 years.
  EXPECT_EQ(document.family.inflation_rate, 3.0);
  for (const PlanDocumentChild& child : document.children) {
    EXPECT_EQ(child.cost_groups[0].present_cost, 48568) << child.name;
    EXPECT_EQ(child.cost_groups[0].years, 4);
    EXPECT_EQ(child.cost_groups[1].years, 0);
  }
  // Oskar sets his own inflation in the sample, and keeps it.
  EXPECT_EQ(document.children[1].inflation_rate, 5.5);
  const auto unknown = zorplan({"new", "-", "--preset", "ivy"});
  // On the command line an unknown preset is a usage error with status 2; in a plan's scenario the
  // same mistake gives 1.
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_NE(unknown.err.find("there is no school-type preset \"ivy\""), std::string::npos);
}

}  // namespace
}  // namespace zor::tools
