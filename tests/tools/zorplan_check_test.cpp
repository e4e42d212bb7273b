/*
 * Runs the zorplan tool on small plans written into a temporary folder and compares its exit
 * status and messages with fixed texts. The check tests read the findings from standard output;
 * the write test reads them from standard error and then looks at the record files in the folder.
 * The expected warning texts carry the line numbers of kTwoWarnings, so that plan and those texts
 * have to change together. Status 0 stands for an accepted plan, 1 for errors or for warnings
 * under --strict, and 2 for a command line that is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "input/input_files.h"
#include "planfile/plan_document.h"
#include "support/tool_runs.h"

namespace zor::tools {
namespace {

zortest::ProcessResult zorplan(const std::vector<std::string>& arguments, const zortest::ProcessOptions& options = {}) {
  return zortest::run_tool("zorplan", arguments, options);
}

// Mira, on 2026-03-05: 0.05 % inflation (line 2) and a start year of "35"
// (line 5), so that she counts as already in school with the Fall/Spring
// adjustment.
const std::string kTwoWarnings =
    "[family]\n"
    "inflation_rate = 0.05\n"
    "[[children]]\n"
    "name = \"Mira\"\n"
    "school_start_year = \"35\"\n"
    "[[children.cost_groups]]\n"
    "present_cost = 24000\n"
    "years = 4\n";

// Holds one whole line without the file name, because check puts the plan's path in front of it
// and write puts "zorplan: " before that path.
const std::string kPercentWarning =
    "line 2: warning: [family] inflation_rate: 0.05 is read as 0.05 %; for 5 % write 5 (every child that sets no "
    "inflation_rate of its own takes it)\n";
const std::string kStartWarning =
    "line 5: warning: child 1 (Mira), school_start_year: \"35\" is not a four-digit year; the report reads it as the "
    "year 35, before 2026, and counts the child as already in school; for 2035 write 2035\n";
// True as soon as one of the three files exists. EXPECT_FALSE on it therefore proves that none was
// written, while EXPECT_TRUE proves just one.
bool has_files(const std::string& folder) {
  return std::filesystem::exists(folder + "/" + kMasterFileName) ||
         std::filesystem::exists(folder + "/" + kChildrenFileName) ||
         std::filesystem::exists(folder + "/" + kFundingFileName);
}

TEST(ZorplanCheck, ListsTheWarningsWithTheirLinesAndCountsThem) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kTwoWarnings);
  auto run = zorplan({"check", plan, "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The whole output is compared, so order and count matter as well as the words. The third
  // warning has no line number. Its 4.5 is 4 school years plus the extra half year charged in plan
  // year 2.
  EXPECT_EQ(run.out,
            plan + ": " + kPercentWarning + plan + ": " + kStartWarning + plan +
                ": warning: child 1 (Mira): already in school with fall_spring \"Y\": the report charges the whole "
                "present cost in plan year 1 and half a year's cost again in plan year 2, so 4 school years cost "
                "4.5 years of costs\n" +
                plan + ": 0 errors, 3 warnings\n");

  // --strict changes the exit status and leaves the count at 0 errors: warnings are not turned
  // into errors.
  run = zorplan({"check", plan, "--date", "2026-03-05", "--strict"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find(": 0 errors, 3 warnings\n"), std::string::npos) << run.out;

  // The sample plan is clean on the demo's date.
  zortest::put_file(plan, write_plan_document(sample_document(zor::CalendarDate{2026, 3, 5})));
  run = zorplan({"check", plan, "--date", "2025-09-01", "--strict"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(run.out, plan + ": no errors, no warnings\n");
}

// The sample plan of `zorplan new` follows its date: clean on that date,
// Nell starting school the next year, Oskar 13 that year (born on 14 May).
TEST(ZorplanCheck, TheSampleOfNewIsCleanOnTheDateItIsMadeOn) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  // Worked from the dates: 2026 + 1 = 2027 and 2026 - 13 = 2013, 2031 + 1 = 2032 and 2031 - 13 =
  // 2018. The last day of December shows that the calendar year counts, not the distance in days.
  for (const auto& [date, nell_starts, oskar_born] :
       {std::tuple{"2026-03-05", "2027", "2013-05-14"}, std::tuple{"2031-12-31", "2032", "2018-05-14"}}) {
    SCOPED_TRACE(date);
    auto run = zorplan({"new", "--date", date, "--force", plan});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string text = zortest::file_bytes(plan);
    EXPECT_NE(text.find(std::string("school_start_year = ") + nell_starts), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("birth_date = ") + oskar_born), std::string::npos) << text;
    run = zorplan({"check", plan, "--date", date, "--strict"});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_EQ(run.out, plan + ": no errors, no warnings\n");
  }
}

TEST(ZorplanCheck, ErrorsAndUnreadablePlansGiveExitStatusOne) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, "[settings]\ncopies = \"two\"\n");
  auto run = zorplan({"check", plan, "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 1);
  // Column 10 is the opening quote: copies takes columns 1 to 6, then come a blank, the equals
  // sign and a blank. A value of the wrong kind ends the run with this one line and no counts.
  EXPECT_EQ(run.out, plan + ": line 2, column 10: error: settings.copies: expected a number such as 4 or 10,000, found \"two\"\n");

  zortest::put_file(plan, "[settings]\nborder_colour = 16\n");
  run = zorplan({"check", plan, "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 1);
  // Here the value is a readable number outside its range, so the counts follow, with "error" in
  // the singular for one.
  EXPECT_EQ(run.out, plan +
                         ": line 2: error: [settings] border_colour: 16 is outside 0 to 15; the report program stops "
                         "at its start with \"Illegal function call\"\n" +
                         plan + ": 1 error, 0 warnings\n");

  run = zorplan({"check", temp.file("missing.toml")});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find(temp.file("missing.toml") + ": cannot read"), std::string::npos) << run.err;
}

TEST(ZorplanCheck, ReadsAJsonPlanFromStandardInput) {
  zortest::ProcessOptions input;
  input.stdin_bytes = R"({"children": [{"name": "Mira", "age": 9, "trust_yield": 0.5,
                          "cost_groups": [{"present_cost": 24000, "years": 4}]}]})";
  // The plan name "-" stands for standard input, and the messages then start with "standard input"
  // and carry no line numbers.
  const auto run = zorplan({"check", "-", "--date", "2026-03-05"}, input);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "standard input: warning: child 1 (Mira), trust_yield: 0.5 is read as 0.5 %; for 50 % write 50\n"
            "standard input: 0 errors, 1 warning\n");
}

// A message that quotes the plan's text shows its control characters as
// escapes, never as the raw bytes a terminal would obey.
TEST(ZorplanCheck, ControlCharactersReachTheTerminalEscaped) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  // The doubled backslash puts the escape itself into the file as plain characters. Reading the
  // plan turns it into the control character, which must not come out again raw.
  zortest::put_file(plan,
                    "[[children]]\nname = \"Mi\\u001B[2Jra\"\nschool_start_year = 2035\n"
                    "[[children.cost_groups]]\npresent_cost = 1\nyears = 1\n");
  auto run = zorplan({"check", plan, "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 1);  // a control character in a name is an error
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
  EXPECT_NE(run.out.find("child 1 (Mi\\u001B[2Jra), name: the name holds control characters"), std::string::npos)
      << run.out;

  // The same for a field name: it is quoted in the message as part of the path children[1], which
  // counts children from 1.
  zortest::put_file(plan, "[[children]]\n\"a\\u0007b\" = 1\n");
  run = zorplan({"check", plan});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.find('\x07'), std::string::npos);
  EXPECT_NE(run.out.find("error: children[1].a\\u0007b: unknown field"), std::string::npos) << run.out;

  run = zorplan({"check", "--strict", "\x1B]0;x"});
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
}

TEST(ZorplanWrite, PrintsTheWarningsAndWritesUnlessStrict) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, kTwoWarnings);
  // The strict run comes first, while the folder holds no record files; after the second run
  // has_files could no longer show that nothing was written.
  auto run = zorplan({"write", plan, "-C", temp.path(), "--date", "2026-03-05", "--strict"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("zorplan: " + plan + ": " + kPercentWarning), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zorplan: nothing written: --strict and 3 warnings\n"), std::string::npos) << run.err;
  EXPECT_FALSE(has_files(temp.path()));

  run = zorplan({"write", plan, "-C", temp.path(), "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find("zorplan: " + plan + ": " + kStartWarning), std::string::npos) << run.err;
  // Three line ends are the three warnings, so a successful write adds no line of its own to
  // standard error.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
  EXPECT_TRUE(has_files(temp.path()));
  run = zorplan({"show", "-C", temp.path()});
  EXPECT_NE(run.out.find("school_start_year = \"35\"\n"), std::string::npos) << run.out;

  // An error refuses the plan; no warning-free plan is needed for that.
  const std::string before = zortest::file_bytes(temp.file(kFundingFileName));
  zortest::put_file(plan, kTwoWarnings + "[settings]\nstatus_colour = 32\n");
  run = zorplan({"write", plan, "-C", temp.path(), "--date", "2026-03-05"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("zorplan: " + plan +
                         ": line 10: error: [settings] status_colour: 32 is outside 0 to 31; the report program stops "
                         "at its start with \"Illegal function call\"\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("zorplan: nothing written: 1 error\n"), std::string::npos) << run.err;
  EXPECT_EQ(zortest::file_bytes(temp.file(kFundingFileName)), before);
}

TEST(ZorplanCheck, BadCommandLinesAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"check"}, "check needs a PLAN"},
      {{"check", "a.toml", "b.toml"}, "too many arguments for check"},
      {{"check", "a.toml", "-C", "."}, "unknown option -C for check"},
      {{"check", "a.toml", "--date"}, "--date needs a value"},
      {{"check", "a.toml", "--date", "2026-02-30"}, "--date needs an existing date YYYY-MM-DD"},
      {{"write", "a.toml", "--force"}, "unknown option --force for write"},
  };
  // No test here creates a.toml. Status 2, not the 1 of an unreadable plan, shows that the command
  // line is judged before a plan is read.
  for (const auto& c : cases) {
    const auto run = zorplan(c.arguments);
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace zor::tools
