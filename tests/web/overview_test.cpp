// The overview of all families and the zip of their handouts, through a
// real zorweb: each family's figures are those zorplan summary and zorplan
// risk give for its current revision, worked out again when it is saved;
// a handout made (recorded, or downloaded in the zip) marks a family that
// is saved after it; the zip, read back with unzip, holds one PDF a family
// named after it, and a family whose handout cannot be made is named in
// its failed.txt.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api_calls.h"
#include "support/process.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"

namespace zortest {
namespace {

// Ada runs short; Bo is paid in full.
const char* const kAda = R"({"family": {"inflation_rate": 5, "student_growth_rate": 6},
  "children": [{"name": "Ada", "school_start_year": "2031", "annual_deposits": [3000, 3000, 3000],
                "cost_groups": [{"present_cost": 24000, "years": 4}]}]})";
const char* const kBo = R"({"family": {"inflation_rate": 3, "student_growth_rate": 6},
  "children": [{"name": "Bo", "school_start_year": "2029", "student_starting_balance": 90000,
                "cost_groups": [{"present_cost": 12000, "years": 2}]}]})";

class OverviewTest : public ServerOnDate<kServerDate> {
 protected:
  std::int64_t create(const std::string& name, const char* plan) {
    const Answer made = call(*client, "POST", "/api/families", Json{{"name", name}, {"plan", Json::parse(plan)}});
    EXPECT_EQ(made.status, 201) << made.shown();
    return made.body["id"].get<std::int64_t>();
  }

  Json row_of(const Answer& overview, std::int64_t id) {
    for (const Json& row : overview.body["families"]) {
      if (row["id"] == id) return row;
    }
    ADD_FAILURE() << "no family " << id << " in " << overview.shown();
    return Json();
  }

  // zorplan's JSON of the plan on the server's date.
  Json zorplan(const std::string& command, const char* plan, std::vector<std::string> more = {}) {
    const std::string file = dir.file(command + ".json");
    put_file(file, plan);
    std::vector<std::string> arguments{command, file, "--date", "2026-03-05", "--format", "json"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ProcessResult r = run_tool("zorplan", arguments);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return Json::parse(r.out);
  }
};

TEST_F(OverviewTest, EachFamilysFiguresAreZorplansForItsCurrentRevision) {
  const std::int64_t ada = create("Ada's family", kAda);
  const std::int64_t bo = create("Bo's family", kBo);
  const Answer overview = call(*client, "GET", "/api/overview");
  ASSERT_EQ(overview.status, 200) << overview.shown();
  EXPECT_EQ(overview.body["date"], "2026-03-05");
  EXPECT_EQ(overview.body["families"].size(), 3u);  // and the sample family

  for (const auto& [id, plan] : {std::pair{ada, kAda}, std::pair{bo, kBo}}) {
    SCOPED_TRACE(plan);
    const Json row = row_of(overview, id);
    const Json figures = zorplan("summary", plan)["family"]["figures"];
    const Json risk = zorplan("risk", plan, {"--no-deposits"})["family"];
    EXPECT_EQ(row["revision"], 1);
    EXPECT_EQ(row["funded_share_percent"], figures["funded_share_percent"]);
    EXPECT_EQ(row["outcome"], figures["outcome"]);
    EXPECT_EQ(row["chance_paid_in_full"], risk["chance_paid_in_full"]);
    EXPECT_EQ(row["error"], nullptr);
    // Each figure reads as zorplan's answers word it.
    EXPECT_EQ(row["display"]["funded_share_percent"], figures["display"]["funded_share_percent"]);
    EXPECT_EQ(row["display"]["chance_paid_in_full"], risk["display"]["chance_paid_in_full"]);
    if (figures["outcome"] == "shortfall") {
      EXPECT_EQ(row["display"]["shortfall"], figures["display"]["unpaid_costs"]);
      EXPECT_EQ(row["display"]["monthly"], figures["level_deposit"]["display"]["monthly"]);
    } else {
      EXPECT_EQ(row["display"]["monthly"], "0");
    }
    if (figures["outcome"] == "shortfall") {
      EXPECT_EQ(row["shortfall"], figures["unpaid_costs"]);
      // The deposit a year that closes it, a twelfth of it rounded up.
      EXPECT_EQ(row["monthly"].get<double>(), std::ceil(figures["level_deposit"]["yearly"].get<double>() / 12));
      EXPECT_GT(row["monthly"].get<double>(), 0);
    } else {
      EXPECT_EQ(row["shortfall"], 0.0);
      EXPECT_EQ(row["monthly"], 0.0);
    }
  }
  EXPECT_EQ(row_of(overview, ada)["outcome"], "shortfall");
  EXPECT_EQ(row_of(overview, bo)["outcome"], "surplus");

  // A save is a new revision, worked out anew.
  Json saved_plan = Json::parse(kAda);
  saved_plan["children"][0]["annual_deposits"] = {20000, 20000, 20000, 20000, 20000};
  const Answer saved = call(*client, "PUT", "/api/families/" + std::to_string(ada) + "/plan",
                            Json{{"base_revision", 1}, {"plan", saved_plan}});
  ASSERT_EQ(saved.status, 200) << saved.shown();
  const Json after = row_of(call(*client, "GET", "/api/overview"), ada);
  EXPECT_EQ(after["revision"], 2);
  EXPECT_GT(after["funded_share_percent"].get<double>(), row_of(overview, ada)["funded_share_percent"].get<double>());
  EXPECT_EQ(error_of(call(*client, "GET", "/api/overview?family=1")), "family: unknown parameter");
}

TEST_F(OverviewTest, AFamilySavedAfterItsHandoutIsMarked) {
  const std::int64_t ada = create("Ada's family", kAda);
  const std::string path = "/api/families/" + std::to_string(ada);
  EXPECT_EQ(row_of(call(*client, "GET", "/api/overview"), ada)["handout"], nullptr);

  const Answer made = call(*client, "POST", path + "/handout", Json::object());
  ASSERT_EQ(made.status, 200) << made.shown();
  Json row = row_of(call(*client, "GET", "/api/overview"), ada);
  EXPECT_EQ(row["handout"]["revision"], 1);
  EXPECT_FALSE(row["handout"]["made_at"].get<std::string>().empty());
  EXPECT_EQ(row["changed_since_handout"], false);

  ASSERT_EQ(call(*client, "PUT", path + "/plan", Json{{"base_revision", 1}, {"plan", Json::parse(kBo)}}).status, 200);
  row = row_of(call(*client, "GET", "/api/overview"), ada);
  EXPECT_EQ(row["revision"], 2);
  EXPECT_EQ(row["changed_since_handout"], true);

  EXPECT_EQ(error_of(call(*client, "POST", path + "/handout", Json{{"revision", 3}})),
            "revision: the family has no revision 3 yet");
  EXPECT_EQ(call(*client, "POST", "/api/families/99/handout", Json::object()).status, 404);
  ASSERT_EQ(call(*client, "POST", path + "/handout", Json{{"revision", 2}}).status, 200);
  EXPECT_EQ(row_of(call(*client, "GET", "/api/overview"), ada)["changed_since_handout"], false);
}

// The names unzip lists, one a line.
std::vector<std::string> zip_names(const std::string& zip) {
  const ProcessResult listed = run_process({"/usr/bin/unzip", "-Z1", zip});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  std::vector<std::string> names;
  std::string line;
  for (const char c : listed.out) {
    if (c == '\n') {
      names.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return names;
}

TEST_F(OverviewTest, TheHandoutsComeAsAZipOfOnePdfAFamilyAndAreRecorded) {
  const std::int64_t ada = create("Ada's family", kAda);
  // In 1983 Ada's school (2031, four years and the half-year tail) needs
  // plan years up to 53, past the tables' 51: her handout cannot be made
  // then; Bo's (2029, two years) needs 49.
  const std::int64_t bo = create("Bo / Lind", kBo);

  Answer zip = call(*client, "GET", "/api/handouts.zip?families=" + std::to_string(bo) + "," + std::to_string(ada));
  ASSERT_EQ(zip.status, 200) << zip.status;
  EXPECT_EQ(zip.header("Content-Type"), "application/zip");
  EXPECT_EQ(zip.header("X-Zorweb-Handouts-Failed"), "0");
  std::string file = dir.file("two.zip");
  put_file(file, zip.bytes);
  EXPECT_EQ(zip_names(file), (std::vector<std::string>{"Bo _ Lind.pdf", "Ada's family.pdf"}));
  const ProcessResult pdf = run_process({"/usr/bin/unzip", "-p", file, "Ada's family.pdf"});
  EXPECT_TRUE(pdf.out.starts_with("%PDF-")) << pdf.out.substr(0, 20);
  for (const std::int64_t id : {ada, bo}) {
    EXPECT_EQ(row_of(call(*client, "GET", "/api/overview"), id)["handout"]["revision"], 1);
  }
  EXPECT_EQ(row_of(call(*client, "GET", "/api/overview"), 1)["handout"], nullptr) << "the sample family was not asked";

  // Every family, on a date when one of them cannot be made.
  zip = call(*client, "GET", "/api/handouts.zip?date=1983-06-01&paper=a4");
  ASSERT_EQ(zip.status, 200) << zip.status;
  file = dir.file("all.zip");
  put_file(file, zip.bytes);
  const std::vector<std::string> names = zip_names(file);
  EXPECT_NE(std::find(names.begin(), names.end(), "Bo _ Lind.pdf"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Ada's family.pdf"), names.end());
  ASSERT_NE(std::find(names.begin(), names.end(), "failed.txt"), names.end());
  const ProcessResult failed = run_process({"/usr/bin/unzip", "-p", file, "failed.txt"});
  EXPECT_NE(failed.out.find("family " + std::to_string(ada) + " (Ada's family)"), std::string::npos) << failed.out;
  EXPECT_EQ(zip.header("X-Zorweb-Handouts-Failed"), std::to_string(std::count(failed.out.begin(), failed.out.end(), '\n')));

  EXPECT_EQ(error_of(call(*client, "GET", "/api/handouts.zip?families=1,x")),
            "families: expected family numbers separated by commas, such as 1,3");
  EXPECT_EQ(call(*client, "GET", "/api/handouts.zip?families=99").status, 404);
  EXPECT_EQ(error_of(call(*client, "GET", "/api/handouts.zip?paper=legal")), "paper: expected letter or a4");
}

// zorweb handouts records the handouts it writes too (not those that fail),
// beside a server on the same workspace.
TEST_F(OverviewTest, TheCommandLinesHandoutsAreRecordedAsWell) {
  const std::int64_t ada = create("Ada's family", kAda);
  const std::int64_t bo = create("Bo / Lind", kBo);
  const ProcessResult run = run_tool("zorweb", {"handouts", "--workspace", dir.file("ws.sqlite"), "-o",
                                                dir.file("out"), "--date", "1983-06-01", "--family",
                                                std::to_string(ada), "--family", std::to_string(bo)});
  EXPECT_EQ(run.exit_status, 1) << run.err;  // Ada's cannot be made in 1983
  const Answer overview = call(*client, "GET", "/api/overview");
  EXPECT_EQ(row_of(overview, bo)["handout"]["revision"], 1);
  EXPECT_EQ(row_of(overview, ada)["handout"], nullptr);
  EXPECT_EQ(row_of(overview, 1)["handout"], nullptr);
}

}  // namespace
}  // namespace zortest
