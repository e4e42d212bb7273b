// The risk answer's fans with the deposits for the target chance: the same
// paths run on the plan with each child's solved deposit written into its
// deposits give the same fans as the plan written that way and run as
// zorplan risk runs it, and the fans move up where the deposits are made.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/risk_case.h"
#include "planfile/plan_document.h"
#include "planning/two_children.h"

namespace zor::app {
namespace {

using Json = nlohmann::json;

const CalendarDate kToday = zortest::kPlanningDate;

// Two children whose plan falls short (Oskar has no deposits at all) over
// a few hundred paths.
std::string short_plan_text() {
  return zortest::two_children_text() + R"(
[risk]
paths = 300
seed = 11
target_chance = 85
)";
}

Json risk_json_of(const PlanDocument& document, std::initializer_list<std::pair<const char*, const char*>> given) {
  NamedSettings settings;
  settings.set("date", "2026-03-05");
  settings.set("threads", "1");
  for (const auto& [name, text] : given) settings.set(name, text);
  const RiskRequest request = risk_request(settings, kToday, 100000);
  const RiskRun run = risk_run(document, resolve_plan(document, kToday), request);
  return Json::parse(risk(run, kToday).json());
}

// The document with each child's deposit of `answer` added to its own
// deposits (plan year 1 is the current year).
PlanDocument with_deposits_written(PlanDocument document, const Json& answer) {
  for (const Json& child : answer["children"]) {
    const Json& deposit = child["deposit"];
    if (!deposit["reachable"].get<bool>() || deposit["per_year"].get<double>() <= 0) continue;
    std::vector<double>& deposits = document.children.at(child["child"].get<std::size_t>() - 1).annual_deposits;
    const int last = deposit["to"].get<int>() - kToday.year + 1;
    if (static_cast<int>(deposits.size()) < last) deposits.resize(static_cast<std::size_t>(last), 0.0);
    for (int y = deposit["from"].get<int>() - kToday.year + 1; y <= last; ++y) {
      deposits[static_cast<std::size_t>(y - 1)] += deposit["per_year"].get<double>();
    }
  }
  return document;
}

TEST(RiskWithDeposits, TheFanWithDepositsIsThePlanWithThemWrittenIn) {
  const PlanDocument document = read_plan_document(short_plan_text());
  const Json answer = risk_json_of(document, {{"with_deposits", "true"}});
  int deposits_made = 0;
  for (const Json& child : answer["children"]) deposits_made += child["deposit"]["per_year"].get<double>() > 0;
  ASSERT_EQ(deposits_made, 2) << "both children need a deposit for the target";

  // Written into the plan file's text and read back, run without a deposit search.
  const PlanDocument written = read_plan_document(write_plan_document(with_deposits_written(document, answer)));
  const Json again = risk_json_of(written, {{"solve_deposits", "false"}});
  ASSERT_EQ(answer["children"].size(), again["children"].size());
  for (std::size_t k = 0; k < answer["children"].size(); ++k) {
    SCOPED_TRACE("child " + std::to_string(k + 1));
    EXPECT_EQ(answer["children"][k]["fund_ending_balance_with_deposits"], again["children"][k]["fund_ending_balance"]);
    EXPECT_NE(answer["children"][k]["fund_ending_balance_with_deposits"], answer["children"][k]["fund_ending_balance"]);
    // Every year's 5th percentile is at least as high with more deposits (each path's balances only rise).
    const Json& before = answer["children"][k]["fund_ending_balance"];
    const Json& after = answer["children"][k]["fund_ending_balance_with_deposits"];
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t y = 0; y < before.size(); ++y) {
      EXPECT_EQ(before[y]["year"], after[y]["year"]);
      EXPECT_GE(after[y]["percentiles"][0].get<double>(), before[y]["percentiles"][0].get<double>());
    }
  }
  EXPECT_EQ(answer["family"]["fund_ending_balance_with_deposits"], again["family"]["fund_ending_balance"]);
  // The run again is the chance with the deposits that the first run counted.
  EXPECT_EQ(answer["family"]["chance_with_deposits"], again["family"]["chance_paid_in_full"]);
}

// A child who starts school next year at a dear college has one saving
// year, whose deposit for the target is beyond plain digits: the record
// files hold it only as a round amount (thousands from 100,000), so the
// fan is of the next thousand up, as the plan with that written in gives.
TEST(RiskWithDeposits, ADepositBeyondPlainDigitsIsTheNextRoundAmountTheFilesHold) {
  const PlanDocument document = read_plan_document(R"([family]
inflation_rate = 4
student_growth_rate = 5
parental_growth_rate = 5

[[children]]
name = "Wren"
school_start_year = 2027

[[children.cost_groups]]
present_cost = 80000
years = 4

[risk]
paths = 200
seed = 3
)");
  const Json answer = risk_json_of(document, {{"with_deposits", "true"}});
  const Json& deposit = answer["children"][0]["deposit"];
  ASSERT_TRUE(deposit["reachable"].get<bool>());
  ASSERT_EQ(deposit["from"], 2026);
  ASSERT_EQ(deposit["to"], 2026);
  const double per_year = deposit["per_year"].get<double>();
  ASSERT_GT(per_year, 99999) << "the deposit needs a round amount";
  const double held = std::ceil(per_year / 1000) * 1000;

  PlanDocument written = document;
  written.children[0].annual_deposits = {held};
  const Json again = risk_json_of(read_plan_document(write_plan_document(written)), {{"solve_deposits", "false"}});
  EXPECT_EQ(answer["children"][0]["fund_ending_balance_with_deposits"], again["children"][0]["fund_ending_balance"]);
}

TEST(RiskWithDeposits, OnlyAskedForAndOnlyWithTheDepositSearch) {
  const PlanDocument document = read_plan_document(short_plan_text());
  const struct {
    std::initializer_list<std::pair<const char*, const char*>> given;
    bool fans;
  } cases[] = {
      {{}, false},
      {{{"with_deposits", "false"}}, false},
      {{{"with_deposits", "true"}, {"solve_deposits", "false"}}, false},
      {{{"with_deposits", "true"}}, true},
  };
  for (const auto& c : cases) {
    const Json answer = risk_json_of(document, c.given);
    EXPECT_EQ(answer["family"].contains("fund_ending_balance_with_deposits"), c.fans);
    for (const Json& child : answer["children"]) EXPECT_EQ(child.contains("fund_ending_balance_with_deposits"), c.fans);
  }
  EXPECT_THROW(risk_json_of(document, {{"with_deposits", "maybe"}}), std::exception);
}

}  // namespace
}  // namespace zor::app
