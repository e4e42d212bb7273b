// zorplan risk: the plan over market paths from the command line.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/tool_runs.h"

namespace zor::tools {
namespace {

// Each run in the tests below goes through this call, which supplies the tool's name. `options`
// can carry bytes for standard input and is empty by default. The tests judge a run by its exit
// status, `out` and `err`.
zortest::ProcessResult zorplan(const std::vector<std::string>& arguments, const zortest::ProcessOptions& options = {}) {
  return zortest::run_tool("zorplan", arguments, options);
}

// Two children on 2026-03-05: school in 2035 and 2040, the second taking
// what the first leaves.
const std::string kPlan =
    "[family]\n"
    "inflation_rate = 5\n"
    "student_growth_rate = 6\n"
    "[[children]]\n"
    "name = \"Hedda\"\n"
    "school_start_year = 2035\n"
    "annual_deposits = [11000, 11000, 11000, 11000, 11000, 11000, 11000, 11000, 11000]\n"
    "[[children.cost_groups]]\n"
    "present_cost = 24000\n"
    "years = 4\n"
    "[[children]]\n"
    "name = \"Ivo\"\n"
    "school_start_year = 2040\n"
    "rollover_choice = \"B\"\n"
    "annual_deposits = [7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000, 7000]\n"
    "[[children.cost_groups]]\n"
    "present_cost = 24000\n"
    "years = 4\n";

// The pinned date decides the years on the screen. Hedda starts school in 2035, so her deposits
// run from 2026 to 2034, nine years to match her nine `annual_deposits`; Ivo starts in 2040, which
// gives 2026 to 2039 and fourteen. Without `--date` these texts would depend on the day of the
// run.
TEST(ZorplanRisk, TellsTheChancesShortfallsAndDepositsOnOneScreen) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kPlan);
  const auto run = zorplan({"risk", plan, "--date", "2026-03-05", "--paths", "2000", "--seed", "5"});
  // A failed run has no screen to look at, so the test stops here and shows the tool's error text.
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // `rfind` with position 0 can match at index 0 only, so a result of 0 means that the output
  // starts with this line. The option's 2000 comes back with a thousands comma.
  EXPECT_EQ(run.out.rfind("Risk of " + plan + " on 2026-03-05: 2,000 market paths, seed 5\n", 0), 0u) << run.out;
  for (const char* text : {"HEDDA", "IVO", "the family", "paid in full", "shortfall", "median",
                           "Yearly deposit on top of the plan's for a 90 % chance", "2026 to 2034", "2026 to 2039",
                           "At the plan's own rates every year", "Assumptions", "Returns: lognormal",
                           "Correlations:", "Cost inflation:", "80 % stocks, 20 % bonds until 15 years"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  // Each comparison adds 1 for a newline and 0 for another character, so a last line without a
  // newline would not be counted.
  std::size_t lines = 0;
  for (char c : run.out) lines += c == '\n';
  EXPECT_LE(lines, 40u) << run.out;
}

// The plan is read from standard input, named by `-`. The two runs differ in the thread count
// alone, and their output must agree byte for byte: neither the order in which threads finish nor
// the way the paths are shared out may reach a figure.
TEST(ZorplanRisk, JsonFromStandardInputIsTheSameWithAnyNumberOfThreads) {
  zortest::ProcessOptions options;
  options.stdin_bytes = kPlan;
  const std::vector<std::string> common = {"risk", "-", "--date", "2026-03-05", "--paths", "1500", "--format", "json",
                                           "--target", "80%", "--mode", "historical"};
  std::vector<std::string> one = common, four = common;
  one.insert(one.end(), {"--threads", "1"});
  four.insert(four.end(), {"--threads", "4"});
  const auto a = zorplan(one, options);
  const auto b = zorplan(four, options);
  ASSERT_EQ(a.exit_status, 0) << a.err;
  ASSERT_EQ(b.exit_status, 0) << b.err;
  // The raw text is compared before it is parsed, so a different last digit or a different order
  // of members counts as a failure too.
  EXPECT_EQ(a.out, b.out);
  const auto json = nlohmann::json::parse(a.out);
  EXPECT_EQ(json["schema_version"], 1);
  EXPECT_EQ(json["settings"]["mode"], "historical");
  // The option was given as `80%`; the settings report it as a fraction.
  EXPECT_EQ(json["settings"]["target"], 0.8);
  // Index 1 is Ivo. His four school years start in 2040 and are paid into 2044, so there is one
  // balance for each year from 2026 to 2044: 2044 - 2026 + 1 = 19.
  EXPECT_EQ(json["children"][1]["fund_ending_balance"].size(), 19u);
}

// `[risk]` opens a new top-level table, so it can simply follow the children's tables at the end
// of `kPlan`. The first run leaves its values to that table; the second gives `--paths` as well,
// and the option must win.
TEST(ZorplanRisk, ThePlansRiskTableGivesTheDefaultsTheOptionsOverride) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kPlan + "[risk]\npaths = 700\nseed = 9\ntarget_chance = 75\n");
  auto run = zorplan({"risk", plan, "--date", "2026-03-05", "--format", "json", "--no-deposits"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["settings"]["paths"], 700);
  EXPECT_EQ(json["settings"]["seed"], 9);
  // The plan states the chance in percent, so its 75 must arrive as 0.75, the same scale that
  // `--target 80%` ends up in.
  EXPECT_EQ(json["settings"]["target"], 0.75);
  // With `--no-deposits` the member is left out altogether, not written as null or 0.
  EXPECT_FALSE(json["children"][0].contains("deposit"));
  run = zorplan({"risk", plan, "--date", "2026-03-05", "--format", "json", "--paths", "300", "--no-deposits"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["settings"]["paths"], 300);
}

TEST(ZorplanRisk, RefusesBadOptionsAndPlansWithAMessage) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kPlan);
  // Status 2 goes with a command line that cannot be used, status 1 with a plan or a file that
  // cannot be. An empty `message` marks the row whose error text is checked in part instead of in
  // full.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"risk"}, 2, "zorplan: risk needs a PLAN\n"},
      {{"risk", plan, "--paths", "0"}, 2, "zorplan: --paths needs a whole number from 1 to 100000000, not \"0\"\n"},
      {{"risk", plan, "--target", "1.5"}, 2,
       "zorplan: --target needs a chance above 0 and below 1, such as 0.9 (or 90%), not \"1.5\"\n"},
      {{"risk", plan, "--format", "csv"}, 2, "zorplan: --format needs text or json, not \"csv\"\n"},
      {{"risk", plan, "--mode", "normal"}, 2, "zorplan: --mode needs lognormal or historical, not \"normal\"\n"},
      {{"risk", plan, "--date", "2026-02-30"}, 2, "zorplan: --date needs an existing date YYYY-MM-DD, not \"2026-02-30\"\n"},
      {{"risk", plan, "--date", "2026-03-05", "--from", "2020"}, 1,
       "zorplan: the deposit window's first year must lie in 2026 to 2076\n"},
      {{"risk", temp.file("missing.toml")}, 1, ""},
  };
  for (const auto& c : cases) {
    const auto run = zorplan(c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    // Errors in the command line end with a pointer to the help. It is added here, so the rows
    // hold just the line that differs; the errors with status 1 must come without it.
    if (c.status == 2) {
      EXPECT_EQ(run.err, std::string(c.message) + "(zorplan --help lists the commands)\n");
    } else if (*c.message) {
      EXPECT_EQ(run.err, c.message);
    } else {
      EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
    }
    // A refused run prints nothing on standard output, so a program reading it never gets the
    // start of a report.
    EXPECT_EQ(run.out, "");
  }
  // From here on the same file is overwritten for each case, so a run must follow its own
  // `put_file` directly. Column 8 is the opening quote of the value: `mode = ` takes the seven
  // columns before it.
  zortest::put_file(plan, "[risk]\nmode = \"normal\"\n");
  auto run = zorplan({"risk", plan});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "zorplan: " + plan + ": line 2, column 8: risk.mode: expected \"lognormal\" or \"historical\", not \"normal\"\n");
  // A plan the report refuses: a rate of -100 %.
  zortest::put_file(plan, "[[children]]\nname = \"A\"\nstudent_growth_rate = -100\n[[children.cost_groups]]\nyears = 1\n");
  run = zorplan({"risk", plan, "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("the report program would refuse the plan in 2026"), std::string::npos) << run.err;
  // The plan is checked as summary and compare check it: saving years that
  // end before they start stop the run, with the check's words.
  zortest::put_file(plan,
                    "[[children]]\nname = \"A\"\nschool_start_year = 2035\nsaving_from = 2030\nsaving_to = 2028\n"
                    "[[children.cost_groups]]\npresent_cost = 1000\nyears = 1\n");
  run = zorplan({"risk", plan, "--date", "2026-03-05", "--paths", "10"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "zorplan: " + plan + ": line 5: error: child 1 (A): the saving years end in 2028, before they "
                     "start in 2030\nzorplan: " + plan + ": 1 error in the plan\n");
  // A folder is not a plan file.
  run = zorplan({"risk", temp.path(), "--date", "2026-03-05"});
  // The wording for a folder is left open; the message must name the path, and no report may
  // appear.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find(temp.path()), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// Two scenarios of kPlan: one that changes the plan (cost inflation, saving
// from 2029 for both, Ivo's glide path) and the risk settings, and one whose
// saving years ended before this year.
const std::string kScenarios =
    "[[scenarios]]\n"
    "name = \"Later, dearer\"\n"
    "inflation_rate = 6\n"
    "saving_from = 2029\n"
    "[scenarios.risk]\n"
    "paths = 600\n"
    "seed = 11\n"
    "target_chance = 80\n"
    "[[scenarios.children]]\n"
    "child = \"Ivo\"\n"
    "[scenarios.children.risk]\n"
    "glide_years = 5\n"
    "[[scenarios]]\n"
    "name = \"Stopped\"\n"
    "saving_to = 2024\n"
    "[scenarios.risk]\n"
    "paths = 300\n";

// Everything but the first line, and the JSON without its scenario member.
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }
// Takes out the first occurrence of `line`, which has to include its newline. A line that is not
// there leaves the text unchanged, so callers that depend on it being present must check that
// themselves, as the JSON branch below does with the `scenario` member.
std::string without_line(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

TEST(ZorplanRisk, AScenarioGivesTheBytesOfThePlanWithItWrittenInByHand) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kPlan + kScenarios);
  // "Later, dearer" written in: both children's inflation and saving years
  // (the family's here: the same for each), Ivo's glide years after his
  // cost group, the risk settings in [risk].
  std::string edited = kPlan;
  // 19 is the length of `inflation_rate = 5` with its newline. The first match is the one in
  // `[family]`, and `saving_from` has to go in at the same place to belong to that table.
  edited.replace(edited.find("inflation_rate = 5\n"), 19, "inflation_rate = 6\nsaving_from = 2029\n");
  // The order matters here: `[children.risk]` belongs to the last `[[children]]` entry before it,
  // which is Ivo's. After the top-level `[risk]` header the following keys are settings of the
  // whole run.
  edited += "[children.risk]\nglide_years = 5\n[risk]\npaths = 600\nseed = 11\ntarget_chance = 80\n";
  const std::string by_hand = temp.file("by-hand.toml");
  zortest::put_file(by_hand, edited);

  for (const char* format : {"json", "text"}) {
    SCOPED_TRACE(format);
    const auto scenario =
        zorplan({"risk", plan, "--scenario", "Later, dearer", "--date", "2026-03-05", "--format", format});
    const auto written = zorplan({"risk", by_hand, "--date", "2026-03-05", "--format", format});
    ASSERT_EQ(scenario.exit_status, 0) << scenario.err;
    ASSERT_EQ(written.exit_status, 0) << written.err;
    EXPECT_EQ(scenario.err, "");
    if (std::string(format) == "json") {
      // The JSON does not carry the plan's path, so once the scenario's line is taken out the two
      // outputs must be equal to the byte, figures included.
      EXPECT_EQ(without_line(scenario.out, "  \"scenario\": \"Later, dearer\",\n"), written.out);
      const auto json = nlohmann::json::parse(scenario.out);
      EXPECT_EQ(json["scenario"], "Later, dearer");
      EXPECT_EQ(json["settings"]["paths"], 600);
      EXPECT_EQ(json["settings"]["seed"], 11);
      EXPECT_EQ(json["settings"]["target"], 0.8);
      // The deposits from the first saving year.
      EXPECT_EQ(json["children"][0]["deposit"]["from"], 2029);
      // Hedda's last deposit year is the one before her school starts in 2035; the scenario moves
      // the start of the window and not its end.
      EXPECT_EQ(json["children"][0]["deposit"]["to"], 2034);
      EXPECT_EQ(json["children"][1]["deposit"]["from"], 2029);
      EXPECT_EQ(json["children"][1]["parental_mix"]["glide_years"], 5);
      // The scenario sets glide years for Ivo alone, so Hedda keeps the 15 that a child gets when
      // the plan gives none.
      EXPECT_EQ(json["children"][0]["parental_mix"]["glide_years"], 15);
      EXPECT_FALSE(nlohmann::json::parse(written.out).contains("scenario"));
    } else {
      EXPECT_EQ(scenario.out.rfind("Risk of " + plan + ", scenario \"Later, dearer\", on 2026-03-05: 600 market paths, "
                                   "seed 11\n",
                                   0),
                0u)
          << scenario.out;
      // The first lines differ by design, in the path and the scenario's name. Everything below
      // them must be the same.
      EXPECT_EQ(after_first_line(scenario.out), after_first_line(written.out));
      EXPECT_NE(scenario.out.find("2029 to 2034"), std::string::npos) << scenario.out;
    }
  }

  // The options override the scenario's settings; saving years that ended
  // before this year leave no year for a deposit, and the text says so.
  const auto stopped = zorplan({"risk", plan, "--scenario", "Stopped", "--date", "2026-03-05", "--seed", "3"});
  ASSERT_EQ(stopped.exit_status, 0) << stopped.err;
  // "Stopped" sets the number of paths but no seed, so the header shows both sources at once: 300
  // from the scenario and 3 from the option.
  EXPECT_EQ(stopped.out.rfind("Risk of " + plan + ", scenario \"Stopped\", on 2026-03-05: 300 market paths, seed 3\n", 0),
            0u)
      << stopped.out;
  EXPECT_NE(stopped.out.find("  HEDDA      no deposit: the saving years end in 2024, before 2026\n"), std::string::npos)
      << stopped.out;
}

// Scenario and child names are matched exactly, so `later, dearer` does not find `Later, dearer`.
// The message lists what the plan does have, or says that it has none.
TEST(ZorplanRisk, AScenarioThatIsNotThereIsNamedWithThePlansScenarios) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kPlan + kScenarios);
  const std::string plain = temp.file("plain.toml");
  zortest::put_file(plain, kPlan);
  const std::string wrong_child = temp.file("wrong-child.toml");
  zortest::put_file(wrong_child, kPlan + "[[scenarios]]\nname = \"x\"\n[[scenarios.children]]\nchild = \"Mia\"\n");
  const struct {
    std::string plan;
    std::string scenario;
    std::string message;
  } cases[] = {
      {plan, "later, dearer",
       "the plan has no scenario named \"later, dearer\" (its scenarios: \"Later, dearer\" and \"Stopped\")"},
      {plain, "Stopped", "the plan has no scenario named \"Stopped\" (it has no scenarios)"},
      // Found by the plan's check, as compare finds it, before the run.
      {wrong_child, "x",
       "line 22: error: scenario \"x\": the plan has no child named \"Mia\" (its children: Hedda and Ivo; a name is "
       "matched exactly, or give the child's number)\nzorplan: " + wrong_child + ": 1 error in the plan"},
  };
  for (const auto& c : cases) {
    const auto run = zorplan({"risk", c.plan, "--scenario", c.scenario, "--date", "2026-03-05", "--paths", "50"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "zorplan: " + c.plan + ": " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  // A name that cannot be found is the plan's matter and gives 1; an option with no value after it
  // is an error in the command line and gives 2.
  const auto missing = zorplan({"risk", plan, "--scenario"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err, "zorplan: --scenario needs a value\n(zorplan --help lists the commands)\n");
}

}  // namespace
}  // namespace zor::tools
