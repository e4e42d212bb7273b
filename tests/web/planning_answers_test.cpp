// The planning layer's answers through the API: the family summary, the
// comparison of scenarios, the deposit solver and the risk simulation, for
// a plan in the body and for a stored family, and the school-type presets,
// each equal to the built zorplan's JSON on the same plan and date; the
// model's numbers of a plan in the body, equal to zorplan export; their
// parameters' and plans' errors; the bound on a request's paths; a burst of
// risk requests beside the other requests.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "api_calls.h"
#include "finances_plan.h"
#include "support/golden_run.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;

// Ines runs short, Oren is given by his age and receives her rollover.
const char* const kTwoChildren = R"({
  "children": [
    {"name": "Ines", "school_start_year": "2031", "inflation_rate": 5, "student_growth_rate": 6,
     "student_starting_balance": 2000, "rollover_choice": "B",
     "annual_deposits": [5000, 5000, 5000, 5000, 5000],
     "cost_groups": [{"present_cost": 24000, "gifts_grants": 1500, "years": 4}]},
    {"name": "Oren", "age": 8, "inflation_rate": 5, "student_growth_rate": 6,
     "annual_deposits": [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000],
     "cost_groups": [{"present_cost": 31000, "gifts_grants": 1500, "years": 4}]}
  ]
})";

// Saving years: the family saves from 2028 (Ines's deposits of 2026 and
// 2027 count as 0), Oren only until 2032; the summary's deposits keep to them.
const char* const kSavingYears = R"({
  "family": {"inflation_rate": 5, "student_growth_rate": 6, "saving_from": 2028},
  "children": [
    {"name": "Ines", "school_start_year": "2033", "annual_deposits": [4000, 4000, 4000, 4000, 4000, 4000],
     "cost_groups": [{"present_cost": 24000, "gifts_grants": 1500, "years": 4}]},
    {"name": "Oren", "age": 7, "saving_to": 2032, "annual_deposits": [3000, 3000, 3000, 3000, 3000, 3000, 3000],
     "cost_groups": [{"present_cost": 31000, "years": 4}]}
  ]
})";

// Two scenarios: every child's inflation, and a sum now with a private
// college for Oren (a preset), who saves only until 2031.
const char* const kTwoScenarios = R"([family]
inflation_rate = 5
student_growth_rate = 6

[[children]]
name = "Ines"
school_start_year = "2031"
rollover_choice = "B"
annual_deposits = [5000, 5000, 5000, 5000, 5000]
  [[children.cost_groups]]
  present_cost = 24000
  gifts_grants = 1500
  years = 4

[[children]]
name = "Oren"
age = 8
saving_to = 2031
annual_deposits = [3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000]
  [[children.cost_groups]]
  present_cost = 31000
  years = 4

[[scenarios]]
name = "7 % inflation"
inflation_rate = 7

[[scenarios]]
name = "Private college for Oren"
sum_now = 10000
  [[scenarios.children]]
  child = "Oren"
  preset = "private-nonprofit-four-year"
)";

// The family's finances: the summary adds the reading after the expected
// grants.
const std::string kWithFinances = kFamilyWithFinances + R"(
[[children]]
name = "Ines"
school_start_year = 2030
student_starting_balance = 2500
annual_deposits = [3000, 3000, 3000]
  [[children.cost_groups]]
  present_cost = 25000
  years = 4

[[children]]
name = "Oren"
age = 10
student_account_owner = "parent"
  [[children.cost_groups]]
  present_cost = 25000
  years = 4
)";

// The screen colour stops the report program: an error.
const char* const kWithErrors = R"({
  "family": {"inflation_rate": 0.05},
  "children": [{"name": "Mira", "school_start_year": 2031, "cost_groups": [{"present_cost": 9000, "years": 4}]}],
  "settings": {"border_colour": 16}
})";

struct PlanText {
  std::string name;
  std::string text;
  std::string file;  // written for zorplan
  std::string content_type;
};

class PlanningAnswersTest : public ServerOnDate<kServerDate> {
 protected:
  Answer post(const std::string& path, const std::string& text, const std::string& type = "application/json") {
    return answer_of(client->Post(path, text, type));
  }

  // zorplan's JSON, or nothing when it refuses the plan (exit 1).
  std::optional<std::string> zorplan(const std::vector<std::string>& arguments) {
    const ProcessResult r = run_tool("zorplan", arguments);
    EXPECT_TRUE(r.exit_status == 0 || r.exit_status == 1) << r.err;
    if (r.exit_status != 0) return std::nullopt;
    return r.out;
  }

  // The plans of the comparisons: the two children above, and the golden
  // runs' plans as TOML texts.
  std::vector<PlanText> plans() {
    std::vector<PlanText> out;
    out.push_back({"two children", kTwoChildren, dir.file("two.json"), "application/json"});
    for (const char* name : {"two_children_rollover", "in_school", "seven_children", "student_deposits",
                             "trust_assets"}) {
      const std::string path = golden_dir() + "/" + name + "/plan.toml";
      out.push_back({name, file_bytes(path), path, "application/toml"});
    }
    out.push_back({"saving years", kSavingYears, dir.file("saving.json"), "application/json"});
    out.push_back({"two scenarios", kTwoScenarios, dir.file("scenarios.toml"), "application/toml"});
    out.push_back({"finances", kWithFinances, dir.file("finances.toml"), "application/toml"});
    for (const PlanText& plan : out) {
      if (!plan.file.starts_with(golden_dir())) put_file(plan.file, plan.text);
    }
    return out;
  }

  // The plan as a stored family: a TOML upload (also when a family has the
  // same plan already), or a JSON plan.
  std::string family_of(const PlanText& plan) {
    Answer created;
    if (plan.content_type == "application/toml") {
      httplib::MultipartFormDataItems items{{"files", plan.text, "plan.toml", "application/toml"},
                                            {"name", plan.name, "", ""},
                                            {"same_plan", "import", "", ""}};
      created = answer_of(client->Post("/api/import", items));
    } else {
      created = call(*client, "POST", "/api/families", Json{{"name", plan.name}, {"plan", Json::parse(plan.text)}});
    }
    EXPECT_EQ(created.status, 201) << plan.name << " " << created.shown();
    return "/api/families/" + std::to_string(created.body.value("id", 0));
  }

  // A stored family's answer and a body's answer against zorplan's.
  void expect_as_zorplan(const PlanText& plan, const std::string& family, const std::string& what,
                         const std::string& query, const std::string& date, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {what, plan.file, "--date", date, "--format", "json"});
    const std::optional<std::string> expected = zorplan(arguments);
    const std::string asked = "?date=" + date + (query.empty() ? "" : "&" + query);
    const Answer body = post("/api/" + what + asked, plan.text, plan.content_type);
    const Answer stored = call(*client, "GET", family + "/" + what + asked);
    const std::string label = plan.name + " " + what + asked;
    if (!expected) {
      // zorplan refuses the plan on that date: so does the API, saying why.
      EXPECT_EQ(body.status, 422) << label << " " << body.shown();
      EXPECT_EQ(stored.status, 422) << label << " " << stored.shown();
      EXPECT_EQ(body.body["date"], date) << label;
      EXPECT_FALSE(stored.body["errors"].empty()) << label;
      return;
    }
    ++compared;
    EXPECT_EQ(body.status, 200) << label << " " << body.shown();
    EXPECT_EQ(body.bytes, *expected) << label;
    EXPECT_EQ(body.header("Content-Type"), "application/json") << label;
    EXPECT_EQ(stored.status, 200) << label << " " << stored.shown();
    EXPECT_EQ(stored.bytes, *expected) << label;
    EXPECT_FALSE(stored.header("X-Zorweb-Revision").empty()) << label;
  }

  int compared = 0;
};

TEST_F(PlanningAnswersTest, TheSummaryIsZorplansForABodyAndAStoredFamilyOnEachDate) {
  for (const PlanText& plan : plans()) {
    const std::string family = family_of(plan);
    for (const std::string date : {"2026-03-05", "2031-07-01", "2075-01-01"}) {
      expect_as_zorplan(plan, family, "summary", "", date, {});
    }
  }
  // Most plans give figures on the dates; some are refused in 2075.
  EXPECT_GE(compared, 16);
  // The plan with finances has the reading after the expected grants.
  const Answer aid = post("/api/summary?date=2026-03-05", kWithFinances, "application/toml");
  ASSERT_EQ(aid.status, 200) << aid.shown();
  EXPECT_EQ(aid.body["after_expected_grants"]["children"].size(), 2u);
  // The day left out is the server's today (--date).
  const Answer today = post("/api/summary", kTwoChildren);
  ASSERT_EQ(today.status, 200) << today.shown();
  EXPECT_EQ(today.body["date"], "2026-03-05");
}

// The summary's deposits keep to the saving years: Ines's sum and level
// deposit start in 2028, not in the current year; Oren's end in 2032.
TEST_F(PlanningAnswersTest, TheSummaryKeepsToThePlansSavingYears) {
  const Answer with = post("/api/summary?date=2026-03-05", kSavingYears);
  ASSERT_EQ(with.status, 200) << with.shown();
  const Json& ines = with.body["children"][0]["figures"];
  EXPECT_EQ(ines["one_sum_now"]["from_year"], 2028) << with.shown();
  EXPECT_EQ(ines["level_deposit"]["from_year"], 2028);
  EXPECT_EQ(ines["level_deposit"]["to_year"], 2032);
  EXPECT_EQ(with.body["children"][1]["figures"]["level_deposit"]["to_year"], 2032) << with.shown();
  // The TOML form of the same plan, stored, gives the same bytes.
  const std::string toml = R"([family]
inflation_rate = 5
student_growth_rate = 6
saving_from = 2028

[[children]]
name = "Ines"
school_start_year = "2033"
annual_deposits = [4000, 4000, 4000, 4000, 4000, 4000]
  [[children.cost_groups]]
  present_cost = 24000
  gifts_grants = 1500
  years = 4

[[children]]
name = "Oren"
age = 7
saving_to = 2032
annual_deposits = [3000, 3000, 3000, 3000, 3000, 3000, 3000]
  [[children.cost_groups]]
  present_cost = 31000
  years = 4
)";
  const std::string family = family_of({"saving years as TOML", toml, "", "application/toml"});
  EXPECT_EQ(call(*client, "GET", family + "/summary").bytes, with.bytes);
}

TEST_F(PlanningAnswersTest, TheComparisonIsZorplansForABodyAndAStoredFamilyOnEachDate) {
  for (const PlanText& plan : plans()) {
    const std::string family = family_of(plan);
    for (const std::string date : {"2026-03-05", "2031-07-01"}) {
      expect_as_zorplan(plan, family, "compare", "", date, {});
    }
  }
  EXPECT_GE(compared, 14);
  // The plan as written and its two scenarios, in plan order.
  const Answer two = post("/api/compare", kTwoScenarios, "application/toml");
  ASSERT_EQ(two.status, 200) << two.shown();
  ASSERT_EQ(two.body["scenarios"].size(), 3u) << two.shown();
  EXPECT_EQ(two.body["scenarios"][1]["name"], "7 % inflation");
  EXPECT_EQ(two.body["scenarios"][2]["name"], "Private college for Oren");
  EXPECT_NE(two.body["scenarios"][2]["family"]["difference"]["balance"], 0) << two.shown();
  // A stored family's earlier revision is compared as it was stored.
  const std::string family = family_of({"scenarios", kTwoScenarios, "", "application/toml"});
  Json changed = call(*client, "GET", family + "/plan").body["plan"];
  changed["scenarios"].erase(1);
  ASSERT_EQ(call(*client, "PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", changed}}).status, 200);
  const Answer first = call(*client, "GET", family + "/compare?revision=1&date=2026-03-05");
  EXPECT_EQ(first.header("X-Zorweb-Revision"), "1");
  EXPECT_EQ(first.bytes, two.bytes);
  const Answer now = call(*client, "GET", family + "/compare?date=2026-03-05");
  EXPECT_EQ(now.header("X-Zorweb-Revision"), "2");
  EXPECT_EQ(now.body["scenarios"].size(), 2u) << now.shown();
}

// The model's numbers of a plan in the body, on each date and in both
// forms: the bytes of `zorplan export` on the files `zorplan write` makes of
// the plan on that date, which are also the stored family's export; where
// zorplan refuses the plan on the date, 422 with the check's errors.
TEST_F(PlanningAnswersTest, TheNumbersOfABodyAreZorplanExportOfTheWrittenFilesAsStored) {
  const Answer families = call(*client, "GET", "/api/families");
  const Answer sample = call(*client, "GET", "/api/families/1/revisions");
  int refused = 0;
  int folders = 0;
  for (const PlanText& plan : plans()) {
    const std::string family = family_of(plan);
    // In 1980 most of these plans need more than the tables' 51 plan years:
    // refused then.
    for (const std::string date : {"2026-03-05", "2031-07-01", "2075-01-01", "1980-01-01"}) {
      const std::string folder = dir.file("written" + std::to_string(++folders));
      fs::create_directories(folder);
      const ProcessResult written = run_tool("zorplan", {"write", plan.file, "-C", folder, "--date", date});
      ASSERT_TRUE(written.exit_status == 0 || written.exit_status == 1) << written.err;
      for (const std::string format : {"json", "csv"}) {
        const std::string path = "/export/numbers." + format + "?date=" + date;
        const std::string label = plan.name + " " + path;
        const Answer body = post("/api" + path, plan.text, plan.content_type);
        const Answer stored = call(*client, "GET", family + path);
        if (written.exit_status != 0) {
          ++refused;
          EXPECT_EQ(body.status, 422) << label << " " << body.shown();
          EXPECT_EQ(body.body["date"], date) << label;
          EXPECT_EQ(body.body["errors"],
                    post("/api/check?date=" + date, plan.text, plan.content_type).body["errors"])
              << label;
          EXPECT_EQ(stored.status, 422) << label << " " << stored.shown();
          continue;
        }
        const ProcessResult exported =
            run_tool("zorplan", {"export", "-C", folder, "--date", date, "--format", format});
        ASSERT_EQ(exported.exit_status, 0) << label << " " << exported.err;
        ++compared;
        EXPECT_EQ(body.status, 200) << label << " " << body.shown().substr(0, 300);
        EXPECT_EQ(body.bytes, exported.out) << label;
        EXPECT_EQ(stored.bytes, body.bytes) << label;
        EXPECT_EQ(body.header("Content-Type"), format == "csv" ? "text/csv; charset=utf-8" : "application/json");
        EXPECT_EQ(body.header("X-Zorweb-Revision"), "") << label;
      }
    }
  }
  EXPECT_EQ(compared + refused, 72);
  EXPECT_GE(compared, 32);
  EXPECT_GE(refused, 2);
  // Another year, other numbers; a child given by age counts from the date.
  EXPECT_NE(post("/api/export/numbers.json?date=2026-03-05", kTwoChildren).bytes,
            post("/api/export/numbers.json?date=2027-03-05", kTwoChildren).bytes);
  // The day left out is the server's today (--date).
  EXPECT_EQ(post("/api/export/numbers.csv", kTwoChildren).bytes,
            post("/api/export/numbers.csv?date=2026-03-05", kTwoChildren).bytes);
  // Nothing was stored: the families and the sample family's revisions are
  // as they were after the families of the plans were made.
  EXPECT_EQ(call(*client, "GET", "/api/families/1/revisions").bytes, sample.bytes);
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(),
            families.body["families"].size() + plans().size());
  // The parameters are those of the summary, the forms csv and json alone.
  EXPECT_EQ(error_of(post("/api/export/numbers.json?revision=1", kTwoChildren)), "revision: unknown parameter");
  EXPECT_EQ(error_of(post("/api/export/numbers.csv?date=2026-02-30", kTwoChildren)),
            "date: expected an existing date YYYY-MM-DD, not \"2026-02-30\"");
  EXPECT_EQ(post("/api/export/numbers.xml", kTwoChildren).status, 404);
}

// A scenario whose plan the report program would refuse: zorplan compare
// stops at it with its name, and the API answers 422 at its place.
TEST_F(PlanningAnswersTest, AScenarioThatCannotBeComparedIsRefusedAtItsPlace) {
  const std::string plan = std::string(kTwoScenarios) + "\n[[scenarios]]\nname = \"Saving from 2035\"\nsaving_from = 2035\n";
  const std::string file = dir.file("refused.toml");
  put_file(file, plan);
  const ProcessResult zorplan_run =
      run_tool("zorplan", {"compare", file, "--date", "2026-03-05", "--format", "json"});
  ASSERT_EQ(zorplan_run.exit_status, 1) << zorplan_run.out << zorplan_run.err;

  const Answer body = post("/api/compare?date=2026-03-05", plan, "application/toml");
  EXPECT_EQ(body.status, 422) << body.shown();
  EXPECT_EQ(body.body["error"]["field"], "scenarios[3]") << body.shown();
  const std::string reason = body.body["error"]["reason"].get<std::string>();
  EXPECT_TRUE(reason.starts_with("scenario \"Saving from 2035\": ")) << reason;
  EXPECT_NE(zorplan_run.err.find(reason), std::string::npos) << zorplan_run.err << "\n" << reason;
  EXPECT_EQ(body.body["date"], "2026-03-05");
  ASSERT_EQ(body.body["errors"].size(), 1u) << body.shown();
  EXPECT_EQ(body.body["errors"][0]["kind"], "scenario");
  EXPECT_EQ(body.body["errors"][0]["path"], "scenarios[3]");
  EXPECT_EQ(body.body["errors"][0]["message"], reason);
  EXPECT_EQ(body.body["errors"][0]["line"], 35) << body.shown();
  EXPECT_EQ(body.body["warnings"], post("/api/check?date=2026-03-05", plan, "application/toml").body["warnings"]);

  const std::string family = family_of({"refused scenario", plan, "", "application/toml"});
  const Answer stored = call(*client, "GET", family + "/compare?date=2026-03-05");
  EXPECT_EQ(stored.status, 422) << stored.shown();
  EXPECT_EQ(error_of(stored), "plan.scenarios[3]: " + reason);
  // The summary of the plan as written is not held up by the scenario.
  EXPECT_EQ(call(*client, "GET", family + "/summary?date=2026-03-05").status, 200);
}

TEST_F(PlanningAnswersTest, ThePresetsAreZorplans) {
  // Grown to the server's today (--date) unless ?date= says another day.
  const ProcessResult expected = run_tool("zorplan", {"presets", "--format", "json", "--date", "2026-03-05"});
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  const Answer presets = call(*client, "GET", "/api/presets");
  EXPECT_EQ(presets.status, 200) << presets.shown();
  EXPECT_EQ(presets.header("Content-Type"), "application/json");
  EXPECT_EQ(presets.bytes, expected.out);
  const ProcessResult later = run_tool("zorplan", {"presets", "--format", "json", "--date", "2029-12-31"});
  EXPECT_EQ(call(*client, "GET", "/api/presets?date=2029-12-31").bytes, later.out);
  EXPECT_NE(later.out, expected.out);
  EXPECT_GE(presets.body["presets"].size(), 4u) << presets.shown();
  EXPECT_EQ(error_of(call(*client, "GET", "/api/presets?format=json")), "format: unknown parameter");
  // Like every API path, it needs the token.
  EXPECT_EQ(answer_of(httplib::Client("127.0.0.1", server->port()).Get("/api/presets")).status, 401);
}

// The page offers a child, a cost group or a deposit year while the plan
// has room, by these figures: what the record files hold.
TEST_F(PlanningAnswersTest, TheLimitsAreWhatAPlanMayHold) {
  const Answer limits = call(*client, "GET", "/api/limits");
  ASSERT_EQ(limits.status, 200) << limits.shown();
  EXPECT_EQ(limits.body["children"], 7);
  EXPECT_EQ(limits.body["cost_groups"], 4);
  EXPECT_EQ(limits.body["plan_years"], 51);
  EXPECT_EQ(limits.body["scenarios"], 100);
  // Each choice's letters, as the plan checks take them without a warning.
  const Json& choices = limits.body["choices"];
  const struct {
    const char* key;
    std::vector<std::string> letters, yes;
  } cases[] = {
      {"fall_spring", {"Y", "N"}, {"Y"}},
      {"deposits_to_student", {"Y", "N"}, {"Y"}},
      {"first_withdrawal_account", {"Y", "N"}, {"N"}},  // "from the student account first"
      {"rollover_choice", {"B", "P", "Y", "N"}, {"B", "P", "Y"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> given;
    for (const auto& [letter, meaning] : choices[c.key]["letters"].items()) {
      given.push_back(letter);
      EXPECT_FALSE(meaning.get<std::string>().empty()) << c.key << " " << letter;
    }
    EXPECT_EQ(given, c.letters) << c.key;
    EXPECT_EQ(choices[c.key]["yes"].get<std::vector<std::string>>(), c.yes) << c.key;
  }
  EXPECT_EQ(choices["first_withdrawal_account"]["letters"]["N"], "school costs are paid from the student account first");
  // One child more than the limit says is refused at that limit; as many
  // as it says are read.
  const auto children = [](int n) {
    Json list = Json::array();
    for (int c = 0; c < n; ++c) list.push_back({{"name", "Kit"}, {"school_start_year", 2040}});
    return Json{{"children", list}};
  };
  const int most = limits.body["children"];
  EXPECT_EQ(call(*client, "POST", "/api/check", children(most)).status, 200);
  const Answer over = call(*client, "POST", "/api/check", children(most + 1));
  EXPECT_EQ(over.status, 400) << over.shown();
  EXPECT_EQ(over.body.value("limit", ""), "children") << over.shown();
  EXPECT_EQ(error_of(call(*client, "GET", "/api/limits?x=1")), "x: unknown parameter");
}

TEST_F(PlanningAnswersTest, AnEarlierRevisionIsSummarisedAsItWasStored) {
  const PlanText plan = plans()[0];
  const std::string family = family_of(plan);
  Json changed = Json::parse(kTwoChildren);
  changed["children"][0]["annual_deposits"] = Json::array({9000, 9000, 9000, 9000, 9000});
  ASSERT_EQ(call(*client, "PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", changed}}).status, 200);
  put_file(dir.file("changed.json"), changed.dump());

  const Answer first = call(*client, "GET", family + "/summary?revision=1");
  EXPECT_EQ(first.header("X-Zorweb-Revision"), "1");
  EXPECT_EQ(first.bytes, zorplan({"summary", plan.file, "--date", "2026-03-05", "--format", "json"}).value_or(""));
  const Answer now = call(*client, "GET", family + "/summary");
  EXPECT_EQ(now.header("X-Zorweb-Revision"), "2");
  EXPECT_EQ(now.bytes,
            zorplan({"summary", dir.file("changed.json"), "--date", "2026-03-05", "--format", "json"}).value_or(""));
  EXPECT_NE(first.body["family"]["figures"], now.body["family"]["figures"]);
}

TEST_F(PlanningAnswersTest, TheSolverIsZorplansForTheFamilyAChildAndAWindow) {
  const std::vector<PlanText> all = plans();
  const struct {
    std::string query;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"child=2", {"--child", "2"}},
      {"child=1&from=2027&to=2029", {"--child", "1", "--from", "2027", "--to", "2029"}},
      {"to=2027", {"--to", "2027"}},
  };
  // The first two plans, and the plan with finances (the last).
  for (const PlanText& plan : {all[0], all[1], all.back()}) {
    const std::string family = family_of(plan);
    for (const auto& c : cases) expect_as_zorplan(plan, family, "solve", c.query, "2026-03-05", c.arguments);
  }
  EXPECT_EQ(compared, 12);
  // The whole family adds the children up; one child's answer does not.
  const Answer one = post("/api/solve?child=2", kTwoChildren);
  const Answer whole = post("/api/solve", kTwoChildren);
  EXPECT_EQ(one.body["children"].size(), 1u) << one.shown();
  EXPECT_EQ(whole.body["children"].size(), 2u) << whole.shown();
}

TEST_F(PlanningAnswersTest, RiskIsZorplansWithEachOption) {
  const std::vector<PlanText> all = plans();
  const struct {
    std::string query;
    std::vector<std::string> arguments;
  } cases[] = {
      // The default: the plan's [risk] table, else 10,000 paths.
      {"", {}},
      {"paths=700&seed=7&target=0.8", {"--paths", "700", "--seed", "7", "--target", "0.8"}},
      {"paths=600&target=75%25", {"--paths", "600", "--target", "75%"}},
      {"paths=500&mode=historical", {"--paths", "500", "--mode", "historical"}},
      {"paths=500&solve_deposits=false", {"--paths", "500", "--no-deposits"}},
      {"paths=500&solve_deposits=true&from=2027&to=2028", {"--paths", "500", "--from", "2027", "--to", "2028"}},
  };
  const std::string family = family_of(all[0]);
  for (const auto& c : cases) expect_as_zorplan(all[0], family, "risk", c.query, "2026-03-05", c.arguments);
  const Answer default_paths = post("/api/risk", kTwoChildren);
  EXPECT_EQ(default_paths.body["settings"]["paths"], 10000) << default_paths.shown();

  // A plan's own [risk] table gives the defaults, as for zorplan.
  PlanText with_risk = all[1];
  with_risk.name = "with risk";
  with_risk.text += "\n[risk]\npaths = 900\nseed = 11\ntarget_chance = 80\n";
  with_risk.file = dir.file("with_risk.toml");
  put_file(with_risk.file, with_risk.text);
  const std::string stored = family_of(with_risk);
  expect_as_zorplan(with_risk, stored, "risk", "", "2026-03-05", {});
  expect_as_zorplan(with_risk, stored, "risk", "seed=12", "2031-07-01", {"--seed", "12"});
  EXPECT_EQ(compared, 8);
  const Answer from_plan = post("/api/risk", with_risk.text, with_risk.content_type);
  EXPECT_EQ(from_plan.body["settings"]["paths"], 900) << from_plan.shown();
  EXPECT_EQ(from_plan.body["settings"]["seed"], 11) << from_plan.shown();
}

// A scenario runs with its changes and its own risk settings, as zorplan
// risk --scenario runs it; a name the plan does not have is refused by name.
TEST_F(PlanningAnswersTest, AScenariosRiskIsZorplansWithItsOwnSettings) {
  PlanText plan{"scenario risk", std::string(kTwoScenarios) + "\n[scenarios.risk]\npaths = 400\nseed = 5\n",
                dir.file("scenario_risk.toml"), "application/toml"};
  put_file(plan.file, plan.text);
  const std::string family = family_of(plan);
  expect_as_zorplan(plan, family, "risk", "scenario=Private%20college%20for%20Oren", "2026-03-05",
                    {"--scenario", "Private college for Oren"});
  expect_as_zorplan(plan, family, "risk", "paths=300&scenario=7%20%25%20inflation", "2026-03-05",
                    {"--paths", "300", "--scenario", "7 % inflation"});
  EXPECT_EQ(compared, 2);
  const Answer own = post("/api/risk?date=2026-03-05&scenario=Private%20college%20for%20Oren", plan.text,
                          plan.content_type);
  EXPECT_EQ(own.body["scenario"], "Private college for Oren") << own.shown();
  EXPECT_EQ(own.body["settings"]["paths"], 400) << own.shown();
  const Answer base = post("/api/risk?date=2026-03-05&paths=400&seed=5", plan.text, plan.content_type);
  EXPECT_FALSE(base.body.contains("scenario")) << base.shown();
  EXPECT_NE(base.body["family"], own.body["family"]);
  const Answer unknown = post("/api/risk?scenario=Abroad", plan.text, plan.content_type);
  EXPECT_EQ(unknown.status, 400) << unknown.shown();
  EXPECT_EQ(unknown.body["error"]["field"], "scenario") << unknown.shown();
  EXPECT_EQ(error_of(unknown), "scenario: the plan has no scenario named \"Abroad\" (its scenarios: \"7 % inflation\" and "
                               "\"Private college for Oren\")");
}

TEST_F(PlanningAnswersTest, AskingForMorePathsThanTheBoundIsRefusedAndAPlansOwnAreCut) {
  EXPECT_EQ(error_of(post("/api/risk?paths=100001", kTwoChildren)),
            "paths: expected a whole number from 1 to 100000, not \"100001\"");
  const std::string plan =
      file_bytes(golden_dir() + "/in_school/plan.toml") + "\n[risk]\npaths = 250000\n";
  const Answer cut = post("/api/risk?solve_deposits=false", plan, "application/toml");
  ASSERT_EQ(cut.status, 200) << cut.shown();
  EXPECT_EQ(cut.body["settings"]["paths"], 100000);
  EXPECT_EQ(cut.header("X-Zorweb-Paths-Capped"), "250000");
  const Answer asked = post("/api/risk?paths=300&solve_deposits=false", plan, "application/toml");
  EXPECT_EQ(asked.body["settings"]["paths"], 300) << asked.shown();
  EXPECT_EQ(asked.header("X-Zorweb-Paths-Capped"), "");
}

TEST_F(PlanningAnswersTest, ParametersThatAreNotOfTheirKindAreRefusedByName) {
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/api/summary?child=1", "child: unknown parameter"},
      {"/api/summary?date=2026-02-30", "date: expected an existing date YYYY-MM-DD, not \"2026-02-30\""},
      {"/api/solve?child=2&child=1", "child: given more than once"},
      {"/api/solve?child=0", "child: expected a whole number from 1 to 7, not \"0\""},
      {"/api/solve?child=two", "child: expected a whole number from 1 to 7, not \"two\""},
      {"/api/solve?child=3", "child: the plan has no child 3 (it has 2)"},
      {"/api/solve?from=2025",
       "from: the deposit years lie in 2026 (the current year) to 2076 (plan year 51), not 2025"},
      {"/api/solve?to=2077", "to: the deposit years lie in 2026 (the current year) to 2076 (plan year 51), not 2077"},
      {"/api/solve?from=2029&to=2028", "to: the last deposit year comes before the first"},
      {"/api/solve?paths=10", "paths: unknown parameter"},
      {"/api/risk?paths=0", "paths: expected a whole number from 1 to 100000, not \"0\""},
      {"/api/risk?seed=-1", "seed: expected a whole number from 0 to 18446744073709551615, not \"-1\""},
      {"/api/risk?target=1.5", "target: expected a chance above 0 and below 1, such as 0.9 (or 90%), not \"1.5\""},
      {"/api/risk?target=90", "target: expected a chance above 0 and below 1, such as 0.9 (or 90%), not \"90\""},
      {"/api/risk?mode=normal", "mode: expected lognormal or historical, not \"normal\""},
      {"/api/risk?solve_deposits=yes", "solve_deposits: expected true or false, not \"yes\""},
      {"/api/risk?from=2080",
       "from: the deposit years lie in 2026 (the current year) to 2076 (plan year 51), not 2080"},
      {"/api/risk?threads=4", "threads: unknown parameter"},
      {"/api/compare?child=1", "child: unknown parameter"},
      {"/api/compare?date=2026-3-5", "date: expected an existing date YYYY-MM-DD, not \"2026-3-5\""},
      {"/api/compare?date=2026-03-05&date=2026-03-06", "date: given more than once"},
  };
  for (const auto& c : cases) {
    const Answer a = post(c.path, kTwoChildren);
    EXPECT_EQ(a.status, 400) << c.path << " " << a.shown();
    EXPECT_EQ(error_of(a), c.error) << c.path;
    // The stored family's form takes the same parameters.
    const std::string stored = "/api/families/1/" + c.path.substr(5);
    if (c.error.find("no child 3") == std::string::npos) {
      EXPECT_EQ(error_of(call(*client, "GET", stored)), c.error) << stored;
    }
  }
  // A plan text sent with a form's content type (curl's default) is still
  // the plan, not parameters.
  const Answer form = post("/api/summary", kTwoChildren, "application/x-www-form-urlencoded");
  EXPECT_EQ(form.status, 200) << form.shown();
}

// zorplan's options and the API's parameters are the same named settings,
// read by the use case's one parser: a value a setting does not take is
// refused with the same reason by both, zorplan as "--NAME needs REASON",
// the API as "NAME: expected REASON".
TEST_F(PlanningAnswersTest, BothFrontEndsRefuseABadSettingForTheSameReason) {
  const std::string plan = dir.file("two.json");
  put_file(plan, kTwoChildren);
  const struct {
    const char* command;
    const char* setting;
    const char* value;
  } cases[] = {
      {"solve", "child", "0"},       {"solve", "child", "two"},         {"solve", "from", "0"},
      {"solve", "to", "10000"},      {"risk", "seed", "-1"},            {"risk", "target", "1.5"},
      {"risk", "target", "90"},      {"risk", "mode", "normal"},        {"risk", "from", "x"},
      {"summary", "date", "2026-02-30"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.command) + " " + c.setting + "=" + c.value;
    const ProcessResult line = run_tool("zorplan", {c.command, plan, std::string("--") + c.setting, c.value});
    EXPECT_EQ(line.exit_status, 2) << label << ": " << line.err;
    const std::string said = "zorplan: --" + std::string(c.setting) + " needs ";
    ASSERT_EQ(line.err.rfind(said, 0), 0u) << label << ": " << line.err;
    const std::string reason = line.err.substr(said.size(), line.err.find('\n') - said.size());
    const Answer answer = post(std::string("/api/") + c.command + "?" + c.setting + "=" + c.value, kTwoChildren);
    EXPECT_EQ(answer.status, 400) << label << " " << answer.shown();
    EXPECT_EQ(error_of(answer), std::string(c.setting) + ": expected " + reason) << label;
  }
}

TEST_F(PlanningAnswersTest, APlanWithErrorsIsRefusedWithTheChecksErrors) {
  const Answer checked = post("/api/check", kWithErrors);
  ASSERT_EQ(checked.body["errors"].size(), 1u) << checked.shown();
  for (const char* what : {"summary", "compare", "solve", "risk", "export/numbers.json", "export/numbers.csv"}) {
    const Answer a = post(std::string("/api/") + what + "?date=2026-03-05", kWithErrors);
    EXPECT_EQ(a.status, 422) << what << " " << a.shown();
    EXPECT_EQ(error_of(a),
              "settings.border_colour: [settings] border_colour: 16 is outside 0 to 15; the report program stops at "
              "its start with \"Illegal function call\"")
        << what;
    EXPECT_EQ(a.body["errors"], checked.body["errors"]) << what;
    EXPECT_EQ(a.body["warnings"], checked.body["warnings"]) << what;
    EXPECT_EQ(a.body["date"], "2026-03-05") << what;

    // A text the reader refuses: its one error, with the place in a TOML text.
    const Answer unreadable = post(std::string("/api/") + what, "[family]\ninflation = 3\n", "application/toml");
    EXPECT_EQ(unreadable.status, 422) << what << " " << unreadable.shown();
    EXPECT_EQ(error_of(unreadable), "family.inflation: line 2, column 1: unknown field") << what;
    EXPECT_EQ(unreadable.body["errors"], post("/api/check", "[family]\ninflation = 3\n").body["errors"]) << what;

    // A stored plan that the report program refuses on the date asked.
    const Answer early = call(*client, "GET", std::string("/api/families/1/") + what + "?date=1980-01-01");
    EXPECT_EQ(early.status, 422) << what << " " << early.shown();
    EXPECT_EQ(early.body["date"], "1980-01-01") << what;
    EXPECT_EQ(early.body["error"]["field"].get<std::string>().substr(0, 5), "plan.") << what;

    EXPECT_EQ(call(*client, "GET", std::string("/api/families/99/") + what).status, 404) << what;
    EXPECT_EQ(call(*client, "GET", std::string("/api/families/1/") + what + "?revision=9").status, 404) << what;
  }
  // A window in which no deposit can help: the solver's words.
  const Answer late = post("/api/solve?child=1&from=2040", kTwoChildren);
  EXPECT_EQ(late.status, 422) << late.shown();
  EXPECT_NE(late.body["error"]["reason"].get<std::string>().find("2040"), std::string::npos) << late.shown();
  // Another site may not ask (the body is a plan, the method a POST).
  EXPECT_EQ(answer_of(httplib::Client("127.0.0.1", server->port())
                          .Post("/api/summary", {{"X-Zorweb-Token", server->token()}, {"Origin", "http://evil.example"}},
                                kTwoChildren, "application/json"))
                .status,
            403);
}

// One thread for risk runs and one request waiting: of a burst of six, two
// are run and four are refused at once with 503 and Retry-After; the other
// requests are answered meanwhile. Each run is 100,000 paths without the
// deposits (about 0.4 s on one thread, under 1 s with the sanitizers), so
// that the one waiting gets its turn well within the gate's 5 s.
TEST_F(PlanningAnswersTest, ABurstOfRiskRequestsIsBoundedAndTheOtherRequestsGoOn) {
  server.reset();
  start({"--risk-threads", "1", "--risk-queue", "1"});
  EXPECT_NE(server->output().find("zorweb: risk simulations: 1 thread in all, up to 1 a run; 1 more may wait\n"),
            std::string::npos)
      << server->output();
  constexpr int kBurst = 6;
  std::vector<Answer> answers(kBurst);
  std::atomic<int> refused{0}, run{0};
  std::vector<std::thread> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.emplace_back([&, i] {
      auto mine = server->client();
      mine->set_read_timeout(60);
      answers[static_cast<std::size_t>(i)] =
          answer_of(mine->Post("/api/risk?paths=100000&solve_deposits=false", kTwoChildren, "application/json"));
      ++(answers[static_cast<std::size_t>(i)].status == 503 ? refused : run);
    });
  }
  // Once the four are refused, two are in the gate (one runs, one waits):
  // the other requests are answered while they are.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (refused + run < kBurst - 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const Answer summary = post("/api/summary", kTwoChildren);
  const Answer plan = call(*client, "GET", "/api/families/1/plan");
  const int risk_answered = run.load();
  for (auto& t : burst) t.join();
  EXPECT_EQ(summary.status, 200) << summary.shown();
  EXPECT_EQ(plan.status, 200) << plan.shown();
  EXPECT_EQ(risk_answered, 0) << "the other requests waited for the risk runs";
  EXPECT_EQ(run, 2);
  EXPECT_EQ(refused, kBurst - 2);
  std::vector<std::string> figures;
  for (const Answer& a : answers) {
    if (a.status == 200) {
      figures.push_back(a.bytes);
      continue;
    }
    EXPECT_EQ(a.status, 503) << a.shown();
    EXPECT_EQ(a.header("Retry-After"), "1");
    EXPECT_EQ(error_of(a),
              ": the server is running as many risk simulations as it takes, and as many wait; ask again in a second");
  }
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0], figures[1]);
  // Once the burst is over, a risk request is run again.
  EXPECT_EQ(post("/api/risk?paths=200", kTwoChildren).status, 200);
}

}  // namespace
}  // namespace zortest
