// zorplan aid on the published 2026-27 test records and zorplan colleges,
// run as the built program. The expected figures are the records' own
// published results (the processor's SAI and figures) and the counts the
// file's notes give: 63 records of formula A, 29 of B (8 of them
// provisional), 29 of C, 20 SAIs set by a maximum Pell rule.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"

namespace {

using Json = nlohmann::json;

std::string records() { return zortest::source_dir() + "/data/aid-2026-27/test-records.txt"; }

TEST(ZorplanAid, JsonGivesEachRecordInOrder) {
  const zortest::ProcessResult run = zortest::run_tool("zorplan", {"aid", "--isir", records(), "--format", "json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Json all = Json::parse(run.out);
  ASSERT_EQ(all.size(), 161u);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]["line"], i + 1);

  // Line 3: formula A, the processor's SAI 21,225, its parents' figures.
  const Json& line3 = all[2];
  EXPECT_EQ(line3["formula"], "A");
  EXPECT_EQ(line3["sai"], 21225);
  EXPECT_EQ(line3["fields"]["/FTIM_processing/Parent_total_income"], 111700);
  EXPECT_EQ(line3["fields"]["/FTIM_processing/Parent_Payroll_Tax_Allowance"], 8569);
  EXPECT_EQ(line3["fields"]["/FPS/parent/Contribution_from_Assets"], 8964);
  EXPECT_EQ(line3["fields"]["/FTIM_processing/Parent_Adjusted_Available_Income"], 63805);
  EXPECT_EQ(line3["fields"]["/FTIM_processing/Parent_Contribution"], 21225);
  EXPECT_EQ(line3["max_pell_indicator"], 0);

  // Line 2: an independent non-filer, the maximum Pell's -1,500 and no formula.
  EXPECT_TRUE(all[1]["formula"].is_null());
  EXPECT_EQ(all[1]["sai"], -1500);
  EXPECT_EQ(all[1]["max_pell_indicator"], 1);

  // Line 6: rejected (reject code 10): no SAI, and why.
  EXPECT_TRUE(all[5]["sai"].is_null());
  EXPECT_NE(all[5]["reason"].get<std::string>().find("reject codes 10"), std::string::npos);

  // Line 23: provisional independence: the provisional SAI 4,596 only.
  EXPECT_TRUE(all[22]["sai"].is_null());
  EXPECT_EQ(all[22]["provisional_sai"], 4596);
  EXPECT_EQ(all[22]["formula"], "B");
}

TEST(ZorplanAid, TextClosesWithTheCountsAndGivesThePellGrant) {
  const zortest::ProcessResult run = zortest::run_tool("zorplan", {"aid", "--isir", records(), "--cost", "20000"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("line 3: formula A, SAI 21225"), std::string::npos);
  // SAI 21,225 is above twice the maximum award (14,790); line 2's -1,500
  // with the maximum Pell indicator gives the maximum, 7,395.
  EXPECT_NE(run.out.find("Pell Grant 0 (none: the SAI is at or above twice the maximum award)"), std::string::npos);
  EXPECT_NE(run.out.find("Pell Grant 7395 (maximum award (maximum Pell indicator))"), std::string::npos);
  EXPECT_NE(run.out.find("161 records: formula A 63; formula B 21; formula C 29; maximum Pell 20; no SAI 16; "
                         "provisional 12;"),
            std::string::npos)
      << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
}

TEST(ZorplanAid, RefusesABadCommandLineOrFile) {
  EXPECT_EQ(zortest::run_tool("zorplan", {"aid"}).exit_status, 2);
  EXPECT_EQ(zortest::run_tool("zorplan", {"aid", "--isir", records(), "--format", "csv"}).exit_status, 2);
  EXPECT_EQ(zortest::run_tool("zorplan", {"aid", "--isir", records(), "--cost", "-5"}).exit_status, 2);
  // A record with letters in a money field is answered with why, and the
  // others still are.
  zortest::TempDir dir;
  std::string damaged = zortest::file_bytes(records());
  const std::size_t third = damaged.find('\n', damaged.find('\n') + 1) + 1;
  damaged.replace(third + 1868, 10, "  ABCDEFGH");  // line 3's parents' AGI (start 1869, 10 long)
  zortest::put_file(dir.file("records.txt"), damaged);
  const zortest::ProcessResult partly = zortest::run_tool("zorplan", {"aid", "--isir", dir.file("records.txt")});
  EXPECT_EQ(partly.exit_status, 0) << partly.err;
  EXPECT_NE(partly.out.find("line 3: no SAI: the record cannot be read: "
                            "/parent/financial_manual/Adjusted_Gross_Income: expected a whole number"),
            std::string::npos);
  EXPECT_NE(partly.out.find("line 2: no formula (maximum Pell), SAI -1500"), std::string::npos);
  const zortest::ProcessResult missing = zortest::run_tool("zorplan", {"aid", "--isir", "/nonexistent/records.txt"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("cannot be read"), std::string::npos);
}

TEST(ZorplanColleges, FindsByNameAndGivesTheRowsFigures) {
  const zortest::ProcessResult run = zortest::run_tool("zorplan", {"colleges", "kenyon", "--format", "json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // 203535,Kenyon College,Gambier,OH,2,3,63310,63310,71480,,33706,,,,,,
  // 13244,15601,18962,27334,44020,13310,,1900
  const Json answer = Json::parse(run.out);
  EXPECT_EQ(answer["text"], "kenyon");
  EXPECT_EQ(answer["count"], 1);
  const Json& all = answer["colleges"];
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["name"], "Kenyon College");
  EXPECT_EQ(all[0]["tuition_in_state"], 63310);
  EXPECT_EQ(all[0]["cost_of_attendance"], 71480);
  EXPECT_EQ(all[0]["room_board_on_campus"], 13310);
  EXPECT_TRUE(all[0]["room_board_off_campus"].is_null());
  EXPECT_EQ(all[0]["net_price_by_income"][4]["net_price"], 44020);
  EXPECT_EQ(all[0]["net_price_year"], "2020-21");

  const zortest::ProcessResult text = zortest::run_tool("zorplan", {"colleges", "WY"});
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("8 institutions (College Scorecard)"), std::string::npos);
  // Each with the line a child's plan names it by.
  const zortest::ProcessResult michigan = zortest::run_tool("zorplan", {"colleges", "michigan-ann arbor"});
  EXPECT_EQ(michigan.out.substr(0, michigan.out.find('\n')),
            "University of Michigan-Ann Arbor, Ann Arbor, MI  college = \"170976\"");
  EXPECT_EQ(zortest::run_tool("zorplan", {"colleges"}).exit_status, 2);
  EXPECT_EQ(zortest::run_tool("zorplan", {"colleges", "kenyon", "--id", "203535"}).exit_status, 2);
}

TEST(ZorplanColleges, ByIdGivesWhatEachChoiceFillsTheCostGroupsWith) {
  // Kenyon (private nonprofit, 3.7 % a year): 63,310 + 13,310 + 1,900 of
  // 2021-22 grown to 2026-27 (five years): 78,520 x 1.037^5 = 94,161.65.
  // It gives no off-campus room and board, and the same tuition out of
  // state.
  const zortest::ProcessResult run =
      zortest::run_tool("zorplan", {"colleges", "--id", "203535", "--date", "2027-01-04", "--format", "json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Json answer = Json::parse(run.out);
  EXPECT_EQ(answer["id"], "203535");
  ASSERT_EQ(answer["colleges"].size(), 1u);
  const Json& choices = answer["colleges"][0]["choices"];
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0]["college_housing"], "on_campus");
  EXPECT_EQ(choices[0]["present_cost"], 94162);  // a cost group holds whole dollars
  EXPECT_EQ(choices[0]["display"]["present_cost"], "94,162");
  EXPECT_EQ(choices[0]["display"]["academic_year"], "2026-27");
  const zortest::ProcessResult text = zortest::run_tool("zorplan", {"colleges", "--id", "203535", "--date", "2027-01-04"});
  EXPECT_NE(text.out.find("  in-state, on campus: 94,162 a school year in 2026-27"), std::string::npos) << text.out;
}

}  // namespace
