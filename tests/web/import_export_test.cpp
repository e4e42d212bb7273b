// The record files stay first-class: plans imported from them (or from TOML)
// and exported to them, from the API and from the command line, and the
// API's report is zorrep's on the exported files, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "api_calls.h"
#include "input/input_files.h"
#include "planfile/plan_document.h"
#include "planfile/plan_toml.h"
#include "support/both_stores.h"
#include "support/golden_run.h"
#include "support/test_paths.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;
using zor::kChildrenFileName;
using zor::kFundingFileName;
using zor::kMasterFileName;

void put_files(const std::string& folder, const zor::PlanFiles& files) {
  fs::create_directories(folder);
  put_file(folder + "/" + kMasterFileName, files.master);
  put_file(folder + "/" + kChildrenFileName, files.children);
  put_file(folder + "/" + kFundingFileName, files.funding);
}

zor::PlanFiles files_of(const std::string& folder) {
  return zor::PlanFiles{file_bytes(folder + "/" + kMasterFileName), file_bytes(folder + "/" + kChildrenFileName),
                        file_bytes(folder + "/" + kFundingFileName)};
}

// zorrep's printer bytes in the folder, as of the date.
std::string zorrep_bytes(const std::string& folder, const std::string& date) {
  ProcessOptions options;
  options.stdin_null = true;
  const ProcessResult r = run_process({zorrep_binary(), "-C", folder, "--date", date, "--no-main-program"}, options);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return r.out;
}

// Record files whose unused bytes hold a mark, as a main program leaves
// its own data there.
zor::PlanFiles files_with_marks(const zor::Plan& plan, char mark) {
  const zor::PlanFiles blank = zor::encode_plan(plan);
  const zor::PlanFiles marked{std::string(blank.master.size(), mark), std::string(blank.children.size(), mark),
                              std::string(blank.funding.size() + 512, mark)};
  return zor::encode_plan(plan, &marked);
}

std::int64_t imported_id(const ProcessResult& r) {
  std::smatch m;
  const std::regex pattern("as family ([0-9]+) ");
  if (!std::regex_search(r.out, m, pattern)) return 0;
  return std::stoll(m[1].str());
}

class ImportExportTest : public ::testing::TestWithParam<Kept> {
 protected:
  void SetUp() override { ZORTEST_FRESH_WORKSPACE(address, GetParam(), dir); }
  void start() {
    server = std::make_unique<WebServerProcess>(std::vector<std::string>{"--workspace", workspace()});
    ASSERT_TRUE(server->started()) << server->error_output();
    client = server->client();
  }
  const std::string& workspace() const { return address; }

  Answer upload(const httplib::MultipartFormDataItems& items) {
    return answer_of(client->Post("/api/import", items));
  }

  zor::PlanFiles exported(std::int64_t id) {
    zor::PlanFiles files;
    const std::string path = "/api/families/" + std::to_string(id) + "/export/";
    files.master = call(*client, "GET", path + kMasterFileName).bytes;
    files.children = call(*client, "GET", path + kChildrenFileName).bytes;
    files.funding = call(*client, "GET", path + kFundingFileName).bytes;
    return files;
  }

  TempDir dir;
  std::string address;
  std::unique_ptr<WebServerProcess> server;
  std::unique_ptr<httplib::Client> client;
};

// Every golden run without keys: the TOML plan uploaded, its record files
// exported, zorrep run on them; the API's report equals zorrep's and the
// golden expected bytes.
TEST_P(ImportExportTest, TheApisReportIsZorrepsOnTheExportedFiles) {
  start();
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(golden_dir())) {
    if (!entry.is_directory()) continue;
    const GoldenCase golden = load_golden_case(entry.path().filename().string());
    if (!golden.keys.empty()) continue;
    const std::string name = golden.name;
    const Answer created = upload({{"files", file_bytes(entry.path().string() + "/plan.toml"), "plan.toml", "application/toml"},
                                   {"name", name, "", ""}});
    ASSERT_EQ(created.status, 201) << name << " " << created.shown();
    EXPECT_EQ(created.body["name"], name);
    const std::int64_t id = created.body["id"];

    const std::string folder = dir.file(name);
    put_files(folder, exported(id));
    const std::string date = "2026-03-05";
    ASSERT_EQ(golden.date, (zor::CalendarDate{2026, 3, 5})) << name;
    const Answer api = call(*client, "GET", "/api/families/" + std::to_string(id) + "/report/printer?date=" + date);
    ASSERT_EQ(api.status, 200) << name << " " << api.shown();
    EXPECT_EQ(readable_diff(zorrep_bytes(folder, date), api.bytes), "") << name;
    // Golden cases that check their own lines have no whole expected stream.
    if (fs::exists(entry.path() / "expected.prn")) {
      EXPECT_EQ(readable_diff(expected_printer_bytes(name), api.bytes), "") << name;
    }
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

TEST_P(ImportExportTest, RecordFilesUploadedAreExportedWithTheirUnusedBytes) {
  start();
  const zor::PlanFiles files = files_with_marks(zor::sample_plan(zor::CalendarDate{2026, 3, 5}), '#');
  // Upper-case names, as DOS wrote them.
  const Answer created = upload({{"files", files.master, "ZOR.MST", ""},
                                 {"files", files.children, "CHILDREN.ZOR", ""},
                                 {"files", files.funding, "FUNDING.ZOR", ""},
                                 {"notes", "from the office machine", "", ""}});
  ASSERT_EQ(created.status, 201) << created.shown();
  EXPECT_EQ(created.body["name"], "Imported family");
  EXPECT_EQ(created.body["notes"], "from the office machine");
  const std::int64_t id = created.body["id"];
  const zor::PlanFiles back = exported(id);
  EXPECT_EQ(back.master, files.master);
  EXPECT_EQ(back.children, files.children);
  EXPECT_EQ(back.funding, files.funding);  // the extra record of the file included

  // The document holds the plan in readable numbers, names as in the file.
  const Json plan = call(*client, "GET", "/api/families/" + std::to_string(id) + "/plan").body["plan"];
  EXPECT_EQ(plan["children"][0]["name"], "Nell");
  EXPECT_EQ(plan["children"][0]["inflation_rate"], 5);
  const Answer toml = call(*client, "GET", "/api/families/" + std::to_string(id) + "/export/plan.toml");
  EXPECT_EQ(toml.header("Content-Disposition"), "attachment; filename=\"plan.toml\"");
  EXPECT_EQ(zor::write_plan_toml(zor::read_plan_toml(toml.bytes)), zor::write_plan_toml(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
}

TEST_P(ImportExportTest, AnUploadThatIsNoPlanIsRefused) {
  start();
  const zor::PlanFiles files = zor::encode_plan(zor::sample_plan(zor::CalendarDate{2026, 3, 5}));
  std::string eight_children(8 * 128, 'A');
  const struct {
    httplib::MultipartFormDataItems items;
    std::string error;
  } cases[] = {
      {{{"name", "x", "", ""}}, "files: no plan: upload zor.mst, children.zor and funding.zor, or a TOML plan"},
      {{{"files", "x", "notes.txt", ""}}, "files: not a file of a plan: notes.txt"},
      {{{"files", files.master, "zor.mst", ""}, {"files", "", "plan.toml", ""}},
       "files: either the record files or a TOML plan, not both"},
      {{{"files", "[settings]\ncopies = 1,000\n", "plan.toml", ""}},
       "files.plan.toml: line 2, column 11: Error while parsing key-value pair: expected a comment or whitespace, saw ','. Hint: "
       "write 1,000 as 1000 or 1_000: in TOML a comma ends a value (in a list it separates two values)"},
      {{{"files", "[[children]]\nname = 'Bo'\npresent_cost = 3\n", "bo.toml", ""}},
       "files.bo.toml.children[1].present_cost: line 3, column 1: unknown field here; it belongs in a "
       "[[children.cost_groups]] table"},
      {{{"files", eight_children, "children.zor", ""}}, "files: the report program cannot read these files: children.zor gives 8 children; the limit is 7 children"},
      {{{"files", "[settings]\n", "a.toml", ""}, {"name", "", "", ""}}, "name: a family needs a name"},
  };
  for (const auto& c : cases) {
    const Answer a = upload(c.items);
    EXPECT_EQ(a.status, 400) << c.error;
    EXPECT_EQ(error_of(a), c.error);
  }
  // A TOML plan the reader refuses: its one error, with the place.
  const Answer toml = upload({{"files", "[[children]]\nname = 'Bo'\npresent_cost = 3\n", "bo.toml", ""}});
  ASSERT_EQ(toml.body["errors"].size(), 1u) << toml.shown();
  EXPECT_EQ(toml.body["errors"][0]["path"], "children[1].present_cost");
  EXPECT_EQ(toml.body["errors"][0]["line"], 3);
  EXPECT_EQ(toml.body["errors"][0]["kind"], "unreadable");
  const Answer json = call(*client, "POST", "/api/import", Json{{"files", "zor.mst"}});
  EXPECT_EQ(error_of(json), ": an import is a multipart/form-data upload of the record files or a TOML plan");
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 1u);
}

TEST_P(ImportExportTest, TheCommandLineImportsAFolderAndExportsKeepingTheFoldersUnusedBytes) {
  zor::Plan plan = zor::sample_plan(zor::CalendarDate{2026, 3, 5});
  plan.children[0].name = "Nell Oyelaran";  // the report prints NELL; the file keeps the whole name
  const zor::PlanFiles files = files_with_marks(plan, '#');
  put_files(dir.file("office"), files);

  const ProcessResult imported = run_tool("zorweb", {"import", dir.file("office"), "--workspace", workspace()});
  ASSERT_EQ(imported.exit_status, 0) << imported.err;
  const std::int64_t id = imported_id(imported);
  EXPECT_NE(imported.out.find("(office)"), std::string::npos) << imported.out;  // named after its folder

  // Into a new folder: the files it came from, byte for byte.
  const ProcessResult out = run_tool("zorweb", {"export", std::to_string(id), dir.file("copy"), "--workspace", workspace()});
  ASSERT_EQ(out.exit_status, 0) << out.err;
  const zor::PlanFiles copy = files_of(dir.file("copy"));
  EXPECT_EQ(copy.master, files.master);
  EXPECT_EQ(copy.children, files.children);
  EXPECT_EQ(copy.funding, files.funding);
  EXPECT_EQ(zor::write_plan_toml(zor::read_plan_toml(file_bytes(dir.file("copy/plan.toml")))), zor::write_plan_toml(plan));

  // Into a folder that has files of its own: their unused bytes stay.
  const zor::PlanFiles theirs = files_with_marks(zor::Plan{}, '%');
  put_files(dir.file("theirs"), theirs);
  ASSERT_EQ(run_tool("zorweb", {"export", "office", dir.file("theirs"), "--workspace", workspace()}).exit_status, 0);
  EXPECT_EQ(files_of(dir.file("theirs")).funding, zor::encode_plan(plan, &theirs).funding);
  EXPECT_EQ(files_of(dir.file("theirs")).master, zor::encode_plan(plan, &theirs).master);
  // Bytes beyond what a plan can set (a second master record, funding
  // records after the seventh) are copied from the old files as they are.
  const zor::PlanFiles far{std::string(2 * 512, '%'), std::string(128, '%'), std::string(10 * 512 + 7, '%')};
  put_files(dir.file("far"), far);
  const ProcessResult far_out = run_tool("zorweb", {"export", "office", dir.file("far"), "--workspace", workspace()});
  ASSERT_EQ(far_out.exit_status, 0) << far_out.err;
  EXPECT_EQ(files_of(dir.file("far")).master, zor::encode_plan(plan, &far).master);
  EXPECT_EQ(files_of(dir.file("far")).funding, zor::encode_plan(plan, &far).funding);
  EXPECT_EQ(files_of(dir.file("far")).children, zor::encode_plan(plan, &far).children);

  // The server on that workspace reports what zorrep prints on the export.
  start();
  const Answer api = call(*client, "GET", "/api/families/" + std::to_string(id) + "/report/printer?date=2026-03-05");
  ASSERT_EQ(api.status, 200) << api.shown();
  EXPECT_EQ(readable_diff(zorrep_bytes(dir.file("copy"), "2026-03-05"), api.bytes), "");
  EXPECT_EQ(readable_diff(zorrep_bytes(dir.file("office"), "2026-03-05"), api.bytes), "");
}

// The stored document is the plan as the plan document's reader reads it:
// what the file gives, a child given by age with its age (resolved on the
// date a report is asked for), the family's defaults in [family].
TEST_P(ImportExportTest, TheCommandLineImportsATomlPlanKeepingAChildsAge) {
  const std::string text =
      "[family]\ninflation_rate = 4\n"
      "[[children]]\nname = \"Bo\"\nschool_start_year = 2031\n[[children.cost_groups]]\npresent_cost = 9000\nyears = 4\n"
      "[[children]]\nname = \"Cy\"\nage = 9\n[[children.cost_groups]]\npresent_cost = 8000\nyears = 4\n";
  put_file(dir.file("okafor.toml"), text);
  const ProcessResult r =
      run_tool("zorweb", {"import", dir.file("okafor.toml"), "--workspace", workspace(), "--notes", "first visit"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::int64_t id = imported_id(r);
  start();
  const std::string path = "/api/families/" + std::to_string(id);
  const Answer family = call(*client, "GET", path);
  EXPECT_EQ(family.body["name"], "okafor");
  EXPECT_EQ(family.body["notes"], "first visit");
  const Answer plan = call(*client, "GET", path + "/plan");
  EXPECT_EQ(plan.body["note"], "imported");
  const Json& stored = plan.body["plan"];
  EXPECT_EQ(stored["family"], (Json{{"inflation_rate", 4}}));
  EXPECT_EQ(stored["children"][0]["school_start_year"], 2031);
  EXPECT_FALSE(stored["children"][0].contains("inflation_rate"));  // the family's
  EXPECT_EQ(stored["children"][1]["age"], 9);
  EXPECT_FALSE(stored["children"][1].contains("school_start_year"));

  // Cy, 9 in 2026, starts at 18 in 2035; in 2030 he starts in 2039.
  for (const auto& [date, year] : {std::pair{"2026-03-05", "2035"}, std::pair{"2030-03-05", "2039"}}) {
    const Answer pages = call(*client, "GET", path + "/report/pages?date=" + date);
    ASSERT_EQ(pages.status, 200) << pages.shown();
    std::string all;
    for (const auto& page : pages.body["pages"]) all += page.get<std::string>();
    EXPECT_NE(all.find("FOR CY"), std::string::npos);
    const zor::Plan resolved = zor::resolve_plan(zor::read_plan_document(text), *zor::parse_date(date));
    EXPECT_EQ(resolved.children[1].school_start_year, year);
    EXPECT_EQ(call(*client, "GET", path + "/report/printer?date=" + date).bytes,
              run_plan(resolved, *zor::parse_date(date)).printer_bytes)
        << date;
  }
  // The TOML export gives the age back.
  const Answer toml = call(*client, "GET", path + "/export/plan.toml");
  EXPECT_NE(toml.bytes.find("age = 9"), std::string::npos) << toml.bytes;
}

TEST_P(ImportExportTest, CommandLineMistakesAreNamed) {
  fs::create_directories(dir.file("empty"));
  put_file(dir.file("bad.toml"), "[settings]\ncopies = \"two\"\n");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"import", dir.file("empty")}, "holds none of zor.mst, children.zor, funding.zor"},
      {{"import", dir.file("bad.toml")}, "bad.toml.settings.copies: line 2, column 10: expected a number such as 4 or 10,000, found \"two\""},
      {{"import", dir.file("missing.toml")}, "missing.toml: cannot read"},
      {{"export", "77", dir.file("out")}, "there is no family 77"},
      {{"export", "Nobody", dir.file("out")}, "there is no family named Nobody"},
      // A name from the command line reaches the terminal without its controls.
      {{"export", "No\x1b[2Jbody", dir.file("out")}, "there is no family named No\\u001B[2Jbody"},
      {{"import"}, "import takes one SOURCE"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--workspace", workspace()});
    const ProcessResult r = run_tool("zorweb", arguments);
    EXPECT_NE(r.exit_status, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  }
  // Two families of one name: the number is asked for.
  put_files(dir.file("twin"), zor::encode_plan(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
  ASSERT_EQ(run_tool("zorweb", {"import", dir.file("twin"), "--workspace", workspace()}).exit_status, 0);
  ASSERT_EQ(run_tool("zorweb", {"import", dir.file("twin"), "--workspace", workspace()}).exit_status, 0);
  const ProcessResult twins = run_tool("zorweb", {"export", "twin", dir.file("out"), "--workspace", workspace()});
  EXPECT_EQ(twins.exit_status, 1);
  EXPECT_NE(twins.err.find("several families are named twin (numbers"), std::string::npos) << twins.err;
}

// A family's name and notes are taken alike by the API and by `zorweb
// import`: blanks around a name dropped, 1 to 100 characters (not bytes),
// one line of code page 437 text; notes up to 10000 characters. The same
// text is refused by both with the same reason.
TEST_P(ImportExportTest, TheApiAndTheCommandLineTakeTheSameNamesAndNotes) {
  put_file(dir.file("plan.toml"), "[settings]\n");
  std::string hundred_accents;
  for (int i = 0; i < 100; ++i) hundred_accents += "\xC3\xA9";  // é, two bytes each
  const struct {
    std::string setting, text;
    std::string reason;  // empty when the text is taken
    std::string kept;
  } cases[] = {
      {"name", "  Okafor  ", "", "Okafor"},
      {"name", hundred_accents, "", hundred_accents},
      {"name", hundred_accents + "\xC3\xA9", "at most 100 characters", ""},
      {"name", std::string(101, 'x'), "at most 100 characters", ""},
      {"name", "   ", "a family needs a name", ""},
      {"name", "Oka\tfor", "the name holds the control character U+0009", ""},
      {"name", "Okafor \xE2\x82\xAC", "the name holds \"\xE2\x82\xAC\" (U+20AC), which the record files' code page 437 does not have", ""},
      {"notes", std::string(10000, 'n'), "", std::string(10000, 'n')},
      {"notes", std::string(10001, 'n'), "at most 10000 characters", ""},
      {"notes", "first\x07visit", "the notes hold the control character U+0007 (tabs and line ends are kept)", ""},
  };
  std::vector<std::int64_t> imported;
  for (const auto& c : cases) {
    const ProcessResult r =
        run_tool("zorweb", {"import", dir.file("plan.toml"), "--workspace", workspace(), "--" + c.setting, c.text});
    if (c.reason.empty()) {
      ASSERT_EQ(r.exit_status, 0) << r.err;
      imported.push_back(imported_id(r));
    } else {
      EXPECT_NE(r.exit_status, 0) << c.reason;
      EXPECT_NE(r.err.find("--" + c.setting + ": " + c.reason), std::string::npos) << r.err;
    }
  }
  start();
  auto next = imported.begin();
  for (const auto& c : cases) {
    Json body{{"name", "Okafor"}};
    body[c.setting] = c.text;
    const Answer created = call(*client, "POST", "/api/families", body);
    if (!c.reason.empty()) {
      EXPECT_EQ(created.status, 400) << c.reason;
      EXPECT_EQ(error_of(created), c.setting + ": " + c.reason);
      continue;
    }
    ASSERT_EQ(created.status, 201) << created.shown();
    EXPECT_EQ(created.body[c.setting], c.kept);
    ASSERT_NE(next, imported.end());
    EXPECT_EQ(call(*client, "GET", "/api/families/" + std::to_string(*next++)).body[c.setting], c.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(BothStores, ImportExportTest, ::testing::Values(Kept::sqlite_file, Kept::postgres),
                         kept_name);

}  // namespace
}  // namespace zortest
