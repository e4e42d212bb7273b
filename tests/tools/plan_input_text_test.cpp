// Text checked where it enters: a plan's choices and names, the client's
// texts and scenario names, CSV text fields that a spreadsheet would run,
// and what zorweb import takes as a family's name and notes and reads from
// a folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "input/input_files.h"
#include "planning/number_forms.h"
#include "support/process.h"
#include "support/tool_runs.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

zortest::ProcessResult zorplan(const std::vector<std::string>& arguments) {
  return zortest::run_tool("zorplan", arguments);
}
zortest::ProcessResult zorweb(const std::vector<std::string>& arguments) {
  return zortest::run_tool("zorweb", arguments);
}

const std::string kDate = "2026-03-05";

// Mira's plan with `child_lines` added to her table and `rest` after it; a
// TOML text for her name.
std::string plan_with(const std::string& child_lines, const std::string& rest = "",
                      const std::string& name = "\"Mira\"") {
  return "[[children]]\nname = " + name + "\nschool_start_year = 2035\n" + child_lines +
         "[[children.cost_groups]]\npresent_cost = 24000\nyears = 4\n" + rest;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlanInputText, AChoiceBeyondPrintableAsciiIsAnErrorThatNoAnswerGetsPast) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  for (const char* key : {"deposits_to_student", "first_withdrawal_account", "rollover_choice"}) {
    SCOPED_TRACE(key);
    // "é" is byte 0x82 of the record files; a control byte is a printer command.
    for (const std::string& value : {std::string("\u00e9"), std::string("\\u0007")}) {
      zortest::put_file(plan, plan_with(std::string(key) + " = \"" + value + "\"\n"));
      const auto checked = zorplan({"check", plan, "--date", kDate});
      EXPECT_EQ(checked.exit_status, 1) << checked.out;
      EXPECT_TRUE(has(checked.out, "line 4: error: child 1 (Mira), " + std::string(key) + ": ")) << checked.out;
      for (const char* command : {"summary", "compare"}) {
        for (const char* format : {"json", "csv"}) {
          const auto run = zorplan({command, plan, "--date", kDate, "--format", format});
          EXPECT_EQ(run.exit_status, 1) << command << " " << format << " " << run.err;
          EXPECT_EQ(run.out, "") << command << " " << format;
          EXPECT_TRUE(has(run.err, "1 error in the plan")) << run.err;
        }
      }
    }
  }
  // Another printable letter is what the record files and the report take
  // as they are: a warning, and the answers go on.
  zortest::put_file(plan, plan_with("first_withdrawal_account = \"X\"\n"));
  const auto checked = zorplan({"check", plan, "--date", kDate});
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  EXPECT_TRUE(has(checked.out, "warning: child 1 (Mira), first_withdrawal_account: \"X\" is neither")) << checked.out;
  EXPECT_EQ(zorplan({"summary", plan, "--date", kDate, "--format", "json"}).exit_status, 0);

  // A scenario's rollover choice goes into the plan it makes, and is refused there.
  zortest::put_file(plan, plan_with("", "[[scenarios]]\nname = \"later\"\n[[scenarios.children]]\nchild = 1\n"
                                        "rollover_choice = \"\u00e9\"\n"));
  const auto compared = zorplan({"compare", plan, "--date", kDate, "--format", "json"});
  EXPECT_EQ(compared.exit_status, 1) << compared.err;
  EXPECT_TRUE(has(compared.err, "rollover_choice")) << compared.err;
}

TEST(PlanInputText, ControlCharactersInNamesAndTheClientsTextsAreRefused) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  const struct {
    std::string text;
    std::string message;  // after "line L, column C: error: "
  } cases[] = {
      {"[client]\nfamily_name = \"Ab\\u0000cd\"\n" + plan_with(""),
       "client.family_name: the text holds the control character U+0000"},
      {"[client]\nplanner = \"Ann\\u001B[2J\"\n" + plan_with(""),
       "client.planner: the text holds the control character U+001B"},
      {"[client]\nfirm = \"A\\u007FB\"\n" + plan_with(""), "client.firm: the text holds the control character U+007F"},
      {plan_with("", "[[scenarios]]\nname = \"a\\tb\"\n"),
       "scenarios[1].name: the text holds the control character U+0009"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    zortest::put_file(plan, c.text);
    const auto checked = zorplan({"check", plan, "--date", kDate});
    EXPECT_EQ(checked.exit_status, 1);
    EXPECT_TRUE(has(checked.out, ": error: " + c.message)) << checked.out;
    // The client report makes no cover cut at the NUL: it makes none at all.
    const auto report = zorplan({"report", plan, "-o", temp.file("plan.pdf"), "--date", kDate});
    EXPECT_EQ(report.exit_status, 1) << report.err;
    EXPECT_TRUE(has(report.err, c.message)) << report.err;
    EXPECT_FALSE(fs::exists(temp.file("plan.pdf")));
  }
  // The cover's planner and firm given on the command line, to zorplan
  // report and to zorweb handouts (the same settings of the client report).
  zortest::put_file(plan, plan_with(""));
  for (const auto& [option, text, reason] :
       {std::tuple{"--planner", "Ann\x1b[2J", "the name holds the control character U+001B"},
        std::tuple{"--firm", "Caf\xe9", "the name is not UTF-8 (byte 0xE9 at byte 4)"}}) {
    const std::string said = std::string(option) + " needs a name as the cover shows it: " + reason;
    const auto report = zorplan({"report", plan, "-o", temp.file("plan.pdf"), "--date", kDate, option, text});
    EXPECT_EQ(report.exit_status, 2) << report.err;
    EXPECT_TRUE(has(report.err, "zorplan: " + said)) << report.err;
    EXPECT_FALSE(fs::exists(temp.file("plan.pdf")));
    const auto handouts = zortest::run_tool(
        "zorweb", {"handouts", "--workspace", temp.file("none.sqlite"), "-o", temp.file("out"), option, text});
    EXPECT_EQ(handouts.exit_status, 2) << handouts.err;
    EXPECT_TRUE(has(handouts.err, "zorweb: " + said)) << handouts.err;
    EXPECT_FALSE(fs::exists(temp.file("out")));
  }

  // A control byte in a child's name is an error of the plan (the record
  // files hold it; the printer would take it as a command).
  zortest::put_file(plan, "[[children]]\nname = \"Mi\\u0007ra\"\nschool_start_year = 2035\n");
  const auto checked = zorplan({"check", plan, "--date", kDate});
  EXPECT_EQ(checked.exit_status, 1);
  EXPECT_TRUE(has(checked.out, "line 2: error: child 1 (Mi\\u0007ra), name: the name holds control characters"))
      << checked.out;
}

TEST(PlanInputText, ACsvTextFieldThatASpreadsheetWouldRunStartsWithAQuote) {
  const struct {
    std::string text, field;
  } cases[] = {
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},  // quoted for its line break as well
      {"=A1,B1", "\"'=A1,B1\""},
      {"a=b", "a=b"},
      {"Mira", "Mira"},
      {"", ""},
      {"'=1", "'=1"},  // already text
  };
  for (const auto& c : cases) EXPECT_EQ(planning::csv_field(c.text), c.field) << c.text;
}

// The child's name and the scenarios' names are text fields of every CSV;
// the numbers, negative ones too, stay numbers.
TEST(PlanInputText, NoCsvThatZorplanWritesHoldsALiveFormula) {
  const zortest::TempDir temp;
  const std::string plan = temp.file("plan.toml");
  zortest::put_file(plan, plan_with("annual_deposits = [1000, 1000]\n",
                                    "[[scenarios]]\nname = \"@SUM(1+1)*cmd|'/C calc'!A0\"\ninflation_rate = 1\n"
                                    "[[scenarios]]\nname = \"-dearer\"\ninflation_rate = 8\n",
                                    R"toml("=HYPERLINK(\"http://x.io\",\"a\")")toml"));
  const std::string name = "\"'=HYPERLINK(\"\"http://x.io\"\",\"\"a\"\")\"";
  // The report prints a name in capitals, and so does the numbers export.
  const std::string printed_name = "\"'=HYPERLINK(\"\"HTTP://X.IO\"\",\"\"A\"\")\"";

  const auto summary = zorplan({"summary", plan, "--date", kDate, "--format", "csv"});
  ASSERT_EQ(summary.exit_status, 0) << summary.err;
  EXPECT_TRUE(has(summary.out, "\r\n1," + name + ",96000,")) << summary.out;

  const auto compared = zorplan({"compare", plan, "--date", kDate, "--format", "csv"});
  ASSERT_EQ(compared.exit_status, 0) << compared.err;
  EXPECT_TRUE(has(compared.out, "\r\n0,Plan as written,1," + name + ",")) << compared.out;
  EXPECT_TRUE(has(compared.out, "\r\n1,'@SUM(1+1)*cmd|'/C calc'!A0,1," + name + ",")) << compared.out;
  EXPECT_TRUE(has(compared.out, "\r\n2,'-dearer,family,,")) << compared.out;
  // A shortfall is a negative balance: a number, without the quote.
  EXPECT_TRUE(has(compared.out, ",shortfall,-")) << compared.out;
  EXPECT_FALSE(has(compared.out, ",'-1") || has(compared.out, ",'-2")) << compared.out;

  const std::string folder = temp.file("family");
  fs::create_directory(folder);
  ASSERT_EQ(zorplan({"write", plan, "-C", folder, "--date", kDate}).exit_status, 0);
  const auto exported = zorplan({"export", "-C", folder, "--date", kDate, "--format", "csv"});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  EXPECT_TRUE(has(exported.out, "\r\n1," + printed_name + ",1,2026,")) << exported.out.substr(0, 600);
}

// A folder of the three record files, written by zorplan from a plan.
void write_family(const std::string& folder) {
  fs::create_directories(folder);
  const std::string plan = folder + "/../plan.toml";
  zortest::put_file(plan, plan_with(""));
  ASSERT_EQ(zorplan({"write", plan, "-C", folder, "--date", kDate}).exit_status, 0);
}

TEST(PlanInputText, AnImportTakesOnlyUtf8NamesAndNotesWithoutControlCharacters) {
  const zortest::TempDir temp;
  const std::string workspace = temp.file("families.zorw");
  const std::string latin1 = temp.file("Caf\xe9");
  write_family(latin1);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"import", latin1}, "the name is not UTF-8 (byte 0xE9 at byte 4)"},
      {{"import", latin1, "--name", "Caf\xe9"}, "zorweb: --name: the name is not UTF-8 (byte 0xE9 at byte 4)"},
      {{"import", latin1, "--name", "Ann\tLee"}, "zorweb: --name: the name holds the control character U+0009"},
      {{"import", latin1, "--name", "Ann", "--notes", "\xff"}, "zorweb: --notes: the notes are not UTF-8 (byte 0xFF at byte 1)"},
      {{"import", latin1, "--name", "Ann", "--notes", "call\x1b[2J"},
       "zorweb: --notes: the notes hold the control character U+001B (tabs and line ends are kept)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--workspace", workspace, "--date", kDate});
    const auto run = zorweb(arguments);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_TRUE(has(run.err, c.message)) << run.err;
  }
  // Nothing was stored: the first family that is is number 1, its notes on
  // lines of their own.
  const auto imported =
      zorweb({"import", latin1, "--name", "Caf\u00e9", "--notes", "first line\nsecond\tline", "--workspace", workspace,
              "--date", kDate});
  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_TRUE(has(imported.out, "as family 1 (Caf\u00e9)")) << imported.out;
}

TEST(PlanInputText, AnImportReadsRegularFilesOnlyAndNeverThroughASymbolicLink) {
  const zortest::TempDir temp;
  const std::string workspace = temp.file("families.zorw");
  const std::string secret = temp.file("secret");
  zortest::put_file(secret, std::string(600, 'S'));
  const std::string good = temp.file("good/family");
  write_family(good);

  const struct {
    std::string label;
    std::string record;  // the record file that is not a regular file
    int kind;            // 0 a link to a file, 1 a link to nothing, 2 a FIFO, 3 a folder
    std::string reason;
  } cases[] = {
      {"master file a link", kMasterFileName, 0, "cannot read: a symbolic link; only a regular file is read"},
      {"children file a dangling link", kChildrenFileName, 1, "cannot read: a symbolic link; only a regular file is read"},
      {"funding file a FIFO", kFundingFileName, 2, "cannot read: not a regular file"},
      {"master file a folder", kMasterFileName, 3, "cannot read: Is a directory"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = temp.file("case" + std::to_string(++n));
    fs::create_directory(folder);
    for (const char* name : {kMasterFileName, kChildrenFileName, kFundingFileName}) {
      fs::copy_file(good + "/" + name, folder + "/" + name);
    }
    const std::string file = folder + "/" + c.record;
    fs::remove(file);
    if (c.kind == 0) fs::create_symlink(secret, file);
    if (c.kind == 1) fs::create_symlink(temp.file("nowhere"), file);
    if (c.kind == 2) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    if (c.kind == 3) fs::create_directory(file);
    const auto run = zorweb({"import", folder, "--workspace", workspace, "--date", kDate});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_TRUE(has(run.err, "zorweb: " + file + ": " + c.reason)) << run.err;
  }
  // A TOML plan named by a link is refused the same way.
  const std::string link = temp.file("linked.toml");
  fs::create_symlink(temp.file("good/plan.toml"), link);
  const auto linked = zorweb({"import", link, "--workspace", workspace, "--date", kDate});
  EXPECT_EQ(linked.exit_status, 1);
  EXPECT_TRUE(has(linked.err, "zorweb: " + link + ": cannot read: a symbolic link; only a regular file is read"))
      << linked.err;
  // Nothing was stored: the family now imported is the first.
  const auto imported = zorweb({"import", good, "--workspace", workspace, "--date", kDate});
  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_TRUE(has(imported.out, "as family 1 (family)")) << imported.out;
}

}  // namespace
}  // namespace zor
