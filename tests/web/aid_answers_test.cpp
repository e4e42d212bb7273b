// The aid answers through the API, on the real server: the college search
// (the built-in College Scorecard file) and a college's costs for each
// choice; the plan's aid for the workbench's Aid section, equal to
// zorplan summary's reading after the expected grants, and its owner
// scenario equal to that reading on the plan with the child's student
// account written the other way.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api_calls.h"
#include "finances_plan.h"
#include "support/process.h"
#include "support/tool_runs.h"

namespace zortest {
namespace {

// A whole amount as a person reads it: rounded, thousands set off by
// commas ("12,345"); with its sign for a difference ("+1,899", "0").
std::string thousands(double value) {
  const long long whole = std::llround(value);
  std::string digits = std::to_string(whole < 0 ? -whole : whole);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (whole < 0 ? "-" : "") + digits;
}
std::string planning_difference(double value, double base) {
  const std::string text = thousands(value - base);
  return value - base > 0 ? "+" + text : text;
}

const std::string kWithFinances = kFamilyWithFinances + R"(
[[children]]
name = "Ines"
school_start_year = 2030
student_starting_balance = 12500
annual_deposits = [3000, 3000, 3000]
%OWNER%
  [[children.cost_groups]]
  present_cost = 25000
  years = 4

[[children]]
name = "Oren"
age = 10
college = "170976"
  [[children.cost_groups]]
  present_cost = 1
  years = 1
)";

std::string plan_text(const std::string& owner) {
  std::string text = kWithFinances;
  text.replace(text.find("%OWNER%"), 7, owner.empty() ? "" : "student_account_owner = \"" + owner + "\"");
  return text;
}

class AidAnswersTest : public ServerOnDate<kServerDate> {
 protected:
  Answer get(const std::string& path) { return call(*client, "GET", path); }
  Answer post_toml(const std::string& path, const std::string& text) {
    return answer_of(client->Post(path, text, "application/toml"));
  }
  // zorplan summary's reading after the expected grants of the plan text.
  Json zorplan_reading(const std::string& text) {
    const std::string file = dir.file("plan-" + std::to_string(++files) + ".toml");
    put_file(file, text);
    const ProcessResult r = run_tool("zorplan", {"summary", file, "--date", "2026-03-05", "--format", "json"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return Json::parse(r.out)["after_expected_grants"];
  }

  int files = 0;
};

TEST_F(AidAnswersTest, TheCollegeSearchFindsByPartOfANameAndAState) {
  // 5 names or cities holding "springfield" are in Massachusetts (counted
  // in the CSV by hand).
  const Answer ma = get("/api/colleges?text=springfield%2C%20MA");
  ASSERT_EQ(ma.status, 200) << ma.shown();
  EXPECT_EQ(ma.body["count"], 5);
  ASSERT_EQ(ma.body["colleges"].size(), 5u);
  for (const Json& c : ma.body["colleges"]) EXPECT_EQ(c["state"], "MA") << c.dump();
  // Many found: the count says how many, the list keeps to its bound.
  const Answer many = get("/api/colleges?text=university");
  ASSERT_EQ(many.status, 200) << many.shown();
  EXPECT_GT(many.body["count"].get<int>(), 12);
  EXPECT_EQ(many.body["colleges"].size(), 12u);
  EXPECT_EQ(get("/api/colleges?text=no%20such%20college").body["count"], 0);
}

TEST_F(AidAnswersTest, ACollegeByItsIdGivesItsCostsForEachChoice) {
  const Answer one = get("/api/colleges?id=170976");
  ASSERT_EQ(one.status, 200) << one.shown();
  ASSERT_EQ(one.body["colleges"].size(), 1u);
  const Json& michigan = one.body["colleges"][0];
  EXPECT_EQ(michigan["name"], "University of Michigan-Ann Arbor");
  EXPECT_EQ(michigan["tuition_in_state"], 16178);
  // On 5 March 2026 (2025-26, four years after 2021-22): in-state on
  // campus (16,178 + 12,592 + 1,048) x 1.025^4 = 32,913.49; out-of-state
  // (53,232 + 12,592 + 1,048) x 1.03^4 = 75,265.03
  ASSERT_EQ(michigan["choices"].size(), 4u);
  EXPECT_EQ(michigan["choices"][0]["college_residency"], "in_state");
  EXPECT_EQ(michigan["choices"][0]["college_housing"], "on_campus");
  EXPECT_EQ(michigan["choices"][0]["present_cost"], 32913);
  EXPECT_EQ(michigan["choices"][2]["college_residency"], "out_of_state");
  EXPECT_EQ(michigan["choices"][2]["present_cost"], 75265);
  EXPECT_EQ(michigan["choices"][2]["rise_percent"], 3);
  // Each figure in words beside it, as the page shows it.
  EXPECT_EQ(michigan["choices"][2]["display"]["present_cost"], "75,265");
  EXPECT_EQ(michigan["choices"][2]["display"]["rise_percent"], "3 %");
  EXPECT_EQ(michigan["display"]["tuition_in_state"], "16,178");
  // The same answer as zorplan colleges --id gives on that date.
  const ProcessResult cli =
      run_tool("zorplan", {"colleges", "--id", "170976", "--date", "2026-03-05", "--format", "json"});
  ASSERT_EQ(cli.exit_status, 0) << cli.err;
  EXPECT_EQ(one.bytes, cli.out);
  // Harvard gives no off-campus room and board: two choices.
  EXPECT_EQ(get("/api/colleges?id=166027").body["colleges"][0]["choices"].size(), 2u);
  EXPECT_EQ(error_of(get("/api/colleges")), "text: give text (part of a name or city, or a state's code) or id (a College Scorecard id)");
  EXPECT_EQ(error_of(get("/api/colleges?text=a&id=170976")),
            "id: expected a College Scorecard id without a text to search, not both");
  EXPECT_EQ(error_of(get("/api/colleges?id=170976&date=2026-02-30")),
            "date: expected an existing date YYYY-MM-DD, not \"2026-02-30\"");
  EXPECT_EQ(error_of(get("/api/colleges?text=a&sort=name")), "sort: unknown parameter");
}

TEST_F(AidAnswersTest, ThePlansAidIsZorplansReadingWithTheOwnerScenario) {
  const Answer aid = post_toml("/api/aid?date=2026-03-05", plan_text(""));
  ASSERT_EQ(aid.status, 200) << aid.shown();
  EXPECT_EQ(aid.body["finances"], true);
  EXPECT_EQ(aid.body["after_expected_grants"], zorplan_reading(plan_text("")));
  // Oren's named college: its own net price beside the plan's estimate.
  EXPECT_EQ(aid.body["after_expected_grants"]["children"][1]["college"]["unit_id"], "170976");
  // The owner scenario of Ines: her account held by the parents, as the
  // plan written so gives it.
  ASSERT_EQ(aid.body["owner_scenario"].size(), 2u);
  const Json& ines = aid.body["owner_scenario"][0];
  EXPECT_EQ(ines["student_account_owner"], "parent");
  const Json held = zorplan_reading(plan_text("parent"));
  EXPECT_EQ(ines["total_pell"], held["children"][0]["total_pell_after_grants"]);
  EXPECT_EQ(ines["level_deposit"], held["children"][0]["level_deposit"]);
  EXPECT_EQ(ines["total_pell_as_written"], aid.body["after_expected_grants"]["children"][0]["total_pell_after_grants"]);
  // Her 12,500 in her own name counts at 20 %, held by the parents at
  // most 5.64 %: the parents' account brings more Pell Grant.
  EXPECT_GT(ines["total_pell"].get<double>(), ines["total_pell_as_written"].get<double>());

  // zorplan aid of the same plan gives the same answer, word for word.
  const std::string file = dir.file("aid-plan.toml");
  put_file(file, plan_text(""));
  const ProcessResult cli = run_tool("zorplan", {"aid", file, "--date", "2026-03-05", "--format", "json"});
  ASSERT_EQ(cli.exit_status, 0) << cli.err;
  EXPECT_EQ(aid.bytes, cli.out);
  // Each figure in words: 4,859 - 2,960 more Pell Grant held by the parents.
  EXPECT_EQ(ines["display"]["difference"],
            planning_difference(ines["total_pell"].get<double>(), ines["total_pell_as_written"].get<double>()));
  const Json& first_year = aid.body["after_expected_grants"]["children"][0]["years"][0];
  EXPECT_EQ(first_year["display"]["sai"], thousands(first_year["sai"].get<double>()));
  EXPECT_EQ(first_year["display"]["pell"], thousands(first_year["pell"].get<double>()));

  // A stored family gives the same; a plan without finances says so.
  httplib::MultipartFormDataItems items{{"files", plan_text(""), "plan.toml", "application/toml"},
                                        {"name", "Aid family", "", ""}};
  const Answer created = answer_of(client->Post("/api/import", items));
  ASSERT_EQ(created.status, 201) << created.shown();
  const Answer stored = get("/api/families/" + std::to_string(created.body.value("id", 0)) + "/aid?date=2026-03-05");
  EXPECT_EQ(stored.bytes, aid.bytes);
  std::string without = plan_text("");
  without.erase(without.find("[family.finances]"), without.find("[[children]]") - without.find("[family.finances]"));
  const Answer none = post_toml("/api/aid", without);
  ASSERT_EQ(none.status, 200) << none.shown();
  EXPECT_EQ(none.body, Json({{"finances", false}}));
}

TEST_F(AidAnswersTest, TheRiskAfterTheGrantsIsZorplansThroughTheRiskUseCase) {
  const Answer risk = post_toml("/api/risk?date=2026-03-05&paths=200&seed=3", plan_text(""));
  ASSERT_EQ(risk.status, 200) << risk.shown();
  ASSERT_TRUE(risk.body.contains("after_expected_grants"));
  EXPECT_TRUE(risk.body["after_expected_grants"]["estimate"].get<bool>());
  const std::string file = dir.file("risk-plan.toml");
  put_file(file, plan_text(""));
  const ProcessResult cli = run_tool("zorplan", {"risk", file, "--date", "2026-03-05", "--paths", "200", "--seed", "3",
                                                 "--format", "json"});
  ASSERT_EQ(cli.exit_status, 0) << cli.err;
  EXPECT_EQ(risk.body, Json::parse(cli.out));
}

}  // namespace
}  // namespace zortest
