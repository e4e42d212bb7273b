/*
 * Runs the complete report pass and judges it by the bytes that reach the in-memory printer. Most
 * tests encode a plan, load it into the fixture's tables, perhaps change a flag or script some
 * keys, run the pass, and then search the output for headings, names and form feeds. One of them
 * runs the model a second time on a copy of the loaded tables, to compare the state afterwards.
 * The last test leaves the fixture aside and compares the copies inside the printer output of one
 * whole run.
 */
#include "reports/report_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/input_files.h"
#include "input/plan.h"
#include "model/copy_run.h"
#include "reports/report_fixture.h"
#include "support/golden_run.h"

namespace zortest {
namespace {

// The search resumes one character after each hit, so overlapping matches would be counted as
// well.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ReportPassTest : public ReportFixture {
 protected:
  // Loads one copy of the plan as the report program does.
  void load(const zor::Plan& plan) { zor::load_copy(*tables, zor::encode_plan(plan), 2026); }

  // School starts in 2027, one year after the current year 2026 that load passes, so a test that
  // wants more years before school must set a later start.
  static zor::PlanChild a_child(const std::string& name) {
    zor::PlanChild child;
    child.name = name;
    child.school_start_year = "2027";
    child.cost_groups[0] = {10000, 500, 500, 2};
    child.annual_deposits = {4000, 4000, 4000};
    child.inflation_rate = 5;
    return child;
  }
};

TEST_F(ReportPassTest, EveryChildsThreeBlocksThenTheSummary) {
  zor::Plan plan;
  plan.children = {a_child("Mavis"), a_child("Rufus")};
  load(plan);
  zor::run_report_pass(*tables, context);
  const std::string& out = sink.bytes;
  const std::size_t mavis = out.find("EDUCATIONAL COST PROJECTION FOR MAVIS");
  const std::size_t mavis_account = out.find("EDUCATIONAL FUNDING ACCOUNT - MAVIS");
  const std::size_t mavis_analysis = out.find("EDUCATIONAL FUNDING ANALYSIS FOR MAVIS");
  const std::size_t rufus = out.find("EDUCATIONAL COST PROJECTION FOR RUFUS");
  const std::size_t summary = out.find("EDUCATIONAL CASH FLOW SUMMARY");
  // A heading that was not found has position npos, the largest value, so it fails as the left
  // side of the next comparison. Only the summary, which stands last, needs a check of its own.
  EXPECT_LT(mavis, mavis_account);
  EXPECT_LT(mavis_account, mavis_analysis);
  EXPECT_LT(mavis_analysis, rufus);
  EXPECT_LT(rufus, summary);
  EXPECT_NE(summary, std::string::npos);
  // Two children with three blocks each, plus the summary: 2 x 3 + 1 = 7.
  EXPECT_EQ(form_feeds(), 7);  // each block ends with a page break
}

// The reports only read: printing the pass leaves the tables exactly as the
// model's steps alone leave them.
TEST_F(ReportPassTest, PrintingChangesNothingTheModelComputed) {
  zor::Plan plan;
  plan.children = {a_child("Mavis"), a_child("Rufus")};
  plan.children[0].school_start_year = "2029";  // years before school
  plan.children[1].rollover_choice = 'B';
  load(plan);
  // The copy has to be taken after loading and before either run, so that both runs start from the
  // same tables.
  auto model_only = std::make_unique<zor::ChildPlanTables>(*tables);
  zor::CopyListener silent;
  zor::run_copy(*model_only, 'Y', silent);
  zor::run_report_pass(*tables, context);
  // Without output the comparison below would prove nothing about printing.
  EXPECT_GT(sink.bytes.size(), 0u);
  EXPECT_TRUE(*tables == *model_only);
  EXPECT_EQ(tables->child[1].child_name, "MAVIS");
}

TEST_F(ReportPassTest, ChildWithoutTheReportFlagIsPassedOver) {
  zor::Plan plan;
  plan.children = {a_child("Mavis"), a_child("Rufus")};
  load(plan);
  child(1).report_flag = 'N';
  zor::run_report_pass(*tables, context);
  EXPECT_EQ(occurrences(sink.bytes, "MAVIS"), 0u);
  EXPECT_EQ(occurrences(sink.bytes, "EDUCATIONAL COST PROJECTION FOR RUFUS"), 1u);
  // The summary has one column, Rufus's, at column 32.
  const std::string names = "Year" + std::string(27, ' ') + "  RUFUS" + std::string(35, ' ') + "Total";
  // The line ends on both sides force a match of the whole line, so a second name column would
  // break it. "Year" and 27 blanks fill columns 1 to 31.
  EXPECT_EQ(occurrences(sink.bytes, "\r\n" + names + "\r\n"), 1u);
}

TEST_F(ReportPassTest, EscapeAtThePageBreakLeavesThePass) {
  zor::Plan plan;
  plan.children = {a_child("Mavis"), a_child("Rufus")};
  load(plan);
  // The first page break reads the empty key and the pass goes on; the second reads Escape. The
  // second form feed is already out when the exception comes, so it is the last byte, and the
  // third block has not begun.
  keyboard.keys = {"", std::string(1, zor::kEscapeKey)};
  EXPECT_THROW(zor::run_report_pass(*tables, context), zor::EscapePressed);
  EXPECT_EQ(form_feeds(), 2);
  EXPECT_EQ(sink.bytes.back(), '\f');
  EXPECT_EQ(occurrences(sink.bytes, "EDUCATIONAL FUNDING ANALYSIS"), 0u);
}

// A whole run of seven children and nine copies: nine identical copies
// (page numbers start at 1 in each), then the closing string.
TEST(WholeRun, SevenChildrenNineCopiesGiveNineIdenticalCopies) {
  GoldenCase golden = load_golden_case("seven_children");
  golden.plan.settings.copies = 9;
  golden.plan.settings.page_numbering = 'Y';
  const RunOutcome outcome = run_golden_case(golden);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.error_message;
  EXPECT_EQ(outcome.main_program_starts, 1);

  const std::string& bytes = outcome.printer_bytes;
  const std::string closing = golden.plan.settings.closing_string;
  // Guards the unsigned subtraction below, which would wrap if the output were shorter than the
  // closing string.
  ASSERT_GT(bytes.size(), closing.size());
  ASSERT_EQ(bytes.substr(bytes.size() - closing.size()), closing);
  const std::string copies = bytes.substr(0, bytes.size() - closing.size());
  ASSERT_EQ(copies.size() % 9, 0u);
  const std::size_t size = copies.size() / 9;
  const std::string first = copies.substr(0, size);
  for (int k = 1; k < 9; ++k) {
    // A mismatch reports just the copy number, not the two long texts.
    EXPECT_TRUE(copies.compare(static_cast<std::size_t>(k) * size, size, first) == 0) << "copy " << k + 1;
  }
  EXPECT_EQ(occurrences(first, "EDUCATIONAL FUNDING ANALYSIS FOR"), 7u);
  EXPECT_EQ(occurrences(first, "EDUCATIONAL CASH FLOW SUMMARY"), 1u);
  // Exactly one page numbered 1 per copy: numbering does not restart between the children.
  EXPECT_EQ(occurrences(first, std::string(37, ' ') + "- 1 -\r\n"), 1u);
  EXPECT_EQ(first.rfind("                      EDUCATIONAL COST PROJECTION FOR AL ", 0), 0u);
}

}  // namespace
}  // namespace zortest
