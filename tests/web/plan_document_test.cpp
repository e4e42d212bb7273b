// Plan documents that the record files cannot hold, or that the report
// program refuses: each is a 400 naming the field path and the reason, and
// nothing is stored. Also the page texts of a printer stream.

#include <gtest/gtest.h>

#include "api_calls.h"
#include "web/api_error.h"
#include "web/api_plan.h"

namespace zortest {
namespace {

using zor::web::checked_document;

// The same day as the --date given to the server below, for the tests that call checked_document
// directly. The day matters because some refusals depend on the current year: a school start in
// 2030 is plan year 5 counted from 2026.
constexpr zor::CalendarDate kDay{2026, 3, 5};

// Starts from a child the checks accept and lays `fields` over it, so that a case carries just the
// fault it is about. A key given replaces the whole default value: a `cost_groups` list takes the
// place of the default group and is not merged with it. The expected messages quote these
// defaults, such as "child 1 (Ada)" and "school starting in plan year 5", so a change here changes
// them too.
Json child(Json fields) {
  Json c = Json{{"name", "Ada"}, {"school_start_year", "2030"}, {"cost_groups", {{{"present_cost", 9000}, {"years", 4}}}}};
  // An empty object, or the null that `{}` makes, has nothing to iterate, so the defaults stay as
  // they are and key() is not called on a value without keys.
  for (auto it = fields.begin(); it != fields.end(); ++it) c[it.key()] = it.value();
  return c;
}

// The braces around the child make a list of one, so its faults are expected under children[1]:
// paths count from 1, not 0.
Json plan_with_child(Json fields) { return Json{{"children", {child(std::move(fields))}}}; }

// Runs over HTTP against a real server process, so it covers the status and the error's wording as
// a client gets them. Family 1 is in the new workspace from the start, and its revision and the
// number of families show at the end whether anything was stored.
TEST(BadPlans, EachIsRefusedNamingItsFieldAndNothingIsStored) {
  // Declared before the server so that it is destroyed after it: the folder holds the workspace
  // file the server has open.
  TempDir dir;
  // The fixed date keeps the last two cases stable, whose messages name 2026 and count plan years
  // from it.
  WebServerProcess server({"--workspace", dir.file("ws.sqlite"), "--date", "2026-03-05"});
  ASSERT_TRUE(server.started()) << server.error_output();
  auto client = server.client();

  // One more than the 51 plan years, so the refusal must name the first deposit too many,
  // annual_deposits[52].
  Json deposits_52 = Json::array();
  for (int i = 0; i < 52; ++i) deposits_52.push_back(100);
  // Eight sound children, one above the limit of 7: only their number is at fault, and the path
  // must name the eighth.
  Json eight = Json::array();
  for (int i = 0; i < 8; ++i) eight.push_back(child(Json::object()));
  Json five_groups = Json::array();
  for (int i = 0; i < 5; ++i) five_groups.push_back(Json{{"years", 1}});

  const struct {
    Json plan;
    // The whole text is compared: the field path, a colon and the reason. Rewording a message in
    // the checks or in the encoder therefore needs the same change here.
    std::string error;
  } cases[] = {
      {Json::array(), "plan: expected a JSON object { ... } holding the plan"},
      {Json{{"sttings", Json::object()}}, "plan.sttings: unknown field; did you mean settings?"},
      {Json{{"settings", {{"colour", 1}}}}, "plan.settings.colour: unknown field"},
      {Json{{"settings", {{"copies", 1.5}}}}, "plan.settings.copies: expected a whole number, found a number with a point"},
      {Json{{"settings", {{"copies", 40000}}}}, "plan.settings.copies: the plan does not fit the record files: settings: copies 40000 is outside -32768 to 32767"},
      {Json{{"settings", {{"print_analysis", std::numeric_limits<std::uint64_t>::max()}}}},
       "plan.settings.print_analysis: whole number out of range"},
      {Json{{"settings", {{"closing_string", "\u0012"}}}}, "plan.settings.closing_string: expected exactly 5 bytes, found 1"},
      {Json{{"settings", {{"fall_spring", "YN"}}}}, "plan.settings.fall_spring: expected exactly one character"},
      {Json{{"settings", {{"page_numbering", 5}}}},
       "plan.settings.page_numbering: expected text in double quotes, found a whole number"},
      {Json{{"settings", {{"border_colour", 16}}}},
       "plan.settings.border_colour: [settings] border_colour: 16 is outside 0 to 15; the report program stops at its "
       "start with \"Illegal function call\""},
      {Json{{"settings", {{"foreground_colour", 32}}}},
       "plan.settings.foreground_colour: [settings] foreground_colour: 32 is outside 0 to 31; the report program stops "
       "at its start with \"Illegal function call\""},
      {Json{{"settings", "Y"}}, "plan.settings: expected a [settings] table, found text"},
      {Json{{"children", Json::object()}}, "plan.children: expected [[children]] tables: each child starts with a [[children]] line, with two brackets "
       "on each side"},
      {Json{{"children", eight}}, "plan.children[8]: at most 7 children, as many as the record files hold"},
      {plan_with_child({{"present_cost", 9000}}), "plan.children[1].present_cost: unknown field here; it belongs in a [[children.cost_groups]] table"},
      {plan_with_child({{"name", std::string(32, 'N')}}), "plan.children[1].name: the plan does not fit the record files: child 1 (NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN): name has 32 "
       "bytes, at most 31"},
      {plan_with_child({{"name", "Zo\u00eb \u20ac"}}), "plan.children[1].name: the character U+20AC is not one of code page 437"},
      {plan_with_child({{"school_start_year", 2030.5}}),
       "plan.children[1].school_start_year: expected a year (a whole number such as 2031) or text, found a number with "
       "a point"},
      {plan_with_child({{"school_start_year", "203000"}}),
       "plan.children[1].school_start_year: the plan does not fit the record files: child 1 (Ada): school start year "
       "\"203000\" is longer than 5 bytes"},
      {plan_with_child({{"inflation_rate", nullptr}}),
       "plan.children[1].inflation_rate: null is not a value; leave the field out instead"},
      {plan_with_child({{"trust_yield", "5 points"}}),
       "plan.children[1].trust_yield: expected a percent such as 5, 6.5 or 5 %, found \"5 points\""},
      {plan_with_child({{"trust_assets", 1e39}}),
       "plan.children[1].trust_assets: the plan does not fit the record files: child 1 (Ada): trust assets 1e+39 is beyond the "
       "range of a stored amount"},
      {plan_with_child({{"cost_groups", {{{"present_cost", 12500.5}, {"years", 4}}}}}),
       "plan.children[1].cost_groups[1].present_cost: the plan does not fit the record files: child 1 (Ada): cost group 1 "
       "present cost 12500.5 does not fit in 5 characters: the record files keep whole dollars up to 99,999; above "
       "that a round amount such as 120000 (the nearest that fits is 12500)"},
      {plan_with_child({{"annual_deposits", deposits_52}}),
       "plan.children[1].annual_deposits[52]: at most 51 deposits, one for each plan year of the record files"},
      {plan_with_child({{"annual_deposits", {100, 1e39}}}),
       "plan.children[1].annual_deposits[2]: the plan does not fit the record files: child 1 (Ada): annual deposit of plan year 2 "
       "1e+39 is beyond the range of a stored amount"},
      {plan_with_child({{"annual_deposits", {100, "100 dollars"}}}),
       "plan.children[1].annual_deposits[2]: expected an amount such as 25850, 25,850 or $25,850, found \"100 dollars\""},
      {plan_with_child({{"cost_groups", five_groups}}), "plan.children[1].cost_groups[5]: at most 4 cost groups"},
      {plan_with_child({{"cost_groups", {{{"years", 2}}, {{"years", 70000}}}}}),
       "plan.children[1].cost_groups[2].years: the plan does not fit the record files: child 1 (Ada): cost group 2 school years "
       "70000 is outside -32768 to 32767"},
      {plan_with_child({{"cost_groups", {{{"years", 2}}, {{"gifts_grants", -1e39}}}}}),
       "plan.children[1].cost_groups[2].gifts_grants: the plan does not fit the record files: child 1 (Ada): cost group 2 "
       "gifts/grants -1e+39 is beyond the range of a stored amount"},
      {plan_with_child({{"cost_groups", {{{"years", 2}}, {{"present_cost", -5}}}}}),
       "plan.children[1].cost_groups[2].present_cost: a cost cannot be below 0, found -5"},
      {plan_with_child({{"cost_groups", {{{"gifts", 2}}}}}), "plan.children[1].cost_groups[1].gifts: unknown field"},
      {plan_with_child({{"student_growth_rate", -100}}),
       "plan.children[1].student_growth_rate: the report program would refuse the plan in 2026: Child 1 (ADA): the "
       "student account after-tax growth rate of -100 % is -100 % or less"},
      {plan_with_child({{"cost_groups", {{{"present_cost", 9000}, {"years", 60}}}}}),
       "plan.children[1].school_start_year: the report program would refuse the plan in 2026: Child 1 (ADA): the plan "
       "needs plan years up to 66 (school starting in plan year 5, 60 school years); the tables end at plan year 51"},
  };
  // Each PUT is based on revision 1, which stays the current one only while no case is stored. An
  // accepted plan would move the family on to revision 2 and leave the later cases with an
  // outdated base.
  for (const auto& c : cases) {
    const Answer a = call(*client, "PUT", "/api/families/1/plan", Json{{"base_revision", 1}, {"plan", c.plan}});
    EXPECT_EQ(a.status, 400) << c.plan.dump();
    EXPECT_EQ(error_of(a), c.error) << c.plan.dump();
  }
  // Nor is a family created with such a plan.
  EXPECT_EQ(error_of(call(*client, "POST", "/api/families", Json{{"name", "B"}, {"plan", plan_with_child({{"trust_yield", "5 points"}})}})),
            "plan.children[1].trust_yield: expected a percent such as 5, 6.5 or 5 %, found \"5 points\"");
  // Still revision 1 after all the PUTs, and below still one family after the POST.
  const Answer plan = call(*client, "GET", "/api/families/1/plan");
  EXPECT_EQ(plan.body["revision"], 1);
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 1u);
}

// The encoder names a field in words; every field that can be out of range
// must come back as its own path (this catches a change of the words).
TEST(BadPlans, EveryEncodedFieldIsNamedByItsPath) {
  // Only the path is checked here, not the wording. 40000 is above 32767, the most a stored whole
  // number holds, and "abc" has 3 bytes where exactly 5 are expected.
  const std::vector<std::pair<std::string, Json>> settings = {
      {"border_colour", 40000}, {"background_colour", 40000}, {"foreground_colour", 40000},
      {"status_colour", 40000}, {"print_analysis", 40000},    {"print_background", 40000},
      {"copies", 40000},        {"closing_string", "abc"},
  };
  for (const auto& [key, value] : settings) {
    try {
      checked_document(Json{{"settings", {{key, value}}}}, kDay);
      // Reached only when nothing was thrown; without it an accepted value would pass unnoticed.
      ADD_FAILURE() << key << " was accepted";
    } catch (const zor::web::ApiError& e) {
      EXPECT_EQ(e.field(), "plan.settings." + key) << e.reason();
    }
  }
  // Each value is too large for its own field: 40 bytes for a name of at most 31, 6 for a start
  // year of at most 5, and numbers beyond the stored range.
  const std::vector<std::pair<std::string, Json>> fields = {
      {"year_of_school_at_start", 40000}, {"student_starting_balance", 1e39}, {"student_growth_rate", 1e39},
      {"trust_assets", 1e39},             {"trust_yield", 1e39},              {"parental_growth_rate", 1e39},
      {"inflation_rate", 1e41},           {"name", std::string(40, 'x')},     {"school_start_year", "123456"},
  };
  for (const auto& [key, value] : fields) {
    try {
      // The third argument replaces "plan" as the root of the path, so the expected paths begin
      // with "p.".
      checked_document(plan_with_child({{key, value}}), kDay, "p");
      ADD_FAILURE() << key << " was accepted";
    } catch (const zor::web::ApiError& e) {
      EXPECT_EQ(e.field(), "p.children[1]." + key) << e.reason();
    }
  }
  for (const std::string key : {"present_cost", "gifts_grants", "student_earnings", "years"}) {
    // Both branches are wrapped in Json because a plain 40000 beside 1e39 would become a double,
    // and `years` would no longer be given as a whole number.
    const Json group = Json{{key, key == "years" ? Json(40000) : Json(1e39)}};
    try {
      // Two sound groups come first, so the path must carry the faulty group's own position, 3.
      checked_document(plan_with_child({{"cost_groups", {{{"years", 1}}, {{"years", 1}}, group}}}), kDay);
      ADD_FAILURE() << key << " was accepted";
    } catch (const zor::web::ApiError& e) {
      EXPECT_EQ(e.field(), "plan.children[1].cost_groups[3]." + key) << e.reason();
    }
  }
  // The second child, named or not.
  try {
    // The first child is sound and the second has an empty name, so the path must come from the
    // child's position and cannot lean on its name.
    checked_document(Json{{"children", {child({}), child({{"name", ""}, {"trust_yield", 1e39}})}}}, kDay);
    ADD_FAILURE();
  } catch (const zor::web::ApiError& e) {
    EXPECT_EQ(e.field(), "plan.children[2].trust_yield") << e.reason();
  }
}

// An empty list is accepted and reads as if nothing had been entered, instead of being refused.
TEST(BadPlans, EmptyListsOfChildrenOrCostGroupsAreNone) {
  const auto none = checked_document(Json{{"children", Json::array()}}, kDay);
  EXPECT_TRUE(none.checked.plan.children.empty());
  // The empty list replaces the default group of child(), so its 4 years must not show up in the
  // result.
  const auto no_groups = checked_document(plan_with_child({{"cost_groups", Json::array()}}), kDay);
  // The first group can still be read although none was given; its 0 years mark it as unused.
  EXPECT_EQ(no_groups.checked.plan.children.at(0).cost_groups[0].years, 0);
}

}  // namespace
}  // namespace zortest
