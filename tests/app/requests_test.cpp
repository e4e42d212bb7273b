// Each use case's request read from its named settings: what a setting left
// out takes, what a given one reads as, and a refusal naming the setting.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/aid_cases.h"
#include "app/check_case.h"
#include "app/client_report_case.h"
#include "app/export_case.h"
#include "app/overview_case.h"
#include "app/plan_defaults.h"
#include "app/planning_cases.h"
#include "app/report_case.h"
#include "app/risk_case.h"
#include "app/settings.h"

namespace zor::app {
namespace {

// The date the readers get as their fallback. Tests that give a date use a different one, such as
// 2031-06-15, so a reader that ignored the setting and kept this day would fail.
constexpr CalendarDate kToday{2026, 3, 5};

// Settings are entered one by one in the order written. The refusal cases call this inside their
// lambdas, so an exception raised while a setting is stored or while it is read falls within the
// same try block.
NamedSettings settings_of(std::initializer_list<std::pair<const char*, const char*>> given) {
  NamedSettings settings;
  for (const auto& [name, text] : given) settings.set(name, text);
  return settings;
}

// One empty set of settings goes through each reader in turn, so a failure here means that a
// default changed. A front end that leaves a setting out depends on these values.
TEST(Requests, ASettingLeftOutTakesItsDefault) {
  const NamedSettings none;
  const SummaryRequest summary = summary_request(none, kToday);
  EXPECT_EQ(summary.date, kToday);
  EXPECT_EQ(summary.format, "text");
  const SolveRequest solve = solve_request(none, kToday);
  // The fields share one check: any of them holding something fails it, though the message won't
  // say which.
  EXPECT_FALSE(solve.child || solve.from || solve.to);
  // The last argument is the most paths a caller may ask for, not a default count: paths stays
  // unset below even though a bound is passed.
  const RiskRequest risk = risk_request(none, kToday, kMostPaths);
  EXPECT_EQ(risk.format, "text");
  EXPECT_TRUE(risk.solve_deposits);
  EXPECT_FALSE(risk.paths || risk.seed || risk.target || risk.threads || risk.mode || risk.scenario);
  // Strictness has to be asked for, while the deposit search above is on until it is turned off.
  EXPECT_FALSE(check_request(none, kToday).strict);
  // The export's form has no default: the front end asks for one.
  EXPECT_EQ(export_request(none, kToday).format, "");
  EXPECT_EQ(report_request(none, kToday).paper, "letter");
  const ClientReportRequest client = client_report_request(none, kToday);
  // Zero jobs can only mean that none were given, because the text "0" is refused (the range
  // starts at 1). The two cases can't be confused.
  EXPECT_EQ(client.jobs, 0u);
  EXPECT_FALSE(client.planner || client.firm);
  EXPECT_EQ(client.date, kToday);
  const CollegesRequest colleges = colleges_request(none, kToday);
  // Neither a text nor an id is a valid request; only giving both is refused.
  EXPECT_FALSE(colleges.text || colleges.id);
  EXPECT_EQ(colleges.date, kToday);
  EXPECT_EQ(colleges.format, "text");
  const PlanAidRequest plan_aid = plan_aid_request(none, kToday);
  EXPECT_EQ(plan_aid.date, kToday);
  EXPECT_EQ(plan_aid.format, "text");
  const PresetsRequest presets = presets_request(none, kToday);
  EXPECT_EQ(presets.date, kToday);
  EXPECT_EQ(presets.format, "text");
  const OverviewRequest overview = overview_request(none, kToday);
  EXPECT_EQ(overview.date, kToday);
  // The overview differs from the other requests here in that it answers in json unless told
  // otherwise. Its refusal text also names json first.
  EXPECT_EQ(overview.format, "json");
  EXPECT_EQ(defaults_request(none).format, "text");
}

// The given values differ from the defaults checked above (json for text, a4 for letter, false for
// the deposit search), so a setting that is dropped on the way can't pass unnoticed.
TEST(Requests, GivenSettingsAreReadByTheirOwnReaders) {
  const SolveRequest solve = solve_request(settings_of({{"child", "2"}, {"from", "2027"}, {"to", "2030"},
                                                        {"date", "2031-06-15"}, {"format", "json"}}),
                                           kToday);
  EXPECT_EQ(solve.child, 2);
  EXPECT_EQ(solve.from, 2027);
  EXPECT_EQ(solve.to, 2030);
  // The extra parentheses keep the macro from taking the commas inside the braces as separators of
  // its own arguments.
  EXPECT_EQ(solve.date, (CalendarDate{2031, 6, 15}));
  EXPECT_EQ(solve.format, "json");
  // The bound here is 1000, so 500 paths lie within it; the refusal test asks for 1001 against the
  // same bound.
  const RiskRequest risk = risk_request(settings_of({{"target", "80%"}, {"mode", "historical"}, {"paths", "500"},
                                                     {"solve_deposits", "false"}, {"scenario", "7 % inflation"}}),
                                        kToday, 1000);
  // The percent sign scales the number: "80%" becomes 0.8. The comparison allows for the last bits
  // of rounding.
  EXPECT_DOUBLE_EQ(*risk.target, 0.8);
  EXPECT_EQ(risk.mode, risk::MarketMode::historical);
  EXPECT_EQ(risk.paths, 500u);
  EXPECT_FALSE(risk.solve_deposits);
  // The scenario stays text, with its blank and percent sign, and isn't turned into a rate as the
  // target is.
  EXPECT_EQ(risk.scenario, "7 % inflation");
  EXPECT_TRUE(check_request(settings_of({{"strict", "true"}}), kToday).strict);
  const ClientReportRequest client =
      client_report_request(settings_of({{"planner", "Dana Quill"}, {"jobs", "3"}, {"paper", "a4"}}), kToday);
  EXPECT_EQ(client.planner, "Dana Quill");
  EXPECT_EQ(client.jobs, 3u);
  EXPECT_EQ(client.paper, "a4");
  const CollegesRequest college = colleges_request(settings_of({{"id", "170976"}, {"date", "2027-01-04"}}), kToday);
  // The id is compared as text, digit for digit, not as a number.
  EXPECT_EQ(college.id, "170976");
  EXPECT_EQ(college.date, (CalendarDate{2027, 1, 4}));
  // The comma and the capitals come through unchanged: the request carries the search text whole,
  // without splitting town from state.
  EXPECT_EQ(colleges_request(settings_of({{"text", "springfield, MA"}}), kToday).text, "springfield, MA");
  EXPECT_EQ(plan_aid_request(settings_of({{"format", "json"}}), kToday).format, "json");
  const PresetsRequest presets = presets_request(settings_of({{"date", "2031-06-15"}, {"format", "json"}}), kToday);
  EXPECT_EQ(presets.date, (CalendarDate{2031, 6, 15}));
  EXPECT_EQ(presets.format, "json");
  EXPECT_EQ(overview_request(settings_of({{"format", "text"}}), kToday).format, "text");
}

// Each case pairs a read that must throw with the setting it must name and the exact words of the
// reason. Front ends can show these words to a user, so a changed wording or range has to be
// changed here too.
TEST(Requests, ASettingNotOfItsKindIsRefusedByName) {
  const struct {
    // The read is wrapped in a function so that it runs inside the loop's try block and not while
    // the table is being built.
    std::function<void()> read;
    std::string setting;
    std::string reason;
  } cases[] = {
      {[] { summary_request(settings_of({{"format", "xml"}}), kToday); }, "format",
       "text, json or csv, not \"xml\""},
      {[] { solve_request(settings_of({{"format", "csv"}}), kToday); }, "format", "text or json, not \"csv\""},
      {[] { solve_request(settings_of({{"child", "0"}}), kToday); }, "child", "a whole number from 1 to 7, not \"0\""},
      {[] { compare_request(settings_of({{"date", "2026-02-30"}}), kToday); }, "date",
       "an existing date YYYY-MM-DD, not \"2026-02-30\""},
      // The front end's bound on the paths is the request's.
      {[] { risk_request(settings_of({{"paths", "1001"}}), kToday, 1000); }, "paths",
       "a whole number from 1 to 1000, not \"1001\""},
      {[] { risk_request(settings_of({{"solve_deposits", "no"}}), kToday, 1000); }, "solve_deposits",
       "true or false, not \"no\""},
      {[] { check_request(settings_of({{"strict", "1"}}), kToday); }, "strict", "true or false, not \"1\""},
      {[] { export_request(settings_of({{"format", "text"}}), kToday); }, "format", "csv or json, not \"text\""},
      {[] { report_request(settings_of({{"paper", "legal"}}), kToday); }, "paper", "letter or a4, not \"legal\""},
      {[] { client_report_request(settings_of({{"firm", "Ann\x1b[2J"}}), kToday); }, "firm",
       "a name as the cover shows it: the name holds the control character U+001B"},
      {[] { presets_request(settings_of({{"date", "2026-13-01"}}), kToday); }, "date",
       "an existing date YYYY-MM-DD, not \"2026-13-01\""},
      {[] { overview_request(settings_of({{"format", "csv"}}), kToday); }, "format", "json or text, not \"csv\""},
      {[] { defaults_request(settings_of({{"format", "csv"}})); }, "format", "text or json, not \"csv\""},
      {[] { client_report_request(settings_of({{"jobs", "0"}}), kToday); }, "jobs",
       "a whole number from 1 to 256, not \"0\""},
      // One college by its id, or those a text finds: not both.
      {[] { colleges_request(settings_of({{"text", "kenyon"}, {"id", "203535"}}), kToday); }, "id",
       "a College Scorecard id without a text to search, not both"},
      {[] { plan_aid_request(settings_of({{"format", "csv"}}), kToday); }, "format", "text or json, not \"csv\""},
  };
  // A failed case doesn't stop the loop, as the checks are non-fatal. An exception of another type
  // isn't caught here and ends the test as a failure.
  for (const auto& c : cases) {
    try {
      c.read();
      // Reached only when the read returned without throwing, which means that the setting was
      // accepted.
      ADD_FAILURE() << c.setting << ": taken";
    } catch (const SettingError& e) {
      EXPECT_EQ(e.setting(), c.setting);
      // Several cases share a setting such as "format", so the name alone may not identify the
      // case; the two reasons printed on a mismatch do.
      EXPECT_EQ(e.reason(), c.reason) << c.setting;
    }
  }
}

}  // namespace
}  // namespace zor::app
