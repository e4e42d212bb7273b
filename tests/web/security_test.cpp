// Who may use the server: the token, the Host a DNS-rebinding page sends,
// another site's Origin, the body cap, and the headers of every answer.

#include <gtest/gtest.h>

#include "api_calls.h"
#include "in_process_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace zortest {
namespace {

// Sends requests that do and do not come from the server's own page, and checks the status, error
// text and headers they get. In the fixture, `bare` sends just the headers a case lists, while
// `client` looks at the workspace afterwards, to see that a refused change left no trace. The
// checks have an order that the cases rely on: a wrong Host is answered with 421 even without a
// token, and a change without the token with 401 even from the right Origin. The later tests run
// servers with other files, options and environments, and read what they print, their exit status
// and the files they leave.
class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<WebServerProcess>(std::vector<std::string>{"--workspace", dir.file("ws.sqlite")});
    ASSERT_TRUE(server->started()) << server->error_output();
    client = server->client();
    // A client with no default headers: each case says what it sends.
    bare = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    // Seconds: a server that does not answer ends in a failed request, not in a test that hangs.
    bare->set_connection_timeout(5);
    bare->set_read_timeout(20);
  }

  // Headers come before the body, the other way round than in call(), so that a case which only
  // reads can leave the body out.
  Answer send(const std::string& method, const std::string& path, const httplib::Headers& headers,
              const Json& body = nullptr) {
    return call(*bare, method, path, body, headers);
  }

  httplib::Headers page_headers() const { return {{"X-Zorweb-Token", server->token()}, {"Origin", server->origin()}}; }

  TempDir dir;
  std::unique_ptr<WebServerProcess> server;
  std::unique_ptr<httplib::Client> client;
  std::unique_ptr<httplib::Client> bare;
};

TEST_F(SecurityTest, TheApiAnswersOnlyWithTheServersToken) {
  // The fixture passes no --token-file, so this is a token the server made up itself.
  EXPECT_EQ(server->token().size(), 32u);
  // The token must match as a whole and in its own header: one character more, the first one
  // missing, or the right token sent as a Bearer authorization are all refused.
  const struct {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{}, 401},
      {{{"X-Zorweb-Token", ""}}, 401},
      {{{"X-Zorweb-Token", std::string(32, '0')}}, 401},
      {{{"X-Zorweb-Token", server->token() + "0"}}, 401},
      {{{"X-Zorweb-Token", server->token().substr(1)}}, 401},
      {{{"Authorization", "Bearer " + server->token()}}, 401},
      {{{"X-Zorweb-Token", server->token()}}, 200},
  };
  // A missing token and a wrong one get the same words, so the answer does not tell which it was.
  for (const auto& c : cases) {
    const Answer a = send("GET", "/api/families", c.headers);
    EXPECT_EQ(a.status, c.status) << a.shown();
    if (c.status == 401) {
      EXPECT_EQ(error_of(a), "X-Zorweb-Token: the request does not carry this server's token");
    }
  }
  // A change without the token changes nothing.
  EXPECT_EQ(send("POST", "/api/families", {{"Origin", server->origin()}}, Json{{"name", "X"}}).status, 401);
  // The one family is the sample a new workspace starts with.
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 1u);
}

TEST_F(SecurityTest, AHostOtherThanTheListeningAddressIsMisdirected) {
  const std::string port = std::to_string(server->port());
  // All these requests reach the same socket; only the Host header differs. The port is part of
  // the match, so the right address without a port, or with port 1, is refused, while localhost
  // with the right port passes as a name for the listening address.
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"rebound.example:" + port, 421},  // a DNS-rebinding page's own name
      {"127.0.0.1", 421},
      {"127.0.0.1:1", 421},
      {"127.0.0.2:" + port, 421},
      {"[::1]:" + port, 421},
      {"localhost.rebound.example:" + port, 421},
      {"localhost:" + port, 200},
      {"127.0.0.1:" + port, 200},
  };
  for (const auto& c : cases) {
    // The host check comes first: a rebinding page learns nothing else.
    const Answer without_token = send("GET", "/api/families", {{"Host", c.host}});
    // The right token does not make up for a wrong Host.
    const Answer with_token = send("GET", "/api/families", {{"Host", c.host}, {"X-Zorweb-Token", server->token()}});
    EXPECT_EQ(with_token.status, c.status) << c.host << " " << with_token.shown();
    if (c.status == 421) {
      EXPECT_EQ(without_token.status, 421) << c.host;
      EXPECT_EQ(with_token.body["error"]["field"], "Host");
    }
  }
}

TEST_F(SecurityTest, AChangeIsAcceptedOnlyFromThePagesOwnOrigin) {
  // Sent with every case, so that the Origin alone decides between 403 and 201.
  const httplib::Headers token = {{"X-Zorweb-Token", server->token()}};
  const std::string port = std::to_string(server->port());
  // Scheme, host and port must all agree, and to the end: "https" with the right address fails,
  // and so does an origin that merely begins with the right one. "null" is the text a browser
  // sends for a page whose origin it does not disclose, which is different from no header at all.
  const struct {
    std::optional<std::string> origin;
    int status;
  } cases[] = {
      {std::nullopt, 403},
      {"null", 403},
      {"http://evil.example", 403},
      {"https://127.0.0.1:" + port, 403},
      {"http://127.0.0.1:" + port + ".evil.example", 403},
      {"http://localhost:" + port, 403},  // the page was loaded as 127.0.0.1
      {"http://127.0.0.1:" + port, 201},
  };
  for (const auto& c : cases) {
    httplib::Headers headers = token;
    // Without a value the header is left out, not sent empty.
    if (c.origin) headers.emplace("Origin", *c.origin);
    const Answer a = send("POST", "/api/families", headers, Json{{"name", "From " + c.origin.value_or("nowhere")}});
    EXPECT_EQ(a.status, c.status) << c.origin.value_or("(none)") << " " << a.shown();
    if (c.status == 403) {
      EXPECT_EQ(error_of(a), "Origin: a change is accepted only from the workbench page of this server");
    }
  }
  // Every changing method is held to it; reading is not.
  EXPECT_EQ(send("PATCH", "/api/families/1", token, Json{{"name", "x"}}).status, 403);
  EXPECT_EQ(send("PUT", "/api/families/1/plan", token, Json{{"base_revision", 1}, {"plan", Json::object()}}).status,
            403);
  EXPECT_EQ(send("DELETE", "/api/families/1", token).status, 403);
  // Reading needs no Origin, and the family is still there after the refused DELETE above.
  EXPECT_EQ(send("GET", "/api/families/1", token).status, 200);
  // Only the one family from the page's own origin was made.
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 2u);
}

TEST_F(SecurityTest, ABodyOverOneMebibyteIsRefusedWith413) {
  // The JSON around the name takes 12 bytes, so this body has 1048576 + 12 = 1048588 bytes, over
  // the cap. The one below, with 20 letters fewer, has 1048568 and stays 8 under it.
  const std::string big = "{\"name\": \"" + std::string(zor::web::kMaxBodyBytes, 'x') + "\"}";
  const Answer a = answer_of(client->Post("/api/families", big, "application/json"));
  EXPECT_EQ(a.status, 413) << a.status;
  // The error concerns no field, so nothing stands before the colon.
  EXPECT_EQ(error_of(a), ": the request body is larger than 1048576 bytes");
  // Just under the cap is read (and refused for what it says).
  const std::string under = "{\"name\": \"" + std::string(zor::web::kMaxBodyBytes - 20, 'x') + "\"}";
  const Answer b = answer_of(client->Post("/api/families", under, "application/json"));
  // An error about the name's length shows that the body was read and parsed.
  EXPECT_EQ(error_of(b), "name: at most 100 characters");
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 1u);
}

TEST_F(SecurityTest, EveryAnswerCarriesThePolicyHeadersAndNoCorsGrant) {
  const std::string port = std::to_string(server->port());
  // These requests end at different steps: a listing, a printer stream, an unknown address, a
  // missing token, a foreign Host, a change without Origin, and a body one byte over the cap. The
  // headers must be there whichever step answers.
  std::vector<Answer> answers = {
      call(*client, "GET", "/api/families"),
      call(*client, "GET", "/api/families/1/report/printer"),
      call(*client, "GET", "/api/nothing"),
      send("GET", "/api/families", {}),
      send("GET", "/api/families", {{"Host", "evil.example:" + port}}),
      send("POST", "/api/families", {{"X-Zorweb-Token", server->token()}}, Json{{"name", "x"}}),
      answer_of(client->Post("/api/families", std::string(zor::web::kMaxBodyBytes + 1, ' '), "application/json")),
  };
  // A preflight from another site gets no grant either.
  answers.push_back(answer_of(bare->Options(
      "/api/families", {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "PUT"}})));
  for (const Answer& a : answers) {
    // 0 is no HTTP status. Without an answer there would be no headers, and the loop over them
    // below would pass without having checked anything.
    ASSERT_NE(a.status, 0);
    // Only the beginning and the frame-ancestors rule are held fixed; other parts of the policy
    // may change without breaking this test.
    EXPECT_TRUE(a.header("Content-Security-Policy").starts_with("default-src 'self'")) << a.shown();
    EXPECT_NE(a.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(a.header("X-Content-Type-Options"), "nosniff") << a.shown();
    // The prefix is looked for, not single names, so a grant of methods or headers counts as much
    // as one of an origin.
    for (const auto& [name, value] : a.headers) {
      EXPECT_FALSE(name.starts_with("Access-Control-")) << name << ": " << value;
    }
  }
}

// The page's own files hold no family's data: they are served without the
// token (the page reads the token from its address), under the same Host
// check and headers.
TEST(BuiltInFiles, ThePagesFilesAreServedWithoutTheTokenAndTheApiIsNot) {
  // The callback puts a page of the test's own at "/", so its exact bytes and type can be compared
  // below.
  InProcessServer in_process([](zor::web::ServerOptions& options) {
    options.files["/"] = {"text/html; charset=utf-8", "<!doctype html><title>test page</title>"};
  });
  const int port = in_process.port();

  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5);
  c.set_read_timeout(10);
  const Answer page = answer_of(c.Get("/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.bytes, "<!doctype html><title>test page</title>");
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(answer_of(c.Get("/", {{"Host", "rebound.example:" + std::to_string(port)}})).status, 421);
  // An address that is not among the files gets 401 and not 404: without the token, nobody learns
  // which addresses exist.
  EXPECT_EQ(answer_of(c.Get("/other.js")).status, 401);
  EXPECT_EQ(answer_of(c.Get("/api/families")).status, 401);
  EXPECT_EQ(answer_of(c.Get("/api/families", {{"X-Zorweb-Token", kInProcessToken}})).status, 200);
  // The token stands after the "#", a part of the address that browsers keep to themselves and do
  // not send with the request.
  EXPECT_EQ(in_process.server().url_to_open(),
            "http://127.0.0.1:" + std::to_string(port) + "/#token=a-token-for-this-test-only");
}

TEST(ServerOptions, ATokenFromAFileAndAnotherLoopbackAddress) {
  TempDir dir;
  // The newline that ends the file is not part of the token: the header below carries it without
  // one and is accepted.
  put_file(dir.file("token"), "k3y-for-the-office-machine_01\n");
  // Port 0 lets the system choose a free port, which server.port() then tells.
  WebServerProcess server({"--workspace", dir.file("ws.sqlite"), "--listen", "127.0.0.2:0", "--token-file",
                           dir.file("token")});
  ASSERT_TRUE(server.started()) << server.error_output();
  EXPECT_NE(server.output().find("listening on 127.0.0.2:"), std::string::npos) << server.output();
  EXPECT_NE(server.output().find("#token=k3y-for-the-office-machine_01\n"), std::string::npos);
  httplib::Client c("127.0.0.2", server.port());
  c.set_connection_timeout(5);
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(answer_of(c.Get("/api/families", {{"X-Zorweb-Token", "k3y-for-the-office-machine_01"}})).status, 200);
  EXPECT_EQ(answer_of(c.Get("/api/families", {{"X-Zorweb-Token", "k3y-for-the-office-machine_01"},
                                              {"Host", "127.0.0.1:" + port}}))
                .status,
            421);
  EXPECT_EQ(answer_of(c.Get("/api/families")).status, 401);
  EXPECT_EQ(server.stop(), 0);
}

TEST(ServerOptions, TheDefaultWorkspaceIsThePerUserDataFolderAndStartsWithTheSampleFamily) {
  TempDir dir;
  // An absolute XDG_DATA_HOME holds the zorweb folder directly; otherwise it goes under
  // .local/share in HOME. The last case has a home of its own, so it cannot find the workspace
  // made by the case before.
  const struct {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string file;
  } cases[] = {
      {{{"XDG_DATA_HOME", dir.file("data")}, {"HOME", dir.file("home")}}, dir.file("data/zorweb/workspace.sqlite")},
      {{{"XDG_DATA_HOME", ""}, {"HOME", dir.file("home")}}, dir.file("home/.local/share/zorweb/workspace.sqlite")},
      // A relative XDG_DATA_HOME is not one (the base directories are absolute).
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", dir.file("home2")}}, dir.file("home2/.local/share/zorweb/workspace.sqlite")},
  };
  for (const auto& c : cases) {
    // No arguments at all: the environment alone decides where the workspace lies.
    WebServerProcess server({}, c.environment);
    ASSERT_TRUE(server.started()) << server.error_output();
    EXPECT_NE(server.output().find("zorweb: workspace " + c.file + "\n"), std::string::npos) << server.output();
    const Answer list = call(*server.client(), "GET", "/api/families");
    ASSERT_EQ(list.body["families"].size(), 1u);
    EXPECT_EQ(list.body["families"][0]["name"], "Sample family");
    EXPECT_EQ(server.stop(), 0);
    struct stat file_status {}, folder_status {};
    ASSERT_EQ(::stat(c.file.c_str(), &file_status), 0) << c.file;
    ASSERT_EQ(::stat(std::filesystem::path(c.file).parent_path().c_str(), &folder_status), 0);
    // The mask drops the bits for the file's type and keeps the permissions: 0100600 & 0777 is
    // 0600. Only the owner may read and write the workspace, and only the owner may enter its
    // folder.
    EXPECT_EQ(file_status.st_mode & 0777, 0600u);
    EXPECT_EQ(folder_status.st_mode & 0777, 0700u);
  }
  // Started again, it is the same workspace: the sample family is not added twice.
  WebServerProcess again({}, cases[0].environment);
  ASSERT_TRUE(again.started()) << again.error_output();
  EXPECT_EQ(call(*again.client(), "GET", "/api/families").body["families"].size(), 1u);
}

TEST(ServerOptions, BadOptionsAreRefusedBeforeAnythingIsServed) {
  TempDir dir;
  // A port another program listens on.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind() takes any free one and getsockname() must be asked which it was.
  // The socket keeps listening until the end of the test, because a port let go earlier could be
  // used by the server.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int taken_port = ntohs(address.sin_port);
  put_file(dir.file("short"), "abc\n");
  // Status 2 is for arguments that are wrong as written, 1 for those that fail only when the file
  // is read or the port is opened.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"--listen", "127.0.0.1"}, 2, "--listen takes ADDR:PORT"},
      {{"--listen", "127.0.0.1:70000"}, 2, "the port is a number from 0 to 65535"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"serve"}, 2, "unknown command serve"},
      {{"--date", "2026-02-30"}, 2, "--date needs an existing date YYYY-MM-DD, not \"2026-02-30\""},
      {{"--token-file", dir.file("short")}, 1, "a token has at least 16 characters"},
      {{"--token-file", dir.file("missing")}, 1, "cannot read the token"},
      {{"--listen", "127.0.0.1:" + std::to_string(taken_port)}, 1,
       "cannot listen on 127.0.0.1:" + std::to_string(taken_port)},
  };
  for (const auto& c : cases) {
    // Every case gets a workspace in the test's folder, so none falls back to the user's own data
    // folder.
    std::vector<std::string> arguments = {"--workspace", dir.file("ws.sqlite")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    WebServerProcess server(arguments);
    EXPECT_FALSE(server.started()) << c.message;
    EXPECT_EQ(server.exit_status(), c.status) << c.message << ": " << server.error_output();
    EXPECT_NE(server.error_output().find(c.message), std::string::npos) << server.error_output();
  }
  ::close(taken);
}

}  // namespace
}  // namespace zortest
