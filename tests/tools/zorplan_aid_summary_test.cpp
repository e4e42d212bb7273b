// zorplan summary of a plan that gives the family's finances: the summary
// as before, then the reading after the expected grants.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tool_runs.h"

namespace zor::tools {
namespace {

using Json = nlohmann::json;

// A made-up family of modest income: two children, one in school soon.
const char* const kFamily = R"([family]
inflation_rate = 4
student_growth_rate = 5
%FINANCES%
[[children]]
name = "Ida"
school_start_year = 2029
student_starting_balance = 3000
annual_deposits = [2000, 2000]

[[children.cost_groups]]
present_cost = 26000
years = 4

[[children]]
name = "Jory"
school_start_year = 2032
student_account_owner = "parent"

[[children.cost_groups]]
present_cost = 26000
years = 4
)";

// Ends up inside [family], ahead of the first [[children]]. It opens a table of its own, so the
// plain [family] keys have to stand before the marker or TOML would read them as finances.
const char* const kFinances = R"(
[family.finances]
parent_earnings = 38000
other_parent_earnings = 21000
adjusted_gross_income = 59000
income_tax = 2100
assets = 4000
income_growth_percent = 2
)";

// The two plans differ in this block alone, which is what lets the tests compare their outputs
// exactly.
std::string plan_text(bool finances) {
  std::string text = kFamily;
  // 10 is the length of the marker. The marker must stay in kFamily: without it find gives npos
  // and replace throws std::out_of_range.
  text.replace(text.find("%FINANCES%"), 10, finances ? kFinances : "");
  return text;
}

// Runs zorplan on the same family with and without finances. A test takes the grants part out of
// the first answer and expects the rest to equal the second, so a change to the older output fails
// as well as a wrong addition.
class AidSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    zortest::put_file(temp_.file("with.toml"), plan_text(true));
    zortest::put_file(temp_.file("without.toml"), plan_text(false));
  }
  // `plan` is a file name inside temp_, not a path. The date is fixed so that the figures do not
  // move with the day the tests run; the other commands below use the same one, which their
  // comparisons with the summary rely on.
  zortest::ProcessResult summary(const char* plan, const char* format) {
    return zortest::run_tool("zorplan",
                             {"summary", temp_.file(plan), "--date", "2027-02-01", "--format", format});
  }

  // GoogleTest builds a new fixture for each test, so a file that one test adds, such as
  // held.toml, is not seen by the others.
  zortest::TempDir temp_;
};

TEST_F(AidSummary, TheReadingFollowsTheSummaryWhichStaysAsItWas) {
  const auto with = summary("with.toml", "text");
  const auto without = summary("without.toml", "text");
  ASSERT_EQ(with.exit_status, 0) << with.err;
  ASSERT_EQ(without.exit_status, 0) << without.err;
  // Guards the substr below, which throws when its start lies past the end of the text.
  ASSERT_GT(with.out.size(), without.out.size());
  EXPECT_EQ(with.out.substr(0, without.out.size()), without.out);
  const std::string reading = with.out.substr(without.out.size());
  EXPECT_NE(reading.find("After expected grants (an estimate)"), std::string::npos) << reading;
  EXPECT_NE(reading.find("Ida (child 1): student account in the student's name"), std::string::npos) << reading;
  EXPECT_NE(reading.find("Jory (child 2): student account held by the parents"), std::string::npos) << reading;
  EXPECT_EQ(without.out.find("grants (an estimate)"), std::string::npos);

  // The CSV keeps the summary's columns alone.
  EXPECT_EQ(summary("with.toml", "csv").out, summary("without.toml", "csv").out);
}

TEST_F(AidSummary, TheJsonAddsTheReadingBesideTheSummarysFigures) {
  const auto with = summary("with.toml", "json");
  const auto without = summary("without.toml", "json");
  ASSERT_EQ(with.exit_status, 0) << with.err;
  Json reading = Json::parse(with.out);
  const Json plain = Json::parse(without.out);
  EXPECT_FALSE(plain.contains("after_expected_grants"));
  ASSERT_TRUE(reading.contains("after_expected_grants"));
  // A copy, not a reference: the erase on the next line destroys the value inside `reading`.
  const Json aid = reading["after_expected_grants"];
  reading.erase("after_expected_grants");
  EXPECT_EQ(reading, plain);
  EXPECT_TRUE(aid["estimate"].get<bool>());
  EXPECT_EQ(aid["award_year"], "2026-27");
  ASSERT_EQ(aid["children"].size(), 2u);
  for (const Json& child : aid["children"]) {
    // Four school years; each need is the cost less the SAI (not below 0).
    ASSERT_EQ(child["years"].size(), 4u);
    for (const Json& year : child["years"]) {
      // The tax year lies two years back: a year of 2029 must carry tax year 2027.
      EXPECT_EQ(year["tax_year"].get<int>(), year["year"].get<int>() - 2);
      // A negative SAI counts as 0, so need never exceeds cost: with a cost of 30,000, an SAI of
      // -1,500 gives a need of 30,000, and an SAI of 35,000 gives 0 rather than -5,000.
      const double expected = year["cost"].get<double>() - std::max(0.0, year["sai"].get<double>());
      EXPECT_NEAR(year["need"].get<double>(), std::max(0.0, expected), 0.01);
    }
  }
  EXPECT_EQ(aid["children"][1]["student_account_owner"], "parent");
}

TEST_F(AidSummary, SolveAddsTheDepositsAfterTheGrantsWhichAreTheSummarys) {
  const auto run = [&](const char* plan, const char* format) {
    return zortest::run_tool("zorplan", {"solve", temp_.file(plan), "--date", "2027-02-01", "--format", format});
  };
  const auto with = run("with.toml", "json");
  const auto without = run("without.toml", "json");
  ASSERT_EQ(with.exit_status, 0) << with.err;
  Json solved = Json::parse(with.out);
  ASSERT_TRUE(solved.contains("after_expected_grants"));
  const Json after = solved["after_expected_grants"];
  solved.erase("after_expected_grants");
  EXPECT_EQ(solved, Json::parse(without.out));
  EXPECT_TRUE(after["estimate"].get<bool>());
  // The default windows are the summary's: the same deposits after grants.
  const Json reading = Json::parse(summary("with.toml", "json").out)["after_expected_grants"];
  ASSERT_EQ(after["children"].size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    // Compared exactly, with no tolerance: solve and summary must give the very same figure.
    EXPECT_EQ(after["children"][c]["yearly"], reading["children"][c]["level_deposit"]["yearly"]) << c;
    // `solved` still holds the deposits before grants, as only the added key was erased. The
    // comparison is strict, so a child whose grants changed nothing would fail it; the family's
    // income has to stay low enough for both children.
    EXPECT_LT(after["children"][c]["yearly"].get<double>(), solved["children"][c]["yearly"].get<double>()) << c;
  }
  const auto text = run("with.toml", "text");
  // If the first text were the shorter one, substr from 0 would just return all of it, and the
  // comparison would fail without throwing.
  EXPECT_EQ(text.out.substr(0, run("without.toml", "text").out.size()), run("without.toml", "text").out);
  EXPECT_NE(text.out.find("After expected grants (an estimate)"), std::string::npos);
}

TEST_F(AidSummary, RiskAddsTheSamePathsAfterTheGrants) {
  const auto run = [&](const char* plan) {
    // Both runs take the same seed and number of paths, so their figures before grants can be
    // compared exactly.
    return zortest::run_tool("zorplan", {"risk", temp_.file(plan), "--date", "2027-02-01", "--paths", "200", "--seed",
                                         "3", "--format", "json"});
  };
  const auto with = run("with.toml");
  const auto without = run("without.toml");
  ASSERT_EQ(with.exit_status, 0) << with.err;
  Json risk = Json::parse(with.out);
  ASSERT_TRUE(risk.contains("after_expected_grants"));
  const Json after = risk["after_expected_grants"];
  risk.erase("after_expected_grants");
  EXPECT_EQ(risk, Json::parse(without.out));
  EXPECT_TRUE(after["estimate"].get<bool>());
  // The grants pay part of each year: a smaller deposit for the target.
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_LT(after["children"][c]["deposit"]["per_year"].get<double>(),
              risk["children"][c]["deposit"]["per_year"].get<double>())
        << c;
  }
}

TEST_F(AidSummary, AidOfAPlanIsTheSummarysReadingWithEachChildsAccountHeldTheOtherWay) {
  const auto aid = [&](const char* plan, const char* format) {
    return zortest::run_tool("zorplan", {"aid", temp_.file(plan), "--date", "2027-02-01", "--format", format});
  };
  const auto with = aid("with.toml", "json");
  ASSERT_EQ(with.exit_status, 0) << with.err;
  const Json answer = Json::parse(with.out);
  EXPECT_EQ(answer["after_expected_grants"], Json::parse(summary("with.toml", "json").out)["after_expected_grants"]);
  // Ida's account is hers, Jory's the parents': the scenario holds each
  // the other way, and its reading is that of the plan written so.
  ASSERT_EQ(answer["owner_scenario"].size(), 2u);
  EXPECT_EQ(answer["owner_scenario"][0]["student_account_owner"], "parent");
  EXPECT_EQ(answer["owner_scenario"][1]["student_account_owner"], "student");
  std::string held = plan_text(true);
  // The text occurs only under Ida, and the key goes in before her first cost group, so it belongs
  // to her table and not to the group. Jory stays as he was.
  held.insert(held.find("annual_deposits = [2000, 2000]"), "student_account_owner = \"parent\"\n");
  zortest::put_file(temp_.file("held.toml"), held);
  const Json reading = Json::parse(aid("held.toml", "json").out)["after_expected_grants"];
  // The scenario and the reading name the same total differently. Only child 0 is compared, the
  // one whose owner held.toml changes.
  EXPECT_EQ(answer["owner_scenario"][0]["total_pell"], reading["children"][0]["total_pell_after_grants"]);
  EXPECT_EQ(answer["owner_scenario"][0]["level_deposit"], reading["children"][0]["level_deposit"]);

  // The text: the summary's reading, then the owner scenario's lines.
  const auto text = aid("with.toml", "text");
  ASSERT_EQ(text.exit_status, 0) << text.err;
  const std::string summary_text = summary("with.toml", "text").out;
  // The search includes the newline before the heading, so the aid text must open with that
  // newline too.
  const std::string reading_text = summary_text.substr(summary_text.find("\nAfter expected grants"));
  EXPECT_EQ(text.out.substr(0, reading_text.size()), reading_text);
  // The match runs across the line break, so Ida's line must come directly after the heading.
  EXPECT_NE(text.out.find("the owner scenario)\n  Ida: held by the parents, Pell Grants "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  Jory: in the student's name, Pell Grants "), std::string::npos) << text.out;

  // A plan without finances says so; the records and a plan are one or the other.
  const auto none = aid("without.toml", "json");
  // Missing finances are an answer, not an error: the exit status stays 0.
  ASSERT_EQ(none.exit_status, 0) << none.err;
  // The whole object is compared, so an extra key would fail.
  EXPECT_EQ(Json::parse(none.out), Json({{"finances", false}}));
  EXPECT_EQ(aid("without.toml", "text").out, "The plan gives no [family.finances]: no aid estimate.\n");
  const auto both = zortest::run_tool("zorplan", {"aid", temp_.file("with.toml"), "--isir", temp_.file("with.toml")});
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_NE(both.err.find("aid needs --isir FILE or a PLAN (or -C DIR), one of them"), std::string::npos) << both.err;
  // A plan together with --cost is refused as a bad command line, though --cost is accepted with
  // --isir.
  EXPECT_EQ(zortest::run_tool("zorplan", {"aid", temp_.file("with.toml"), "--cost", "9000"}).exit_status, 2);
}

}  // namespace
}  // namespace zor::tools
