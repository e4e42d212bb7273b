// Every row of the API against a real zorweb on a loopback port with its own
// workspace, a file or a database: families, plans and revisions, the stale
// save, reports.

#include <gtest/gtest.h>

#include "api_calls.h"
#include "planfile/plan_toml.h"
#include "support/both_stores.h"
#include "support/golden_run.h"
#include "workspace/workspace.h"

namespace zortest {
namespace {

// Drives a real server process over HTTP and checks statuses, JSON bodies and report bytes. The
// fixture fills a new workspace for the store under test, starts the server on it with a fixed
// date and keeps one client, so each test begins with nothing but the sample family. Tests act
// through the request helpers and mostly read their results back through the API. Two checks go
// round it: revisions_kept opens the workspace's store directly, and the report tests run the
// report in the test's own process to get the expected bytes. The suite is instantiated at the
// end, once for each kind of store.
class ApiTest : public ::testing::TestWithParam<Kept> {
 protected:
  void SetUp() override {
    ZORTEST_FRESH_WORKSPACE(workspace, GetParam(), dir);
    // The sample family of the new workspace is dated from the server's today.
    server = std::make_unique<WebServerProcess>(std::vector<std::string>{"--workspace", workspace, "--date", "2026-03-05"});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a client
    // that was never set.
    ASSERT_TRUE(server->started()) << server->error_output();
    client = server->client();
  }

  Answer get(const std::string& path) { return call(*client, "GET", path); }
  Answer post(const std::string& path, const Json& body) { return call(*client, "POST", path, body); }
  Answer put(const std::string& path, const Json& body) { return call(*client, "PUT", path, body); }
  Answer patch(const std::string& path, const Json& body) { return call(*client, "PATCH", path, body); }
  Answer del(const std::string& path) { return call(*client, "DELETE", path); }

  // Makes a family and returns its id for building paths. The plan field is sent even when it is
  // {}, unlike a request that leaves it out and gets the default rates. The check is an EXPECT
  // because an ASSERT can't be used in a function that returns a value; an answer object without
  // an id gives 0.
  std::int64_t create(const std::string& name, const Json& plan = Json::object()) {
    const Answer a = post("/api/families", Json{{"name", name}, {"plan", plan}});
    EXPECT_EQ(a.status, 201) << a.shown();
    return a.body.value("id", std::int64_t{0});
  }

  // Keeps the order of the answer, so comparing with a vector checks the sorting as well as the
  // contents.
  std::vector<std::string> names(const Answer& list) {
    std::vector<std::string> out;
    for (const auto& f : list.body["families"]) out.push_back(f["name"]);
    return out;
  }

  // Members are destroyed in reverse order: the client goes first, then the server, and the
  // directory last, so the server object is gone before the directory it may be using. Keep dir
  // declared first.
  TempDir dir;
  std::string workspace;
  std::unique_ptr<WebServerProcess> server;
  std::unique_ptr<httplib::Client> client;
};

// The revisions the workspace keeps, of every family.
std::size_t revisions_kept(const std::string& workspace) {
  std::size_t count = 0;
  // Reads the store itself, since the API lists revisions only under a family's path and answers
  // 404 once that family is deleted. Rows left behind by a delete could not be seen through it.
  zor::workspace::open_store(workspace)->each_family(
      [&](const zor::workspace::FamilyCopy& f) { count += f.revisions.size(); });
  return count;
}

// The braces decide the JSON's shape: a list whose elements are all pairs starting with a string
// becomes an object, other lists become arrays. The extra pair of braces around the child and
// around the cost group therefore makes each an array holding one object. The parameter lets tests
// tell revisions apart by their cost alone.
Json one_child_plan(double present_cost = 20000) {
  return Json{{"children",
               {{{"name", "Ada"},
                 {"school_start_year", "2031"},
                 {"inflation_rate", 5},
                 {"student_growth_rate", 6},
                 {"annual_deposits", {5000, 5000, 5000}},
                 {"cost_groups", {{{"present_cost", present_cost}, {"years", 4}}}}}}}};
}

// Both plans are resolved on the server's date and written as TOML before they are compared, so
// the check is on what the plans mean and not on how the stored JSON is laid out.
TEST_P(ApiTest, ANewWorkspaceHoldsTheSampleFamily) {
  const Answer list = get("/api/families");
  ASSERT_EQ(list.status, 200) << list.shown();
  // Fatal, because the next request takes its id from the first family in the list.
  ASSERT_EQ(names(list), std::vector<std::string>{"Sample family"});
  const Answer plan = get("/api/families/" + std::to_string(list.body["families"][0]["id"].get<int>()) + "/plan");
  ASSERT_EQ(plan.status, 200);
  EXPECT_EQ(plan.body["revision"], 1);
  // The sample plan of the plan file, field for field.
  EXPECT_EQ(zor::write_plan_toml(plan_of(plan.body["plan"], zor::CalendarDate{2026, 3, 5})),
            zor::write_plan_toml(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
}

TEST_P(ApiTest, FamiliesAreListedNewestFirstAndFoundByName) {
  const auto berg = create("Berg family");
  create("Abbott");
  create("50% Club");
  EXPECT_EQ(names(get("/api/families")),
            (std::vector<std::string>{"50% Club", "Abbott", "Berg family", "Sample family"}));
  // The search ignores case and matches a part of the name.
  EXPECT_EQ(names(get("/api/families?name=BERG")), std::vector<std::string>{"Berg family"});
  // %25 is the URL form of "%". Taken as an SQL LIKE wildcard it would match all four families; as
  // text it matches the one name that holds it.
  EXPECT_EQ(names(get("/api/families?name=%25")), std::vector<std::string>{"50% Club"});  // "%" is text
  // "_" is the other LIKE wildcard, for any single character. No name here holds an underscore, so
  // the list must be empty.
  EXPECT_EQ(names(get("/api/families?name=_")), std::vector<std::string>{});
  // A change makes a family the newest.
  ASSERT_EQ(patch("/api/families/" + std::to_string(berg), Json{{"notes", "called in May"}}).status, 200);
  // Berg was the oldest of the three families made here, so only the change to its notes can have
  // brought it to the front.
  EXPECT_EQ(names(get("/api/families"))[0], "Berg family");
}

TEST_P(ApiTest, AFamilyIsCreatedRenamedAndDeleted) {
  // The spaces around the name are trimmed, while the line break inside the notes has to survive,
  // here and after the rename below.
  const Answer created = post("/api/families", Json{{"name", "  Okafor  "}, {"notes", "two children\nsince 2024"}});
  ASSERT_EQ(created.status, 201) << created.shown();
  EXPECT_EQ(created.body["name"], "Okafor");
  EXPECT_EQ(created.body["revision"], 1);
  const std::string path = "/api/families/" + std::to_string(created.body["id"].get<int>());

  // The answer of a change carries the plan's warnings; the family is the rest.
  EXPECT_EQ(created.body["warnings"], Json::array());
  Json family = created.body;
  family.erase("warnings");
  EXPECT_EQ(get(path).body, family);
  const Answer renamed = patch(path, Json{{"name", "Okafor-Lind"}});
  ASSERT_EQ(renamed.status, 200) << renamed.shown();
  EXPECT_EQ(renamed.body["name"], "Okafor-Lind");
  EXPECT_EQ(renamed.body["notes"], "two children\nsince 2024");
  // Made without a plan, it starts from the published rates: the in-state
  // public preset's 2.5 % rise of costs, and the outlook's returns of 80 %
  // stocks and 20 % bonds, 0.8 x 5.3 + 0.2 x 4.4 = 5.12, to one decimal.
  EXPECT_EQ(get(path + "/plan").body["plan"],
            Json::parse(R"({"family": {"inflation_rate": 2.5, "student_growth_rate": 5.1}})"));
  // The defaults offered on their own must equal what a family made without a plan received, so
  // the two can't drift apart.
  const Answer defaults = get("/api/defaults");
  ASSERT_EQ(defaults.status, 200) << defaults.shown();
  EXPECT_EQ(defaults.body["family"], get(path + "/plan").body["plan"]["family"]);
  EXPECT_NE(defaults.body["growth_rate"]["basis"].get<std::string>().find("80 % stocks, 20 % bonds"),
            std::string::npos);

  // Adds a second revision, so the delete has more than the first one to remove. If both stayed
  // behind, the count below would be 3 and not 1.
  ASSERT_EQ(put(path + "/plan", Json{{"base_revision", 1}, {"plan", Json::object()}}).status, 200);
  EXPECT_EQ(del(path).status, 204);
  // Its revisions went with it.
  EXPECT_EQ(revisions_kept(workspace), 1u);  // the sample family's
  EXPECT_EQ(get(path).status, 404);
  EXPECT_EQ(get(path + "/plan").status, 404);
  EXPECT_EQ(get(path + "/revisions").status, 404);
  // Deleting again answers 404, not a second 204.
  EXPECT_EQ(del(path).status, 404);
  EXPECT_EQ(patch(path, Json{{"name", "x"}}).status, 404);
}

TEST_P(ApiTest, FamilyRequestsWithBadFieldsAreRefusedNamingTheField) {
  // Each body is paired with the exact text error_of builds, "field: reason". Where the body as a
  // whole is at fault the field is empty, so the text starts with a colon. The lengths 101 and
  // 10001 are one past their limits.
  const struct {
    Json body;
    std::string error;
  } cases[] = {
      {Json::object(), "name: a family needs a name"},
      {Json{{"name", "   "}}, "name: a family needs a name"},
      {Json{{"name", 7}}, "name: expected a string"},
      {Json{{"name", std::string(101, 'x')}}, "name: at most 100 characters"},
      {Json{{"name", "a\tb"}}, "name: the name holds the control character U+0009"},
      {Json{{"name", "A"}, {"notes", std::string(10001, 'n')}}, "notes: at most 10000 characters"},
      {Json{{"name", "A"}, {"colour", "red"}}, "colour: unknown field"},
      {Json{{"name", "A"}, {"plan", {{"settings", {{"copies", "two"}}}}}},
       "plan.settings.copies: expected a number such as 4 or 10,000, found \"two\""},
      {Json::array(), ": the body is a JSON object"},
  };
  for (const auto& c : cases) {
    const Answer a = post("/api/families", c.body);
    EXPECT_EQ(a.status, 400) << c.body.dump();
    EXPECT_EQ(error_of(a), c.error) << c.body.dump();
  }
  // Calls the client directly because the post helper takes parsed JSON and could not send broken
  // text.
  const Answer not_json = answer_of(client->Post("/api/families", "{\"name\": ", "application/json"));
  EXPECT_EQ(not_json.status, 400);
  EXPECT_TRUE(error_of(not_json).starts_with(": the body is not JSON")) << error_of(not_json);
  const std::string path = "/api/families/" + std::to_string(create("Lind"));
  EXPECT_EQ(error_of(patch(path, Json::object())), ": nothing to change: give a name or notes");
  EXPECT_EQ(error_of(patch(path, Json{{"revision", 3}})), "revision: unknown field");
  // Of all the posts above only Lind's was accepted, so no refused request left a family behind.
  EXPECT_EQ(names(get("/api/families")), (std::vector<std::string>{"Lind", "Sample family"}));
}

TEST_P(ApiTest, ASaveNamesItsBaseAndAStaleSaveIsAConflictThatLosesNothing) {
  const std::string path = "/api/families/" + std::to_string(create("Ng", one_child_plan()));
  const Answer first = get(path + "/plan");
  ASSERT_EQ(first.body["revision"], 1);

  const Answer saved = put(path + "/plan", Json{{"base_revision", 1}, {"plan", one_child_plan(21000)}});
  ASSERT_EQ(saved.status, 200) << saved.shown();
  EXPECT_EQ(saved.body["revision"], 2);
  EXPECT_EQ(saved.body["note"], "saved");

  // A second tab still on revision 1.
  const Answer stale = put(path + "/plan", Json{{"base_revision", 1}, {"plan", one_child_plan(99000)}});
  EXPECT_EQ(stale.status, 409) << stale.shown();
  EXPECT_EQ(stale.body["current_revision"], 2);
  EXPECT_EQ(stale.body["error"]["field"], "base_revision");
  const Answer now = get(path + "/plan");
  EXPECT_EQ(now.body["revision"], 2);
  EXPECT_EQ(now.body["plan"], one_child_plan(21000));
  EXPECT_EQ(get(path).body["revision"], 2);

  // A base from the future is as stale as one from the past.
  EXPECT_EQ(put(path + "/plan", Json{{"base_revision", 7}, {"plan", one_child_plan()}}).status, 409);
  EXPECT_EQ(error_of(put(path + "/plan", Json{{"plan", one_child_plan()}})),
            "base_revision: missing: the revision the change is based on");
  EXPECT_EQ(error_of(put(path + "/plan", Json{{"base_revision", "2"}, {"plan", one_child_plan()}})),
            "base_revision: expected a revision number (a whole number from 1)");
  EXPECT_EQ(error_of(put(path + "/plan", Json{{"base_revision", 2}})), "plan: missing: the plan to save");
  EXPECT_EQ(put("/api/families/999/plan", Json{{"base_revision", 1}, {"plan", Json::object()}}).status, 404);
  // Still 2: none of the refused saves above made a revision.
  EXPECT_EQ(get(path + "/plan").body["revision"], 2);
}

TEST_P(ApiTest, ThePlanIsStoredAsGivenNotNormalised) {
  const std::string path = "/api/families/" + std::to_string(create("Ortiz"));
  // Keys in the writer's order, fields left out, a number as written.
  const Json plan = Json::parse(R"({"children": [{"school_start_year": "2030", "name": "Bo",
      "cost_groups": [{"years": 4, "present_cost": 999.5}]}], "settings": {"copies": 2}})");
  const Answer saved = put(path + "/plan", Json{{"base_revision", 1}, {"plan", plan}});
  ASSERT_EQ(saved.status, 200) << saved.shown();
  const Answer back = get(path + "/plan");
  // Compares the text and not the JSON values: value comparison treats 4 and 4.0 as equal, while
  // the dumped text also shows a change in how a number is written or in the order of the keys.
  EXPECT_EQ(back.body["plan"].dump(), plan.dump());
}

TEST_P(ApiTest, RevisionsAreListedNewestFirstAndAnOldOneIsRestoredAsANewRevision) {
  const std::string path = "/api/families/" + std::to_string(create("Park", one_child_plan(10000)));
  ASSERT_EQ(put(path + "/plan", Json{{"base_revision", 1}, {"plan", one_child_plan(20000)}}).status, 200);
  ASSERT_EQ(put(path + "/plan", Json{{"base_revision", 2}, {"plan", one_child_plan(30000)}}).status, 200);

  const Answer list = get(path + "/revisions");
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body["revisions"].size(), 3u);
  EXPECT_EQ(list.body["revisions"][0]["number"], 3);
  EXPECT_EQ(list.body["revisions"][2]["number"], 1);
  EXPECT_EQ(list.body["revisions"][2]["note"], "created");
  // The list leaves the plans out; a plan comes with a single revision, as fetched next.
  EXPECT_FALSE(list.body["revisions"][0].contains("plan"));

  const Answer first = get(path + "/revisions/1");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["plan"], one_child_plan(10000));
  // The numbers just outside the range 1 to 3, on either side, are both simply not found.
  EXPECT_EQ(get(path + "/revisions/4").status, 404);
  EXPECT_EQ(get(path + "/revisions/0").status, 404);

  // Restoring is based on the current revision like any save.
  EXPECT_EQ(post(path + "/revisions/1/restore", Json{{"base_revision", 2}}).status, 409);
  const Answer restored = post(path + "/revisions/1/restore", Json{{"base_revision", 3}});
  ASSERT_EQ(restored.status, 200) << restored.shown();
  // A restore appends: the plan of revision 1 becomes revision 4, and revisions 2 and 3 stay as
  // they were.
  EXPECT_EQ(restored.body["revision"], 4);
  EXPECT_EQ(restored.body["note"], "restored from revision 1");
  EXPECT_EQ(get(path + "/plan").body["plan"], one_child_plan(10000));
  EXPECT_EQ(get(path + "/revisions/3").body["plan"], one_child_plan(30000));  // nothing in between is lost
  // The base is the current revision 4, so the 404 is about the absent revision 9 and not a
  // conflict.
  EXPECT_EQ(post(path + "/revisions/9/restore", Json{{"base_revision", 4}}).status, 404);
  EXPECT_EQ(error_of(post(path + "/revisions/1/restore", Json::object())),
            "base_revision: missing: the revision the change is based on");
}

TEST_P(ApiTest, TheReportIsTheExactReportOfThePlanAsOfTheDateAskedFor) {
  const Json sample = get("/api/families/1/plan").body["plan"];
  const Answer printer = get("/api/families/1/report/printer?date=2026-03-05");
  ASSERT_EQ(printer.status, 200) << printer.shown();
  EXPECT_EQ(printer.header("Content-Type"), "application/octet-stream");
  // The body is raw printer bytes with no room for other fields, so the revision travels in a
  // header; the pages answer below has it in its JSON.
  EXPECT_EQ(printer.header("X-Zorweb-Revision"), "1");
  const RunOutcome direct = run_plan(zor::sample_plan(zor::CalendarDate{2026, 3, 5}), zor::CalendarDate{2026, 3, 5});
  EXPECT_EQ(readable_diff(direct.printer_bytes, printer.bytes), "");

  const Answer pages = get("/api/families/1/report/pages?date=2026-03-05");
  ASSERT_EQ(pages.status, 200);
  EXPECT_EQ(pages.body["date"], "2026-03-05");
  EXPECT_EQ(pages.body["revision"], 1);
  // Each page in the printer stream is matched by one form feed, so their number must equal the
  // number of pages in the JSON answer.
  const auto form_feeds = std::count(printer.bytes.begin(), printer.bytes.end(), '\f');
  ASSERT_EQ(static_cast<long>(pages.body["pages"].size()), form_feeds);
  const std::string first = pages.body["pages"][0];
  EXPECT_TRUE(first.starts_with("                     EDUCATIONAL COST PROJECTION FOR NELL          MAR-05-2026\n"))
      << first.substr(0, 200);
  EXPECT_EQ(first.find('\r'), std::string::npos);

  EXPECT_EQ(error_of(get("/api/families/1/report/pages?date=2026-02-30")),
            "date: expected an existing date YYYY-MM-DD, not \"2026-02-30\"");
  // Values that are no whole number from 1, among them a number with trailing text and an empty
  // value, are refused by field. A well-formed number with no such revision, as 2 below, is a 404.
  for (const std::string bad : {"x", "1x", "0", "-1", ""}) {
    EXPECT_EQ(error_of(get("/api/families/1/report/printer?revision=" + bad)),
              "revision: expected a revision number (a whole number from 1)")
        << bad;
  }
  EXPECT_EQ(get("/api/families/1/report/printer?revision=2").status, 404);
  EXPECT_EQ(get("/api/families/77/report/printer").status, 404);
}

TEST_P(ApiTest, AnEarlierRevisionsReportAndAPlanTheReportRefusesOnTheDayAsked) {
  const std::string path = "/api/families/" + std::to_string(create("Quist", one_child_plan(10000)));
  ASSERT_EQ(put(path + "/plan", Json{{"base_revision", 1}, {"plan", one_child_plan(20000)}}).status, 200);
  // The expected bytes come from resolving the plan and running the report here, with the same
  // date for both steps as the request asks for.
  const auto bytes_of = [](const Json& plan) {
    return run_plan(plan_of(plan, zor::CalendarDate{2026, 3, 5}), zor::CalendarDate{2026, 3, 5}).printer_bytes;
  };
  EXPECT_EQ(get(path + "/report/printer?date=2026-03-05&revision=1").bytes, bytes_of(one_child_plan(10000)));
  EXPECT_EQ(get(path + "/report/printer?date=2026-03-05").bytes, bytes_of(one_child_plan(20000)));

  // School in 2070 for 4 years fits the 51 plan years from 2026, not from 2010.
  Json late = one_child_plan();
  late["children"][0]["school_start_year"] = "2070";
  // The save is accepted although the report can't be made for every date; the refusal comes only
  // when a report is asked for. In 2010 school starts in plan year 2070 - 2010 + 1 = 61 and the
  // message needs years up to 66, five more. In 2026 it starts in year 45, and five more gives 50,
  // within the 51.
  ASSERT_EQ(put(path + "/plan", Json{{"base_revision", 2}, {"plan", late}}).status, 200);
  EXPECT_EQ(get(path + "/report/pages?date=2026-03-05").status, 200);
  const Answer refused = get(path + "/report/pages?date=2010-03-05");
  EXPECT_EQ(refused.status, 422) << refused.shown();
  // The field path counts children from 1, so children[1] is the child at index 0 in the JSON
  // above.
  EXPECT_EQ(error_of(refused),
            "plan.children[1].school_start_year: the report program would refuse the plan in 2010: Child 1 (ADA): the "
            "plan needs plan years up to 66 (school starting in plan year 61, 4 school years); the tables end at plan "
            "year 51");
  EXPECT_EQ(refused.body["date"], "2010-03-05");
  ASSERT_EQ(refused.body["errors"].size(), 1u);
  EXPECT_EQ(refused.body["errors"][0]["kind"], "report-refuses");
}

TEST_P(ApiTest, UnknownPathsAndMethodsAnswerJson) {
  // The long id has 20 digits and doesn't fit a 64-bit integer; it must count as not found like
  // any other unknown id. The POST goes to a path that exists, but not for that method.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/no-such-page.html"}, {"GET", "/api/nothing"}, {"GET", "/api/families/99999999999999999999"},
           {"POST", "/api/families/1"}, {"GET", "/api/families/1/export/secret.txt"}}) {
    const Answer a = call(*client, method, path, method == "POST" ? Json::object() : Json(nullptr));
    EXPECT_EQ(a.status, 404) << method << " " << path << " " << a.shown();
    EXPECT_TRUE(a.body.is_object() && a.body.contains("error")) << a.shown();
  }
}

// Without this line the TEST_P bodies would have no parameter to run with. Here each runs once on
// an SQLite file and once on PostgreSQL, with kept_name giving the ending of the test's name.
INSTANTIATE_TEST_SUITE_P(BothStores, ApiTest, ::testing::Values(Kept::sqlite_file, Kept::postgres), kept_name);

}  // namespace
}  // namespace zortest
