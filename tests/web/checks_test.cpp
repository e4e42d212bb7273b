// The planning layer's errors and warnings through the API: a plan checked
// without a family, a family's revision checked on a date, a save refused
// with every error listed and answered with its warnings. The same checks,
// messages and field paths as `zorplan check` gives on the same plan.

#include <gtest/gtest.h>

#include <regex>

#include "api_calls.h"
#include "support/typed_numbers.h"

namespace zortest {
namespace {

// Two errors (the report program stops on either screen colour) and three
// warnings: a rate written as a fraction, a name the report cuts, a
// rollover choice that is none of its letters.
const char* const kPlanJson = R"({
  "family": {"inflation_rate": 0.05},
  "children": [
    {"name": "Mira", "school_start_year": 2031, "cost_groups": [{"present_cost": 9000, "years": 4}]},
    {"name": "Oskar Lind", "age": 9, "rollover_choice": "Q", "cost_groups": [{"present_cost": 8000, "years": 4}]}
  ],
  "settings": {"border_colour": 16, "foreground_colour": 32}
})";

const char* const kPlanToml = R"([family]
inflation_rate = 0.05

[[children]]
name = "Mira"
school_start_year = 2031
[[children.cost_groups]]
present_cost = 9000
years = 4

[[children]]
name = "Oskar Lind"
age = 9
rollover_choice = "Q"
[[children.cost_groups]]
present_cost = 8000
years = 4

[settings]
border_colour = 16
foreground_colour = 32
)";

struct Line {
  std::string level;
  int line = 0;  // 0: none given
  std::string message;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
  return out << l.level << " (line " << l.line << "): " << l.message;
}

// zorplan check's lines "PLAN: [line N: ]error|warning: MESSAGE".
std::vector<Line> zorplan_check(const std::string& plan, const std::string& date) {
  const ProcessResult r = run_tool("zorplan", {"check", plan, "--date", date});
  std::vector<Line> lines;
  const std::regex pattern("^" + plan + ": (?:line ([0-9]+): )?(error|warning): (.*)$");
  std::smatch m;
  std::istringstream out(r.out);
  for (std::string text; std::getline(out, text);) {
    if (std::regex_match(text, m, pattern)) lines.push_back({m[2], m[1].matched ? std::stoi(m[1]) : 0, m[3]});
  }
  return lines;
}

// The API's errors, then its warnings, as zorplan lists them.
std::vector<Line> api_lines(const Json& answer) {
  std::vector<Line> lines;
  for (const char* list : {"errors", "warnings"}) {
    for (const auto& c : answer[list]) lines.push_back({c["level"], c.value("line", 0), c["message"]});
  }
  return lines;
}

class ChecksTest : public ServerOnDate<kServerDate> {
 protected:
  Answer check_text(const std::string& text, const std::string& query = "") {
    return answer_of(client->Post("/api/check" + query, text, "application/json"));
  }
  Answer post_summary(const Json& plan) {
    return answer_of(client->Post("/api/summary", plan.dump(), "application/json"));
  }
};

TEST_F(ChecksTest, APlanIsCheckedAsZorplanChecksItWithTheSameMessagesAndPaths) {
  const Answer a = check_text(kPlanJson);
  ASSERT_EQ(a.status, 200) << a.shown();
  EXPECT_EQ(a.body["date"], "2026-03-05");
  ASSERT_EQ(a.body["errors"].size(), 2u) << a.shown();
  ASSERT_EQ(a.body["warnings"].size(), 3u) << a.shown();
  // Each entry names its level, kind, child and field path (lists from 1);
  // a JSON text gives no lines.
  EXPECT_EQ(a.body["errors"][0],
            (Json{{"level", "error"},
                  {"kind", "screen-colour"},
                  {"child", 0},
                  {"path", "settings.border_colour"},
                  {"message",
                   "[settings] border_colour: 16 is outside 0 to 15; the report program stops at its start with "
                   "\"Illegal function call\""}}));
  EXPECT_EQ(a.body["errors"][1]["path"], "settings.foreground_colour");
  std::vector<std::tuple<std::string, int, std::string>> warnings;
  for (const auto& w : a.body["warnings"]) {
    EXPECT_FALSE(w.contains("line")) << w.dump();
    warnings.emplace_back(w["kind"], w["child"], w["path"]);
  }
  EXPECT_EQ(warnings, (std::vector<std::tuple<std::string, int, std::string>>{
                          {"percent-as-fraction", 0, "family.inflation_rate"},
                          {"name-cut", 2, "children[2].name"},
                          {"choice", 2, "children[2].rollover_choice"}}));

  // zorplan check on the same texts, JSON and TOML: the same lines, and for
  // TOML the same line numbers.
  put_file(dir.file("plan.json"), kPlanJson);
  EXPECT_EQ(api_lines(a.body), zorplan_check(dir.file("plan.json"), "2026-03-05"));
  put_file(dir.file("plan.toml"), kPlanToml);
  const Answer toml = answer_of(client->Post("/api/check", kPlanToml, "application/toml"));
  ASSERT_EQ(toml.status, 200) << toml.shown();
  EXPECT_EQ(toml.body["errors"][0]["line"], 20);
  EXPECT_EQ(api_lines(toml.body), zorplan_check(dir.file("plan.toml"), "2026-03-05"));
}

TEST_F(ChecksTest, ThePlanIsCheckedOnTheDateAsked) {
  // Checked in 2036, Mira's school (from 2031) lies in the past; Oskar, given
  // by his age, still starts nine years later.
  const Json plan = Json{{"children",
                          {{{"name", "Mira"}, {"school_start_year", 2031}, {"cost_groups", {{{"present_cost", 9000}, {"years", 4}}}}},
                           {{"name", "Oskar"}, {"age", 9}, {"cost_groups", {{{"present_cost", 8000}, {"years", 4}}}}}}}};
  EXPECT_EQ(check_text(plan.dump()).body["warnings"], Json::array());
  const Answer later = check_text(plan.dump(), "?date=2036-03-05");
  ASSERT_EQ(later.status, 200) << later.shown();
  EXPECT_EQ(later.body["date"], "2036-03-05");
  ASSERT_EQ(later.body["warnings"].size(), 2u) << later.shown();
  EXPECT_EQ(later.body["warnings"][0]["kind"], "started-in-year-1");
  EXPECT_EQ(later.body["warnings"][0]["path"], "children[1].school_start_year");
  EXPECT_EQ(later.body["warnings"][1]["kind"], "fall-spring-in-school");
  // 2070 for four years fits the 51 plan years from 2026, not from 2010.
  Json late = plan;
  late["children"][0]["school_start_year"] = 2070;
  EXPECT_EQ(check_text(late.dump()).body["errors"], Json::array());
  const Answer early = check_text(late.dump(), "?date=2010-03-05");
  ASSERT_EQ(early.body["errors"].size(), 1u) << early.shown();
  EXPECT_EQ(early.body["errors"][0]["kind"], "report-refuses");
  EXPECT_EQ(early.body["errors"][0]["path"], "children[1].school_start_year");
  EXPECT_EQ(error_of(check_text(plan.dump(), "?date=2026-13-01")),
            "date: expected an existing date YYYY-MM-DD, not \"2026-13-01\"");
}

TEST_F(ChecksTest, APlanTheReaderRefusesIsOneErrorNamingItsField) {
  const struct {
    std::string text;
    Json error;
  } cases[] = {
      {R"({"children": [{"name": "Bo", "trust_yield": "five"}]})",
       Json{{"level", "error"},
            {"kind", "unreadable"},
            {"child", 1},
            {"path", "children[1].trust_yield"},
            {"message", "children[1].trust_yield: expected a percent such as 5, 6.5 or 5 %, found \"five\""}}},
      {R"({"setings": {}})",
       Json{{"level", "error"},
            {"kind", "unreadable"},
            {"child", 0},
            {"path", "setings"},
            {"message", "setings: unknown field; did you mean settings?"}}},
      // A TOML text gives the place.
      {"[settings]\ncopies = 1,000\n",
       Json{{"level", "error"},
            {"kind", "unreadable"},
            {"child", 0},
            {"path", ""},
            {"message",
             "Error while parsing key-value pair: expected a comment or whitespace, saw ','. Hint: write 1,000 as 1000 "
             "or 1_000: in TOML a comma ends a value (in a list it separates two values)"},
            {"line", 2},
            {"column", 11}}},
  };
  for (const auto& c : cases) {
    const Answer a = check_text(c.text);
    ASSERT_EQ(a.status, 200) << a.shown();
    EXPECT_EQ(a.body["errors"], Json::array({c.error})) << c.text;
    EXPECT_EQ(a.body["warnings"], Json::array()) << c.text;
  }
  // JSON that does not parse: where it stops.
  const Answer broken = check_text("{\"children\": [\n{\"name\": }]}");
  ASSERT_EQ(broken.body["errors"].size(), 1u) << broken.shown();
  EXPECT_EQ(broken.body["errors"][0]["kind"], "unreadable");
  EXPECT_EQ(broken.body["errors"][0]["line"], 2);
}

TEST_F(ChecksTest, AFamilysRevisionIsCheckedAsStored) {
  const Json warned = Json{{"family", {{"inflation_rate", 0.05}}}};
  const Answer created = call(*client, "POST", "/api/families", Json{{"name", "Lind"}, {"plan", warned}});
  ASSERT_EQ(created.status, 201) << created.shown();
  ASSERT_EQ(created.body["warnings"].size(), 1u);
  EXPECT_EQ(created.body["warnings"][0]["path"], "family.inflation_rate");
  const std::string path = "/api/families/" + std::to_string(created.body["id"].get<int>());
  const Answer saved = call(*client, "PUT", path + "/plan", Json{{"base_revision", 1}, {"plan", Json::object()}});
  ASSERT_EQ(saved.status, 200) << saved.shown();
  EXPECT_EQ(saved.body["warnings"], Json::array());

  const Answer now = call(*client, "GET", path + "/check");
  ASSERT_EQ(now.status, 200) << now.shown();
  EXPECT_EQ(now.body["revision"], 2);
  EXPECT_EQ(now.body["date"], "2026-03-05");
  EXPECT_EQ(now.body["errors"], Json::array());
  EXPECT_EQ(now.body["warnings"], Json::array());
  const Answer first = call(*client, "GET", path + "/check?revision=1&date=2030-01-02");
  ASSERT_EQ(first.status, 200) << first.shown();
  EXPECT_EQ(first.body["revision"], 1);
  EXPECT_EQ(first.body["date"], "2030-01-02");
  EXPECT_EQ(first.body["warnings"], check_text(warned.dump()).body["warnings"]);

  EXPECT_EQ(call(*client, "GET", path + "/check?revision=3").status, 404);
  EXPECT_EQ(call(*client, "GET", "/api/families/99/check").status, 404);
  EXPECT_EQ(error_of(call(*client, "GET", path + "/check?revision=x")),
            "revision: expected a revision number (a whole number from 1)");
  EXPECT_EQ(error_of(call(*client, "GET", path + "/check?date=soon")),
            "date: expected an existing date YYYY-MM-DD, not \"soon\"");
}

TEST_F(ChecksTest, ASaveWithErrorsIsRefusedListingEveryErrorAndNothingIsStored) {
  const Answer refused =
      call(*client, "PUT", "/api/families/1/plan", Json{{"base_revision", 1}, {"plan", Json::parse(kPlanJson)}});
  EXPECT_EQ(refused.status, 400) << refused.shown();
  // The first error as the error of the answer, with the body's path.
  EXPECT_EQ(error_of(refused),
            "plan.settings.border_colour: [settings] border_colour: 16 is outside 0 to 15; the report program stops at "
            "its start with \"Illegal function call\"");
  // Every error and warning, as the check gives them.
  const Answer checked = check_text(kPlanJson);
  EXPECT_EQ(refused.body["errors"], checked.body["errors"]);
  EXPECT_EQ(refused.body["warnings"], checked.body["warnings"]);
  EXPECT_EQ(call(*client, "GET", "/api/families/1/plan").body["revision"], 1);

  // A reading error is the one error.
  const Answer unreadable = call(*client, "POST", "/api/families",
                                 Json{{"name", "X"}, {"plan", {{"children", {{{"trust_yield", "five"}}}}}}});
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_EQ(error_of(unreadable), "plan.children[1].trust_yield: expected a percent such as 5, 6.5 or 5 %, found \"five\"");
  ASSERT_EQ(unreadable.body["errors"].size(), 1u);
  EXPECT_EQ(unreadable.body["errors"][0]["kind"], "unreadable");
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 1u);
}

// Numbers typed as people type them, sent as text in a plan (as the page
// sends what was typed): a text read as a number gives the same answer as
// the number itself; a refused text is the plan's one error, at its field,
// in the same words as the plan file reader's.
TEST_F(ChecksTest, ATypedNumberGivesTheAnswerOfItsValueOrItsFieldsError) {
  for (const TypedNumberCase& c : typed_number_cases()) {
    SCOPED_TRACE(c.field + " = \"" + c.typed + "\"");
    const Json typed = typed_number_plan(c.field, c.typed);
    const Answer checked = check_text(typed.dump());
    ASSERT_EQ(checked.status, 200) << checked.shown();
    if (c.value) {
      EXPECT_EQ(checked.body["errors"], Json::array());
      const Answer summary = post_summary(typed);
      const Json value = c.field == kTypedYears ? Json(static_cast<int>(*c.value)) : Json(*c.value);
      const Answer of_value = post_summary(typed_number_plan(c.field, value));
      ASSERT_EQ(summary.status, 200) << summary.shown();
      EXPECT_EQ(summary.body, of_value.body);
      continue;
    }
    ASSERT_EQ(checked.body["errors"].size(), 1u) << checked.shown();
    const Json& error = checked.body["errors"][0];
    EXPECT_EQ(error["path"], c.field);
    const std::string message = error["message"];
    if (c.by_encoder) {
      EXPECT_EQ(error["kind"], "does-not-fit");
      EXPECT_TRUE(message.ends_with(c.refusal)) << message;
    } else {
      EXPECT_EQ(error["kind"], "unreadable");
      EXPECT_EQ(message, c.field + ": " + c.refusal);
    }
    // Nor does the server answer for such a plan: it gives the same error.
    const Answer summary = post_summary(typed);
    EXPECT_EQ(summary.status, 422);
    EXPECT_EQ(summary.body["errors"], checked.body["errors"]) << summary.shown();
  }
}

}  // namespace
}  // namespace zortest
