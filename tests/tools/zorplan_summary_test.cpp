// zorplan summary and zorplan solve, run as a person runs them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "planfile/plan_document.h"
#include "support/process.h"
#include "support/tool_runs.h"
#include "recordfiles/plan_files.h"

namespace zor::tools {
namespace {

using namespace zor::recordfiles;

using Json = nlohmann::json;

// The second argument feeds standard input; the tests that read a plan from a file leave it at its
// default.
zortest::ProcessResult zorplan(const std::vector<std::string>& arguments, const zortest::ProcessOptions& options = {}) {
  return zortest::run_tool("zorplan", arguments, options);
}

// The issue's family: children of 9 and 4, public university at 24,000 a
// year for 4 years, 5 % cost inflation, 6 % growth, some savings; Oskar
// takes what Mira leaves (rollover "B").
const char* const kFamily = R"([family]
inflation_rate = 5
student_growth_rate = 6
parental_growth_rate = 6

[[children]]
name = "Mira"
age = 9
student_starting_balance = 8000
annual_deposits = [1200, 1200, 1200, 1200, 1200]

[[children.cost_groups]]
present_cost = 24000
years = 4

[[children]]
name = "Oskar"
age = 4
student_starting_balance = 1500
rollover_choice = "B"

[[children.cost_groups]]
present_cost = 24000
years = 4
)";

// Each test gets a fixture of its own, with a fresh folder and `kFamily` already written to
// `plan.toml` in it. A test may overwrite that file, as the one on warnings does, without changing
// what the others see. Files written with `-C folder()` land beside the plan.
class SummaryCommands : public ::testing::Test {
 protected:
  void SetUp() override { zortest::put_file(plan(), kFamily); }
  std::string plan() const { return temp_.file("plan.toml"); }
  std::string folder() const { return temp_.path(); }

  zortest::TempDir temp_;
};

// One plan is run in all three formats, and the amounts are checked against each other instead of
// against fixed numbers. The ages give the school years: a child of 9 in 2026 starts in 2035 and a
// child of 4 in 2040, both at 18.
TEST_F(SummaryCommands, SummaryGivesEachChildAndTheFamilyTheirYearlyAndMonthlyAmounts) {
  const auto run = zorplan({"summary", plan(), "--date", "2026-03-05"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& text = run.out;
  EXPECT_NE(text.find("Family summary on 2026-03-05"), std::string::npos) << text;
  EXPECT_NE(text.find("Mira (child 1): school from 2035, 4 school years, paid 2035 to 2039"), std::string::npos);
  EXPECT_NE(text.find("Oskar (child 2): school from 2040"), std::string::npos);
  EXPECT_NE(text.find("Family (2 children)"), std::string::npos);

  const auto json_run = zorplan({"summary", plan(), "--date", "2026-03-05", "--format", "json"});
  ASSERT_EQ(json_run.exit_status, 0) << json_run.err;
  const Json json = Json::parse(json_run.out);
  double family = 0;
  for (const Json& child : json["children"]) {
    const Json& level = child["figures"]["level_deposit"];
    const double yearly = level["yearly"].get<double>();
    EXPECT_GT(yearly, 0);
    // Exact equality is meant: the monthly amount is the yearly one divided by 12 and is not
    // rounded on its own.
    EXPECT_EQ(level["monthly"].get<double>(), yearly / 12);
    family += yearly;
    // The text says the same amounts.
    const std::string amount = std::to_string(static_cast<long>(yearly));
    // Puts a comma before the last three digits, so 12345 becomes 12,345 and 950 stays as it is.
    // One comma is enough for amounts below a million. The cast above drops any decimals, so the
    // text is expected to show whole amounts.
    const std::string shown = amount.size() > 3 ? amount.substr(0, amount.size() - 3) + "," + amount.substr(amount.size() - 3) : amount;
    EXPECT_NE(text.find("or " + shown + " a year from 2026 to " + std::to_string(level["to_year"].get<int>())),
              std::string::npos)
        << text;
  }
  // The family's amount is the plain sum of the children's, added up here in the order of the
  // output, so the doubles can be compared exactly.
  EXPECT_EQ(json["family"]["figures"]["level_deposit"]["yearly"].get<double>(), family);
  EXPECT_EQ(json["family"]["figures"]["level_deposit"]["monthly"].get<double>(), family / 12);

  const auto csv_run = zorplan({"summary", plan(), "--date", "2026-03-05", "--format", "csv"});
  ASSERT_EQ(csv_run.exit_status, 0) << csv_run.err;
  EXPECT_TRUE(csv_run.out.starts_with("child,name,cost_today,cost_when_paid,unpaid_costs,funded_share_percent,"));
  // The family's row has no name, hence the two commas. Its cost today is 2 children x 4 years x
  // 24,000 = 192,000. Rows end in CR LF.
  EXPECT_NE(csv_run.out.find("\r\nfamily,,192000,"), std::string::npos) << csv_run.out;
}

// The same plan reaches the summary by three ways: as TOML, as the record files that `write` makes
// from it, and as JSON on standard input. The write has to succeed first, since the second way
// reads its files from the folder.
TEST_F(SummaryCommands, TheRecordFilesGiveTheSameFigures) {
  ASSERT_EQ(zorplan({"write", plan(), "-C", folder(), "--date", "2026-03-05"}).exit_status, 0);
  const auto from_plan = zorplan({"summary", plan(), "--date", "2026-03-05", "--format", "json"});
  const auto from_files = zorplan({"summary", "-C", folder(), "--date", "2026-03-05", "--format", "json"});
  ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
  // The figures are the same; the names are as the files hold them.
  Json a = Json::parse(from_plan.out), b = Json::parse(from_files.out);
  for (Json* j : {&a, &b}) {
    for (Json& child : (*j)["children"]) child.erase("name");
  }
  EXPECT_EQ(a, b);
  // And from standard input, as JSON.
  zortest::ProcessOptions input;
  // Converts the TOML text to the document's JSON form. The command line has no option for the
  // input's format, so the tool has to tell JSON from TOML by the content.
  input.stdin_bytes = write_plan_document_json(read_plan_document(kFamily));
  const auto from_stdin = zorplan({"summary", "-", "--date", "2026-03-05", "--format", "json"}, input);
  ASSERT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
  Json c = Json::parse(from_stdin.out);
  for (Json& child : c["children"]) child.erase("name");
  // `a` has already lost its names above, so they are taken out of `c` too before the two are
  // compared.
  EXPECT_EQ(c, a);
}

// The deposit is checked from both sides: with it the worst year's fund stays at 0 or above, and
// with one less it falls below 0. Together these show that it is the smallest whole amount that
// works, whatever the amount is.
TEST_F(SummaryCommands, SolveSaysTheDepositAndTheWorstYearWithIt) {
  const auto run = zorplan({"solve", plan(), "--date", "2026-03-05", "--format", "json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Json json = Json::parse(run.out);
  EXPECT_EQ(json["schema_version"], 1);
  ASSERT_EQ(json["children"].size(), 2u);
  double total = 0;
  for (const Json& child : json["children"]) {
    EXPECT_GE(child["worst_year"]["fund_ending_balance"].get<double>(), 0);
    EXPECT_LT(child["worst_year_one_less"]["fund_ending_balance"].get<double>(), 0);
    // The exact solution is rounded up, never down; rounding down could leave the worst year
    // short.
    EXPECT_LE(child["unrounded"].get<double>(), child["yearly"].get<double>());
    total += child["yearly"].get<double>();
  }
  EXPECT_EQ(json["family"]["yearly"].get<double>(), total);

  // The summary's level deposits are the solver's.
  const Json summary = Json::parse(zorplan({"summary", plan(), "--date", "2026-03-05", "--format", "json"}).out);
  // Both commands must agree for each child, so a change to one calculation that misses the other
  // shows up here.
  for (int c : {0, 1}) {
    EXPECT_EQ(summary["children"][c]["figures"]["level_deposit"]["yearly"], json["children"][c]["yearly"]);
  }

  // Both ends of the window count: 2030 to 2035 makes 2035 - 2030 + 1 = 6 deposits. With `--child
  // 2` Mira must not appear anywhere in the text.
  const auto one = zorplan({"solve", plan(), "--date", "2026-03-05", "--child", "2", "--from", "2030", "--to", "2035"});
  ASSERT_EQ(one.exit_status, 0) << one.err;
  EXPECT_NE(one.out.find("Oskar (child 2): "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find(" a year from 2030 to 2035 (6 deposits)\n"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("Mira"), std::string::npos) << one.out;
}

TEST_F(SummaryCommands, WarningsGoToStandardErrorAndErrorsStopIt) {
  std::string fraction = kFamily;
  // 18 is the length of the text replaced. The rate is low enough to look like a fraction, and the
  // tool warns but still takes it as percent: 0.05 stays 0.05 %, it does not become 5 %.
  fraction.replace(fraction.find("inflation_rate = 5"), 18, "inflation_rate = 0.05");
  zortest::put_file(plan(), fraction);
  const auto warned = zorplan({"summary", plan(), "--date", "2026-03-05"});
  EXPECT_EQ(warned.exit_status, 0);
  EXPECT_NE(warned.err.find("warning: [family] inflation_rate: 0.05 is read as 0.05 %"), std::string::npos) << warned.err;
  EXPECT_NE(warned.out.find("costs rising 0.05 % a year"), std::string::npos) << warned.out;

  std::string refused = kFamily;
  // Mira's line is `age = 9`, so this match is Oskar's. Counting 2026 as plan year 1, 2080 would
  // be plan year 55.
  refused.replace(refused.find("age = 4"), 7, "school_start_year = 2080");
  zortest::put_file(plan(), refused);
  const auto stopped = zorplan({"summary", plan(), "--date", "2026-03-05"});
  EXPECT_EQ(stopped.exit_status, 1);
  EXPECT_EQ(stopped.out, "");
  EXPECT_NE(stopped.err.find("error: the report program would refuse the plan in 2026"), std::string::npos) << stopped.err;
}

// The rows with status 2 must fail on the command line itself, whatever `plan.toml` is; those with
// status 1 get as far as the folder or the plan. In the row for Mira, school from 2035 with four
// years is paid up to 2039, so a deposit from 2040 on comes too late.
TEST_F(SummaryCommands, BadRequestsAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    int status;
  } cases[] = {
      {{"summary"}, "summary needs a PLAN or -C DIR (one of them)", 2},
      {{"summary", "plan.toml", "-C", "."}, "summary needs a PLAN or -C DIR (one of them)", 2},
      {{"summary", "plan.toml", "--format", "xml"}, "--format needs text, json or csv, not \"xml\"", 2},
      {{"summary", "plan.toml", "--child", "1"}, "unknown option --child for summary", 2},
      {{"solve", "plan.toml", "--format", "csv"}, "--format needs text or json, not \"csv\"", 2},
      {{"solve", "plan.toml", "--child", "two"}, "--child needs a whole number from 1 to 7, not \"two\"", 2},
      {{"solve", "plan.toml", "--date", "2026-02-30"}, "--date needs an existing date YYYY-MM-DD", 2},
      {{"solve", "plan.toml", "--from", "0"}, "--from needs a whole number from 1 to 9999, not \"0\"", 2},
      {{"solve", "plan.toml", "--to"}, "--to needs a value", 2},
      {{"summary", "-C", ""}, "-C needs a folder", 2},
      {{"summary", "-C", "/nonexistent-folder"}, "/nonexistent-folder", 1},
      {{"summary", "/nonexistent-plan.toml"}, "/nonexistent-plan.toml", 1},
      {{"solve", "PLAN", "--date", "2026-03-05", "--child", "3"}, "the plan has no child 3 (it has 2)", 1},
      {{"solve", "PLAN", "--date", "2026-03-05", "--child", "1", "--from", "2040"},
       "child 1 (Mira) pays the last school cost in 2039: a deposit from 2040 on cannot pay for it", 1},
      {{"solve", "PLAN", "--date", "2026-03-05", "--from", "2020"},
       "deposits start in 2026 (plan year 1, the current year) at the earliest; 2020 is before it", 1},
  };
  for (const auto& c : cases) {
    // The table is built without the folder's path, so the word PLAN in a row is changed to it
    // here. The loop works on a copy because `c` is const.
    std::vector<std::string> arguments = c.arguments;
    for (std::string& a : arguments) {
      if (a == "PLAN") a = plan();
    }
    const auto run = zorplan(arguments);
    EXPECT_EQ(run.exit_status, c.status) << c.message;
    // A row can hold just part of a message, so the text is searched for, not compared whole.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
}

}  // namespace
}  // namespace zor::tools
