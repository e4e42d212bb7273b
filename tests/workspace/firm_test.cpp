// A firm's workspace served to its accounts: zorweb over a PostgreSQL
// database the tests start, the accounts made with `zorweb account`. Who
// may do what to which family is driven from one table of (account, route,
// status); then the session's end, the sign-in throttle, the request token
// of changes, the audit trail, a client's link and the change events each
// account hears.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "support/postgres_server.h"
#include "support/tool_runs.h"
#include "web/api_calls.h"
#include "web/event_stream.h"
#include "web/save_bursts.h"

namespace zortest {
namespace {

constexpr const char* kPassword = "correct horse battery";

ProcessResult zorweb(const std::string& database, std::vector<std::string> words, const std::string& input = "") {
  words.push_back("--workspace");
  words.push_back(database);
  ProcessOptions options;
  options.stdin_bytes = input;
  options.stdin_null = input.empty();
  return run_tool("zorweb", words, options);
}

void add_account(const std::string& database, const std::string& name, const std::string& role) {
  const ProcessResult made = zorweb(database, {"account", "add", name, "--role", role}, std::string(kPassword) + "\n");
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

// A signed-in account's client: the session's cookie, its request token
// and the page's Origin on every request.
struct Signed {
  std::unique_ptr<httplib::Client> client;
  std::string cookie;
  std::string request_token;
};

Answer sign_in(const WebServerProcess& web, const std::string& name, const std::string& password) {
  httplib::Client c("127.0.0.1", web.port());
  return call(c, "POST", "/api/sign-in", Json{{"name", name}, {"password", password}}, {{"Origin", web.origin()}});
}

std::string cookie_of(const Answer& a) {
  const std::string set = a.header("Set-Cookie");
  return set.substr(0, set.find(';'));
}

Signed signed_in(const WebServerProcess& web, const std::string& name) {
  const Answer a = sign_in(web, name, kPassword);
  EXPECT_EQ(a.status, 200) << a.shown();
  Signed s;
  s.cookie = cookie_of(a);
  s.request_token = a.body.value("request_token", "");
  s.client = std::make_unique<httplib::Client>("127.0.0.1", web.port());
  s.client->set_read_timeout(30);
  s.client->set_default_headers(
      {{"Cookie", s.cookie}, {"X-Zorweb-Request-Token", s.request_token}, {"Origin", web.origin()}});
  return s;
}

class FirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZORTEST_NEED_POSTGRES();
    database_ = PostgresServer::shared()->fresh_database();
    add_account(database_, "ada", "administrator");
    add_account(database_, "pia", "planner");
    add_account(database_, "paul", "planner");
    add_account(database_, "asa", "assistant");
    web_ = std::make_unique<WebServerProcess>(std::vector<std::string>{"--workspace", database_, "--date", "2027-01-04"});
    ASSERT_TRUE(web_->started()) << web_->error_output();
  }
  // pia's own family and hers shared with paul, and paul's own.
  struct Families {
    std::int64_t own = 0, shared = 0, pauls = 0;
  };
  Families three_families(Signed& pia, Signed& paul) {
    Families f;
    f.own = create_family(*pia.client, "Fairweather household");
    f.shared = create_family(*pia.client, "Quill household");
    EXPECT_EQ(
        call(*pia.client, "POST", "/api/families/" + std::to_string(f.shared) + "/shares", Json{{"account", "paul"}})
            .status,
        200);
    f.pauls = create_family(*paul.client, "Brandt household");
    return f;
  }

  std::string database_;
  std::unique_ptr<WebServerProcess> web_;
};

TEST_F(FirmTest, TheCommandLineKeepsAccountsWithTheirRolesAndRefusesAWorkspaceFile) {
  const ProcessResult list = zorweb(database_, {"account", "list"});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  EXPECT_NE(list.out.find("ada\tadministrator\tenabled"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("asa\tassistant\tenabled"), std::string::npos) << list.out;
  // The password is kept as its Argon2id hash only.
  const std::string stored = PostgresServer::shared()->sql(database_, "SELECT password_hash FROM accounts WHERE name = 'pia'");
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
  EXPECT_EQ(stored.find(kPassword), std::string::npos);

  EXPECT_NE(zorweb(database_, {"account", "add", "pia", "--role", "planner"}, std::string(kPassword) + "\n").exit_status, 0);
  EXPECT_NE(zorweb(database_, {"account", "add", "bo", "--role", "owner"}, std::string(kPassword) + "\n").exit_status, 0);
  EXPECT_NE(zorweb(database_, {"account", "add", "bo", "--role", "planner"}, "short\n").exit_status, 0);
  TempDir dir;
  const ProcessResult file = zorweb(dir.file("w.sqlite"), {"account", "list"});
  EXPECT_EQ(file.exit_status, 1);
  EXPECT_NE(file.err.find("PostgreSQL"), std::string::npos) << file.err;
}

// Every family route, by what it needs: R read, C change, D delete, S share.
struct Route {
  std::string method;
  std::string path;  // "{f}" stands for the family's number
  char needs;
  Json body = nullptr;
};

const std::vector<Route>& family_routes() {
  static const std::vector<Route> routes = {
      {"GET", "/api/families/{f}", 'R'},
      {"PATCH", "/api/families/{f}", 'C', Json{{"notes", "changed"}}},
      {"GET", "/api/families/{f}/plan", 'R'},
      {"PUT", "/api/families/{f}/plan", 'C', Json{{"base_revision", 1}, {"plan", plan_costing(5)}}},
      {"GET", "/api/families/{f}/revisions", 'R'},
      {"GET", "/api/families/{f}/revisions/1", 'R'},
      {"POST", "/api/families/{f}/revisions/1/restore", 'C', Json{{"base_revision", 2}}},
      {"GET", "/api/families/{f}/export/plan.toml", 'R'},
      {"GET", "/api/families/{f}/export/zor.mst", 'R'},
      {"GET", "/api/families/{f}/export/children.zor", 'R'},
      {"GET", "/api/families/{f}/export/funding.zor", 'R'},
      {"GET", "/api/families/{f}/export/numbers.csv", 'R'},
      {"GET", "/api/families/{f}/export/numbers.json", 'R'},
      {"GET", "/api/families/{f}/report/printer", 'R'},
      {"GET", "/api/families/{f}/report/pages", 'R'},
      {"GET", "/api/families/{f}/report/pdf", 'R'},
      {"GET", "/api/families/{f}/check", 'R'},
      {"GET", "/api/families/{f}/summary", 'R'},
      {"GET", "/api/families/{f}/compare", 'R'},
      {"GET", "/api/families/{f}/solve", 'R'},
      {"GET", "/api/families/{f}/risk?paths=50", 'R'},
      {"GET", "/api/families/{f}/aid", 'R'},
      {"POST", "/api/families/{f}/handout", 'C', Json::object()},
      {"GET", "/api/families/{f}/shares", 'R'},
      {"GET", "/api/families/{f}/audit", 'R'},
      {"GET", "/api/families/{f}/links", 'S'},
      {"POST", "/api/families/{f}/links", 'S', Json{{"revision", 1}, {"days", 3}}},
      {"POST", "/api/families/{f}/shares", 'S', Json{{"account", "asa"}}},
      {"DELETE", "/api/families/{f}/links/999", 'S'},
      {"DELETE", "/api/families/{f}", 'D'},
  };
  return routes;
}

std::string with_family(std::string path, std::int64_t id) {
  return path.replace(path.find("{f}"), 3, std::to_string(id));
}

// The status an account gets on pia's family (shared with asa) for a route
// of that need: the owner and the administrator every right, the assistant
// it is shared with no delete or share, the planner it is not shared with
// not even the family's existence.
int expected(const std::string& account, char needs, int allowed) {
  if (account == "paul") return 404;
  if (account == "asa" && (needs == 'D' || needs == 'S')) return 403;
  return allowed;
}

// What the route answers when allowed: the handler's own status (a link
// that is not there is 404 to anyone who may revoke links).
int allowed_status(const Route& route) {
  if (route.method == "DELETE") return route.path.ends_with("/999") ? 404 : 204;
  if (route.method == "POST" && route.path.ends_with("/links")) return 201;
  return 200;
}

TEST_F(FirmTest, EachAccountMayDoWhatItsRoleAndTheFamilysSharingGiveOnEveryFamilyRoute) {
  Signed pia = signed_in(*web_, "pia");
  for (const char* account : {"ada", "pia", "asa", "paul"}) {
    Signed caller = signed_in(*web_, account);
    for (const Route& route : family_routes()) {
      // A family of pia's for each case, shared with asa: every case starts
      // from revision 1 (a restore's base is the save before it).
      const std::int64_t id = create_family(*pia.client, "Okonkwo household");
      ASSERT_EQ(call(*pia.client, "POST", "/api/families/" + std::to_string(id) + "/shares", Json{{"account", "asa"}}).status,
                200);
      if (route.path.find("restore") != std::string::npos) {
        ASSERT_EQ(call(*pia.client, "PUT", "/api/families/" + std::to_string(id) + "/plan",
                       Json{{"base_revision", 1}, {"plan", plan_costing(9)}})
                      .status,
                  200);
      }
      const std::string path = with_family(route.path, id);
      const Answer a = call(*caller.client, route.method, path, route.body);
      EXPECT_EQ(a.status, expected(account, route.needs, allowed_status(route)))
          << account << " " << route.method << " " << path << ": " << a.shown();
      if (a.status == 404 && std::string(account) == "paul") {
        EXPECT_EQ(a.bytes.find("Okonkwo"), std::string::npos) << a.bytes;
      }
    }
  }
}

TEST_F(FirmTest, AListShowsTheFamiliesAnAccountSeesAndAnUnknownFamilyIsTheSameNotFound) {
  Signed pia = signed_in(*web_, "pia");
  Signed paul = signed_in(*web_, "paul");
  Signed asa = signed_in(*web_, "asa");
  Signed ada = signed_in(*web_, "ada");
  const auto [own, shared, pauls] = three_families(pia, paul);

  auto names = [](Signed& s) {
    std::vector<std::string> out;
    const Answer list = call(*s.client, "GET", "/api/families");
    EXPECT_EQ(list.status, 200) << list.shown();
    for (const auto& f : list.body["families"]) out.push_back(f["name"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(pia), (std::vector<std::string>{"Fairweather household", "Quill household"}));
  EXPECT_EQ(names(paul), (std::vector<std::string>{"Brandt household", "Quill household"}));
  EXPECT_EQ(names(asa), std::vector<std::string>{});
  // The administrator sees every family.
  EXPECT_EQ(names(ada), (std::vector<std::string>{"Brandt household", "Fairweather household", "Quill household"}));
  // paul's answer on pia's own family is the answer on a family that is not there.
  const Answer hidden = call(*paul.client, "GET", "/api/families/" + std::to_string(own));
  const Answer missing = call(*paul.client, "GET", "/api/families/" + std::to_string(own + pauls + 100));
  EXPECT_EQ(hidden.status, 404);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(hidden.body["error"]["reason"].get<std::string>().find("Fairweather"), std::string::npos);
  // A planner shared with may not share on or delete.
  EXPECT_EQ(call(*paul.client, "DELETE", "/api/families/" + std::to_string(shared)).status, 403);
  EXPECT_EQ(call(*paul.client, "POST", "/api/families/" + std::to_string(shared) + "/shares", Json{{"account", "asa"}}).status,
            403);
  // Sharing names a planner or an assistant that is there.
  EXPECT_EQ(call(*pia.client, "POST", "/api/families/" + std::to_string(own) + "/shares", Json{{"account", "nobody"}}).status,
            404);
}

// The names unzip lists of a zip's bytes, sorted.
std::vector<std::string> zip_names(const std::string& bytes) {
  TempDir dir;
  const std::string file = dir.file("handouts.zip");
  put_file(file, bytes);
  const ProcessResult listed = run_process({"/usr/bin/unzip", "-Z1", file});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  std::sort(names.begin(), names.end());
  return names;
}

// The overview, the handouts' zip and the import's question about the same
// plan reach only the families the account sees.
TEST_F(FirmTest, TheOverviewTheHandoutsAndTheSamePlansQuestionKeepToTheFamiliesAnAccountSees) {
  Signed pia = signed_in(*web_, "pia");
  Signed paul = signed_in(*web_, "paul");
  Signed ada = signed_in(*web_, "ada");
  const std::int64_t own = three_families(pia, paul).own;

  auto overview_names = [](Signed& s) {
    const Answer overview = call(*s.client, "GET", "/api/overview");
    EXPECT_EQ(overview.status, 200) << overview.shown();
    std::vector<std::string> out;
    for (const auto& f : overview.body["families"]) out.push_back(f["name"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(overview_names(pia), (std::vector<std::string>{"Fairweather household", "Quill household"}));
  EXPECT_EQ(overview_names(paul), (std::vector<std::string>{"Brandt household", "Quill household"}));
  EXPECT_EQ(overview_names(ada), (std::vector<std::string>{"Brandt household", "Fairweather household", "Quill household"}));

  const Answer zip = call(*paul.client, "GET", "/api/handouts.zip");
  ASSERT_EQ(zip.status, 200) << zip.shown();
  EXPECT_EQ(zip_names(zip.bytes), (std::vector<std::string>{"Brandt household.pdf", "Quill household.pdf"}));
  // Another planner's own family is not there for paul's zip, as for a
  // family that is not there at all.
  const Answer hidden = call(*paul.client, "GET", "/api/handouts.zip?families=" + std::to_string(own));
  EXPECT_EQ(hidden.status, 404);
  EXPECT_EQ(hidden.shown().find("Fairweather"), std::string::npos) << hidden.shown();

  // A plan pia imported is no plan paul has: he is not asked about it
  // (nor told her family's name); pia is, the second time.
  const Answer exported = call(*pia.client, "GET", "/api/families/" + std::to_string(own) + "/export/plan.toml");
  ASSERT_EQ(exported.status, 200) << exported.shown();
  const httplib::MultipartFormDataItems items{{"files", exported.bytes, "plan.toml", "application/toml"},
                                              {"name", "Imported by pia", "", ""}};
  ASSERT_EQ(answer_of(pia.client->Post("/api/import", items)).status, 201);
  const Answer pauls_import = answer_of(paul.client->Post("/api/import", items));
  EXPECT_EQ(pauls_import.status, 201) << pauls_import.shown();
  const Answer pias_import = answer_of(pia.client->Post("/api/import", items));
  EXPECT_EQ(pias_import.status, 409) << pias_import.shown();
}

TEST_F(FirmTest, ASessionEndsAtSignOutAndItsCookieIsRefusedWhenReplayed) {
  Signed pia = signed_in(*web_, "pia");
  EXPECT_EQ(call(*pia.client, "GET", "/api/session").body["account"], (Json{{"name", "pia"}, {"role", "planner"}}));
  const Answer in = sign_in(*web_, "pia", kPassword);
  const std::string set = in.header("Set-Cookie");
  EXPECT_NE(set.find("HttpOnly"), std::string::npos) << set;
  EXPECT_NE(set.find("SameSite=Strict"), std::string::npos) << set;
  EXPECT_EQ(set.find("Secure"), std::string::npos) << set;
  // The cookie is kept as its hash only.
  const std::string value = cookie_of(in).substr(std::string("zorweb_session=").size());
  EXPECT_EQ(value.size(), 64u);
  EXPECT_EQ(PostgresServer::shared()->sql(database_, "SELECT count(*) FROM sessions WHERE encode(token_hash, 'hex') = '" +
                                                           value + "' OR encode(request_token_hash, 'hex') = '" + value + "'"),
            "0\n");

  // Behind a proxy that serves the page over TLS the cookie is Secure.
  httplib::Client proxied("127.0.0.1", web_->port());
  const Answer over_tls = call(proxied, "POST", "/api/sign-in", Json{{"name", "pia"}, {"password", kPassword}},
                               {{"Origin", web_->origin()}, {"X-Forwarded-Proto", "https"}});
  EXPECT_NE(over_tls.header("Set-Cookie").find("; Secure"), std::string::npos) << over_tls.header("Set-Cookie");
  // A session past its time (the database's clock moved past it) opens nothing.
  Signed lapsed = signed_in(*web_, "paul");
  ASSERT_EQ(call(*lapsed.client, "GET", "/api/families").status, 200);
  PostgresServer::shared()->sql(database_, "UPDATE sessions SET expires_at = now() - interval '1 second' WHERE account_id = "
                                           "(SELECT id FROM accounts WHERE name = 'paul')");
  EXPECT_EQ(call(*lapsed.client, "GET", "/api/families").status, 401);

  EXPECT_EQ(call(*pia.client, "POST", "/api/sign-out").status, 204);
  EXPECT_EQ(call(*pia.client, "GET", "/api/families").status, 401);
  EXPECT_EQ(call(*pia.client, "GET", "/api/session").status, 401);
  // No session, a made-up one, the server's token: all refused.
  httplib::Client bare("127.0.0.1", web_->port());
  EXPECT_EQ(call(bare, "GET", "/api/families").status, 401);
  EXPECT_EQ(call(bare, "GET", "/api/families", nullptr, {{"Cookie", "zorweb_session=" + std::string(64, 'a')}}).status, 401);
  // The page itself is served to anyone: it asks to sign in.
  EXPECT_EQ(call(bare, "GET", "/").status, 200);
  // A disabled account's session ends too.
  Signed asa = signed_in(*web_, "asa");
  ASSERT_EQ(zorweb(database_, {"account", "disable", "asa"}).exit_status, 0);
  EXPECT_EQ(call(*asa.client, "GET", "/api/families").status, 401);
  EXPECT_EQ(sign_in(*web_, "asa", kPassword).status, 401);
  // A reset password opens it again, the old one no more.
  ASSERT_EQ(zorweb(database_, {"account", "reset", "asa"}, "another long password\n").exit_status, 0);
  EXPECT_EQ(sign_in(*web_, "asa", kPassword).status, 401);
  EXPECT_EQ(sign_in(*web_, "asa", "another long password").status, 200);
}

TEST_F(FirmTest, AChangeWithTheCookieAloneIsRefused) {
  Signed pia = signed_in(*web_, "pia");
  const std::int64_t id = create_family(*pia.client, "Marsh household");
  const std::string path = "/api/families/" + std::to_string(id) + "/plan";
  const Json save{{"base_revision", 1}, {"plan", plan_costing(3)}};
  httplib::Client c("127.0.0.1", web_->port());
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"no request token", {{"Cookie", pia.cookie}, {"Origin", web_->origin()}}, 403},
      {"another token", {{"Cookie", pia.cookie}, {"Origin", web_->origin()}, {"X-Zorweb-Request-Token", std::string(64, '0')}}, 403},
      {"another site", {{"Cookie", pia.cookie}, {"Origin", "http://example.test"}, {"X-Zorweb-Request-Token", pia.request_token}}, 403},
      {"no Origin", {{"Cookie", pia.cookie}, {"X-Zorweb-Request-Token", pia.request_token}}, 403},
      {"another session's token", {{"Cookie", pia.cookie}, {"Origin", web_->origin()},
                                   {"X-Zorweb-Request-Token", signed_in(*web_, "pia").request_token}}, 403},
  };
  for (const Case& k : cases) EXPECT_EQ(call(c, "PUT", path, save, k.headers).status, k.status) << k.what;
  EXPECT_EQ(call(*pia.client, "GET", path).body["revision"], 1);
  EXPECT_EQ(call(*pia.client, "PUT", path, save).status, 200);
}

TEST_F(FirmTest, SignInIsThrottledPerAccountAndPerAddress) {
  // A name no account can have is refused before it counts.
  EXPECT_EQ(sign_in(*web_, std::string(65, 'p'), "x").status, 400);
  EXPECT_EQ(sign_in(*web_, std::string("pi\0a", 4), "x").status, 400);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in(*web_, "pia", "wrong guess").status, 401);
  // Past five failures the right password is refused too, for the window.
  const Answer throttled = sign_in(*web_, "pia", kPassword);
  EXPECT_EQ(throttled.status, 429) << throttled.shown();
  EXPECT_EQ(throttled.header("Retry-After"), "900");
  // Another account from the same address still signs in...
  EXPECT_EQ(sign_in(*web_, "paul", kPassword).status, 200);
  // ...until the address has failed twenty times, on any names.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(sign_in(*web_, "guess" + std::to_string(i), "wrong").status, 401);
  EXPECT_EQ(sign_in(*web_, "paul", kPassword).status, 429);
  // An administrator's reset of the password lifts the account's throttle,
  // not the address's.
  PostgresServer::shared()->sql(database_, "DELETE FROM sign_in_failures WHERE what LIKE 'address:%'");
  EXPECT_EQ(sign_in(*web_, "pia", kPassword).status, 429);
  ASSERT_EQ(zorweb(database_, {"account", "reset", "pia"}, std::string(kPassword) + "\n").exit_status, 0);
  EXPECT_EQ(sign_in(*web_, "pia", kPassword).status, 200);
}

TEST_F(FirmTest, TheAuditTrailSaysWhoDidWhatToEachFamily) {
  Signed pia = signed_in(*web_, "pia");
  Signed asa = signed_in(*web_, "asa");
  const std::int64_t id = create_family(*pia.client, "Halloran household");
  const std::string family = "/api/families/" + std::to_string(id);
  ASSERT_EQ(call(*pia.client, "POST", family + "/shares", Json{{"account", "asa"}}).status, 200);
  ASSERT_EQ(call(*asa.client, "PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", plan_costing(4)}}).status, 200);
  ASSERT_EQ(call(*pia.client, "POST", family + "/revisions/1/restore", Json{{"base_revision", 2}}).status, 200);
  ASSERT_EQ(call(*asa.client, "GET", family + "/export/plan.toml").status, 200);
  // A refused request leaves no entry.
  ASSERT_EQ(call(*asa.client, "DELETE", family).status, 403);
  ASSERT_EQ(call(*pia.client, "PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", plan_costing(4)}}).status, 409);

  const Answer trail = call(*asa.client, "GET", family + "/audit");
  ASSERT_EQ(trail.status, 200) << trail.shown();
  std::vector<std::string> seen;
  for (const auto& e : trail.body["entries"]) {
    seen.push_back(e["account"].get<std::string>() + " " + e["action"].get<std::string>() + " " +
                   e["detail"].get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"pia created ", "pia shared with asa", "asa saved revision 2",
                                            "pia restored revision 1 as revision 3",
                                            "asa exported export/plan.toml, revision 3"}));
  ASSERT_EQ(call(*pia.client, "DELETE", family).status, 204);

  // The firm's trail as CSV: on the command line and to an administrator.
  const ProcessResult csv = zorweb(database_, {"audit", "--csv"});
  ASSERT_EQ(csv.exit_status, 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), "at,account,action,family,detail\r\n");
  EXPECT_NE(csv.out.find(",pia,deleted," + std::to_string(id) + ",\r\n"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",asa,exported," + std::to_string(id) + ",\"export/plan.toml, revision 3\"\r\n"),
            std::string::npos)
      << csv.out;
  Signed ada = signed_in(*web_, "ada");
  const Answer firm = call(*ada.client, "GET", "/api/audit.csv");
  EXPECT_EQ(firm.status, 200);
  EXPECT_EQ(firm.bytes, csv.out);
  EXPECT_EQ(call(*pia.client, "GET", "/api/audit.csv").status, 403);
}

// A change and its entry in the trail are one transaction: when the entry
// cannot be written, the change is not made either.
TEST_F(FirmTest, AChangeWhoseTrailCannotBeWrittenIsNotMade) {
  Signed pia = signed_in(*web_, "pia");
  const std::int64_t id = create_family(*pia.client, "Keane household");
  const std::string family = "/api/families/" + std::to_string(id);
  const PostgresServer& server = *PostgresServer::shared();
  // (Not checked against the entries already written.)
  server.sql(database_, "ALTER TABLE audit ADD CONSTRAINT refused_here CHECK (action NOT IN "
                        "('created', 'saved', 'restored', 'changed', 'deleted')) NOT VALID");
  const auto families = [&] { return server.sql(database_, "SELECT count(*) FROM families"); };
  const std::string before = families();

  struct Case {
    std::string method, path;
    Json body;
  };
  const std::vector<Case> cases = {
      {"POST", "/api/families", Json{{"name", "Never made"}, {"plan", Json::object()}}},
      {"PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", plan_costing(3)}}},
      {"POST", family + "/revisions/1/restore", Json{{"base_revision", 1}}},
      {"PATCH", family, Json{{"notes", "never kept"}}},
      {"DELETE", family, nullptr},
  };
  for (const Case& c : cases) {
    const Answer a = call(*pia.client, c.method, c.path, c.body);
    EXPECT_GE(a.status, 500) << c.method << " " << c.path << ": " << a.shown();
  }
  EXPECT_EQ(families(), before);
  EXPECT_EQ(server.sql(database_, "SELECT revision || ' ' || notes FROM families WHERE id = " + std::to_string(id)),
            "1 \n");
  EXPECT_EQ(server.sql(database_, "SELECT count(*) FROM family_access WHERE owner"), "1\n");

  server.sql(database_, "ALTER TABLE audit DROP CONSTRAINT refused_here");
  EXPECT_EQ(call(*pia.client, "PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", plan_costing(3)}}).status,
            200);
}

TEST_F(FirmTest, AClientLinkOpensOneHandoutUntilItExpiresOrIsRevoked) {
  Signed pia = signed_in(*web_, "pia");
  const std::int64_t id = create_family(*pia.client, "Lindqvist household");
  const std::string family = "/api/families/" + std::to_string(id);
  ASSERT_EQ(call(*pia.client, "PUT", family + "/plan", Json{{"base_revision", 1}, {"plan", plan_costing(8)}}).status, 200);
  EXPECT_EQ(call(*pia.client, "POST", family + "/links", Json{{"revision", 7}}).status, 404);
  EXPECT_EQ(call(*pia.client, "POST", family + "/links", Json{{"revision", 1}, {"days", 91}}).status, 400);
  const Answer made = call(*pia.client, "POST", family + "/links", Json{{"revision", 1}, {"days", 7}});
  ASSERT_EQ(made.status, 201) << made.shown();
  const std::string path = made.body["path"];
  const std::string token = path.substr(std::string("/client/").size());
  ASSERT_EQ(token.size(), 64u);

  httplib::Client client("127.0.0.1", web_->port());
  const Answer handout = call(client, "GET", path);
  ASSERT_EQ(handout.status, 200) << handout.shown();
  EXPECT_EQ(handout.header("Content-Type"), "application/pdf");
  EXPECT_EQ(handout.bytes.substr(0, 5), "%PDF-");
  EXPECT_EQ(handout.header("X-Zorweb-Revision"), "1");  // the revision linked, not the current one
  // It is the family's handout (the client report, its cover naming the
  // family as the workspace does), read back with poppler.
  {
    zortest::ProcessOptions from_stdin;
    from_stdin.stdin_bytes = handout.bytes;
    const ProcessResult cover = run_process({"/usr/bin/pdftotext", "-f", "1", "-l", "1", "-", "-"}, from_stdin);
    ASSERT_EQ(cover.exit_status, 0) << cover.err;
    EXPECT_NE(cover.out.find("EDUCATION FUNDING PLAN"), std::string::npos) << cover.out;
    EXPECT_NE(cover.out.find("Lindqvist household"), std::string::npos) << cover.out;
  }
  // The link's token opens nothing else, as a cookie, a header or a path.
  for (const httplib::Headers& h : {httplib::Headers{{"Cookie", "zorweb_session=" + token}},
                                    httplib::Headers{{"X-Zorweb-Token", token}},
                                    httplib::Headers{{"X-Zorweb-Request-Token", token}}}) {
    EXPECT_EQ(call(client, "GET", family + "/plan", nullptr, h).status, 401);
    EXPECT_EQ(call(client, "GET", "/api/families", nullptr, h).status, 401);
  }
  EXPECT_EQ(call(client, "GET", path + "/plan").status, 404);
  EXPECT_EQ(call(client, "GET", "/client/" + std::string(64, 'f')).status, 404);

  // Expired (the database's clock moved past it) and revoked links open nothing.
  PostgresServer::shared()->sql(database_, "UPDATE client_links SET expires_at = now() - interval '1 second'");
  EXPECT_EQ(call(client, "GET", path).status, 404);
  PostgresServer::shared()->sql(database_, "UPDATE client_links SET expires_at = now() + interval '1 day'");
  EXPECT_EQ(call(client, "GET", path).status, 200);
  const std::int64_t link = made.body["id"];
  EXPECT_EQ(call(*pia.client, "DELETE", family + "/links/" + std::to_string(link)).status, 204);
  EXPECT_EQ(call(client, "GET", path).status, 404);
  EXPECT_EQ(call(*pia.client, "GET", family + "/links").body["links"][0]["revoked"], true);
}

TEST_F(FirmTest, ADatabaseWithoutAccountsIsServedWithTheTokenAsBefore) {
  const std::string plain = PostgresServer::shared()->fresh_database();
  WebServerProcess web({"--workspace", plain});
  ASSERT_TRUE(web.started()) << web.error_output();
  EXPECT_EQ(call(*web.client(), "GET", "/api/families").status, 200);
  EXPECT_EQ(call(*web.client(), "POST", "/api/sign-in", Json{{"name", "ada"}, {"password", kPassword}}).status, 404);
  // And this one, with accounts, takes no token at all. The page asks
  // which it is before it has either.
  EXPECT_EQ(web_->output().find("#token="), std::string::npos) << web_->output();
  httplib::Client bare_plain("127.0.0.1", web.port()), bare_firm("127.0.0.1", web_->port());
  EXPECT_EQ(call(bare_plain, "GET", "/api/access").body, (Json{{"sign_in", false}}));
  EXPECT_EQ(call(bare_firm, "GET", "/api/access").body, (Json{{"sign_in", true}}));
}

// A page's change events hear of the families its account sees, and of no
// other, also when the change was made on another server.
TEST_F(FirmTest, AStreamHearsOnlyOfTheFamiliesItsAccountSeesOnEitherServer) {
  WebServerProcess other({"--workspace", database_, "--date", "2027-01-04"});
  ASSERT_TRUE(other.started()) << other.error_output();
  Signed pia = signed_in(*web_, "pia");
  Signed paul = signed_in(other, "paul");
  const Signed ada = signed_in(other, "ada");
  const std::int64_t hers = create_family(*pia.client, "Pia's");
  const std::int64_t his = create_family(*paul.client, "Paul's");
  const auto event = [](std::int64_t id, int revision) {
    return "data: {\"change\":\"saved\",\"family_id\":" + std::to_string(id) + ",\"revision\":" +
           std::to_string(revision) + "}";
  };
  const auto save = [](Signed& s, std::int64_t id, int base) {
    const Answer a = call(*s.client, "PUT", "/api/families/" + std::to_string(id) + "/plan",
                          Json{{"base_revision", base}, {"plan", plan_costing(base)}});
    EXPECT_EQ(a.status, 200) << a.shown();
  };
  EventStream to_paul(other, "/api/events", false, "GET", "Cookie: " + paul.cookie + "\r\n");
  EventStream to_ada(other, "/api/events", false, "GET", "Cookie: " + ada.cookie + "\r\n");
  ASSERT_TRUE(to_paul.wait_for("\"change\":\"open\"")) << to_paul.bytes();
  ASSERT_TRUE(to_ada.wait_for("\"change\":\"open\"")) << to_ada.bytes();

  save(pia, hers, 1);  // on the first server
  save(paul, his, 1);  // on the other
  // Both, in either order: his is told by the server it was made on, hers
  // comes through the database.
  ASSERT_TRUE(to_ada.wait_for("\"revision\":2}")) << to_ada.bytes();
  ASSERT_TRUE(to_ada.wait_for("\"revision\":2}")) << to_ada.bytes();
  EXPECT_NE(to_ada.bytes().find(event(hers, 2)), std::string::npos) << to_ada.bytes();
  EXPECT_NE(to_ada.bytes().find(event(his, 2)), std::string::npos) << to_ada.bytes();
  // Paul hears his own save, and by then would have heard hers.
  ASSERT_TRUE(to_paul.wait_for(event(his, 2))) << to_paul.bytes();
  EXPECT_EQ(to_paul.bytes().find("\"family_id\":" + std::to_string(hers) + ","), std::string::npos)
      << to_paul.bytes();

  // Shared with him, her family's next save is his to hear.
  ASSERT_EQ(call(*pia.client, "POST", "/api/families/" + std::to_string(hers) + "/shares", Json{{"account", "paul"}})
                .status,
            200);
  save(pia, hers, 2);
  EXPECT_TRUE(to_paul.wait_for(event(hers, 3))) << to_paul.bytes();
}

}  // namespace
}  // namespace zortest
