// The server's edge under hostile clients, on a real server on a loopback
// port: heads too large or too many, clients too slow or too many, bodies
// over the cap in every framing and coding, a plan nested without end, and
// text that is not what it says. The server answers each with its status
// and goes on serving the others.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "api_calls.h"
#include "in_process_server.h"

namespace zortest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A client connection that sends exactly the bytes given, from a loopback
// address of its choice.
class RawConnection {
 public:
  explicit RawConnection(int port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // False once the server has closed or reset the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The answer: read until the server closes, or the head and the body
  // its Content-Length gives have come, or `limit` has passed.
  std::string answer(std::chrono::milliseconds limit = 10s) {
    std::string bytes;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      const auto head_end = bytes.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const auto length = bytes.find("Content-Length: ");
        if (length != std::string::npos && length < head_end &&
            bytes.size() >= head_end + 4 + std::stoul(bytes.substr(length + 16))) {
          break;
        }
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[16384];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // A 100 Continue before the answer is not the answer.
    if (bytes.starts_with("HTTP/1.1 100")) bytes.erase(0, bytes.find("\r\n\r\n") + 4);
    return bytes;
  }

  // True when the server closed the connection within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 50))) <= 0) continue;
      char buffer[4096];
      if (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return true;
    } while (Clock::now() < deadline);
    return false;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int status_of(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ")) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string gzipped(const std::string& bytes) {
  httplib::detail::gzip_compressor compressor;
  std::string out;
  compressor.compress(bytes.data(), bytes.size(), true, [&](const char* data, std::size_t length) {
    out.append(data, length);
    return true;
  });
  return out;
}

std::string chunked(const std::string& bytes, std::size_t chunk) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size + bytes.substr(at, n) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// The bound of the server's resident memory in these tests: far below what
// the faults took (a gigabyte and more), with room for the sanitizers' own
// memory in their build.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMostResidentKib = 400u * 1024;
#else
constexpr std::size_t kMostResidentKib = 100u * 1024;
#endif

// The bound of a stop, from the signal to the process's end: the server's
// own 2 s, and in the sanitizers' build room for their leak check at exit,
// which takes a second and more on a busy machine.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kStopBound = std::chrono::seconds(4);
#else
constexpr auto kStopBound = std::chrono::seconds(2);
#endif

// The server's resident memory, from /proc.
std::size_t resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

Json small_plan() {
  return Json{{"children",
               {{{"name", "Ada"},
                 {"school_start_year", "2031"},
                 {"annual_deposits", {1000, 2000, 3000}},
                 {"cost_groups", {{{"present_cost", 9000}, {"years", 4}}}}}}}};
}

class EdgeTest : public ServerOnDate<kServerToday> {
 protected:
  // A request as the page sends it (the token, the page's Origin), the
  // given headers and body bytes added as they are.
  std::string request(const std::string& method, const std::string& path, const std::string& headers,
                      const std::string& body = "") const {
    return method + " " + path + " HTTP/1.1\r\nHost: " + server->host() + "\r\nOrigin: " + server->origin() +
           "\r\nX-Zorweb-Token: " + server->token() + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
  }

  // The server still answers the page.
  void expect_serving() const {
    const Answer a = call(*client, "GET", "/api/families");
    EXPECT_EQ(a.status, 200) << a.shown();
  }
};

TEST_F(EdgeTest, APlanNestedWithoutEndIsRefusedAndTheServerGoesOn) {
  const std::string deep_json = "{\"children\": " + std::string(30000, '[') + std::string(30000, ']') + "}";
  const std::string deep_toml = "[settings]\nx = " + std::string(30000, '[') + std::string(30000, ']') + "\n";
  const struct {
    std::string path;
    std::string body;
    std::string type;
  } cases[] = {
      {"/api/check", deep_json, "application/json"},
      {"/api/check", deep_toml, "application/toml"},
      {"/api/summary", deep_json, "application/json"},
      {"/api/families", "{\"name\": \"Deep\", \"plan\": " + deep_json + "}", "application/json"},
      {"/api/families", std::string(30000, '[') + std::string(30000, ']'), "application/json"},
  };
  for (const auto& c : cases) {
    const Answer a = answer_of(client->Post(c.path, c.body, c.type));
    EXPECT_EQ(a.status, 400) << c.path << " " << a.shown().substr(0, 300);
    EXPECT_EQ(a.body.value("limit", ""), "depth") << c.path << " " << a.shown().substr(0, 300);
    EXPECT_NE(error_of(a).find("more than 16 deep"), std::string::npos) << error_of(a);
    expect_serving();
  }
}

// A plan beyond what a plan may hold (the record files' seven children,
// four cost groups and 51 deposit years, 100 scenarios, 16 levels of
// nesting) is the request's fault on every endpoint that takes a plan: 400
// naming the limit, never a check of the plan (200) or a refusal of it (422).
TEST_F(EdgeTest, APlanBeyondItsLimitsIs400NamingTheLimitOnEveryPlanEndpoint) {
  const auto child_json = [](int deposits, int groups) {
    Json child{{"name", "Ada"}, {"school_start_year", "2031"}};
    child["annual_deposits"] = std::vector<int>(static_cast<std::size_t>(deposits), 1000);
    child["cost_groups"] = Json::array();
    for (int g = 0; g < groups; ++g) child["cost_groups"].push_back({{"present_cost", 9000}, {"years", 1}});
    return child;
  };
  const auto child_toml = [](int deposits, int groups) {
    std::string toml = "[[children]]\nname = \"Ada\"\nschool_start_year = \"2031\"\nannual_deposits = [1000";
    for (int d = 1; d < deposits; ++d) toml += ", 1000";
    toml += "]\n";
    for (int g = 0; g < groups; ++g) toml += "  [[children.cost_groups]]\n  present_cost = 9000\n  years = 1\n";
    return toml;
  };
  struct Case {
    std::string limit;
    std::string field;  // where the answer points, in the JSON form
    Json json;
    std::string toml;
  };
  std::vector<Case> cases;
  {
    Case c{"scenarios", "scenarios[101]", small_plan(), zor::write_plan_document(zor::sample_document(zor::CalendarDate{2026, 3, 5}))};
    for (int i = 1; i <= 101; ++i) {
      c.json["scenarios"].push_back({{"name", "S" + std::to_string(i)}});
      c.toml += "\n[[scenarios]]\nname = \"S" + std::to_string(i) + "\"\n";
    }
    cases.push_back(c);
  }
  {
    Case c{"children", "children[8]", Json::object(), ""};
    for (int i = 0; i < 8; ++i) {
      c.json["children"].push_back(child_json(3, 1));
      c.toml += child_toml(3, 1);
    }
    cases.push_back(c);
  }
  cases.push_back({"annual_deposits", "children[1].annual_deposits[52]", Json{{"children", {child_json(52, 1)}}},
                   child_toml(52, 1)});
  cases.push_back(
      {"cost_groups", "children[1].cost_groups[5]", Json{{"children", {child_json(3, 5)}}}, child_toml(3, 5)});
  {
    // The top object, settings, then 15 lists: 17 levels.
    Json deep = Json::array();
    for (int level = 1; level < 15; ++level) deep = Json::array({deep});
    cases.push_back({"depth", "", Json{{"settings", {{"x", deep}}}},
                     "[settings]\nx = " + std::string(20, '[') + std::string(20, ']') + "\n"});
  }

  const Answer sample = call(*client, "GET", "/api/families/1");
  ASSERT_EQ(sample.status, 200) << sample.shown();
  const std::int64_t revision = sample.body["revision"];
  for (const Case& c : cases) {
    const std::string json = c.json.dump();
    std::vector<std::pair<std::string, Answer>> answers;
    for (const char* path : {"/api/check", "/api/summary", "/api/compare", "/api/solve", "/api/risk"}) {
      answers.emplace_back(std::string(path) + " JSON", answer_of(client->Post(path, json, "application/json")));
      answers.emplace_back(std::string(path) + " TOML", answer_of(client->Post(path, c.toml, "application/toml")));
    }
    answers.emplace_back("create", call(*client, "POST", "/api/families", Json{{"name", "Big"}, {"plan", c.json}}));
    answers.emplace_back("save", call(*client, "PUT", "/api/families/1/plan",
                                      Json{{"base_revision", revision}, {"plan", c.json}}));
    const httplib::MultipartFormDataItems upload{{"plan", c.toml, "big.toml", "application/toml"}};
    answers.emplace_back("import", answer_of(client->Post("/api/import", upload)));
    for (const auto& [what, a] : answers) {
      EXPECT_EQ(a.status, 400) << c.limit << ", " << what << ": " << a.shown().substr(0, 300);
      ASSERT_TRUE(a.body.is_object()) << c.limit << ", " << what;
      EXPECT_EQ(a.body.value("limit", ""), c.limit) << c.limit << ", " << what << ": " << a.shown().substr(0, 300);
    }
    // The JSON forms point at the first entry past the limit.
    if (!c.field.empty()) {
      EXPECT_EQ(answers[0].second.body["error"]["field"], c.field) << c.limit;
      EXPECT_EQ(answers[answers.size() - 3].second.body["error"]["field"], "plan." + c.field) << c.limit;
    }
  }
  // Nothing was stored: the sample family is as it was, alone.
  EXPECT_EQ(call(*client, "GET", "/api/families/1").body["revision"], revision);
  EXPECT_EQ(call(*client, "GET", "/api/families").body["families"].size(), 1u);

  // At the limits a plan is read (and checked) as any other.
  Json most = Json::object();
  for (int i = 0; i < 7; ++i) most["children"].push_back(child_json(51, 4));
  for (int i = 1; i <= 100; ++i) most["scenarios"].push_back({{"name", "S" + std::to_string(i)}});
  const Answer checked = answer_of(client->Post("/api/check", most.dump(), "application/json"));
  EXPECT_EQ(checked.status, 200) << checked.shown().substr(0, 300);
  EXPECT_FALSE(checked.body.contains("limit")) << checked.shown().substr(0, 300);
}

// Without the token and with it alike: the head is bounded in bytes and in
// lines, and what the server holds of it stays bounded too.
TEST_F(EdgeTest, HeadsTooLargeOrWithTooManyLinesAre431AndMemoryStaysBounded) {
  const struct {
    std::string what;
    std::string head;
  } cases[] = {
      {"many lines", "GET /api/families HTTP/1.1\r\nHost: " + server->host() + "\r\n" + [] {
         std::string lines;
         for (int i = 0; i < 150; ++i) lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
         return lines;
       }() + "\r\n"},
      {"one huge header", "GET /api/families HTTP/1.1\r\nHost: " + server->host() + "\r\nX-Big: " +
                              std::string(20000, 'a') + "\r\n\r\n"},
      {"with the token", request("GET", "/api/families", "X-Big: " + std::string(20000, 'a') + "\r\n")},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.connected());
    connection.send(c.head);
    const std::string answer = connection.answer();
    EXPECT_EQ(status_of(answer), 431) << c.what << ": " << answer.substr(0, 200);
  }
  EXPECT_EQ(status_of([&] {
              RawConnection connection(server->port());
              connection.send("GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n");
              return connection.answer();
            }()),
            414);

  // Two clients at once sending 1 KB headers without end (the trial's was
  // 250,000 of them each): each is cut off at the head's limit.
  const std::size_t before = resident_kib(server->pid());
  auto endless = [&] {
    RawConnection connection(server->port());
    std::string headers = "GET /api/families HTTP/1.1\r\n";
    for (int i = 0; i < 1000; ++i) headers += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
    int sent = 0;
    while (sent < 250 && connection.send(headers)) ++sent;  // at most 250 MB, stopped by the server's close
    return sent;
  };
  std::thread other([&] { endless(); });
  const int sent = endless();
  other.join();
  EXPECT_LT(sent, 250);
  const std::size_t after = resident_kib(server->pid());
  EXPECT_GT(after, 0u);
  EXPECT_LT(after, kMostResidentKib) << "from " << before << " KiB";
  expect_serving();
}

// A body over the cap is refused whatever its framing or coding, before it
// is all read; one within the cap is taken in every framing and coding.
TEST_F(EdgeTest, TheBodyCapHoldsForEveryFramingAndCoding) {
  const std::size_t cap = zor::web::kMaxBodyBytes;
  const std::string big(2 * cap, ' ');
  const std::string bomb = gzipped(std::string(64 * cap, ' '));  // 64 MiB of blanks in some 64 KiB
  const std::string dense = gzipped(std::string(cap / 2, ' '));  // within the cap, but 1,000 to 1
  const struct {
    std::string what;
    std::string headers;
    std::string body;
    int status;
    std::string reason;
  } cases[] = {
      {"stated length", "Content-Type: application/json\r\nContent-Length: " + std::to_string(big.size()) + "\r\n", big,
       413, "larger than 1048576 bytes"},
      {"chunked", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", chunked(big, 65536), 413,
       "larger than 1048576 bytes"},
      {"no length", "Content-Type: application/json\r\n", big, 411, "Content-Length"},
      {"gzip bomb", "Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                        std::to_string(bomb.size()) + "\r\n",
       bomb, 413, "inflates to more than 1048576 bytes"},
      {"gzip bomb in chunks", "Content-Type: application/json\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       chunked(bomb, 4096), 413, "inflates to more than 1048576 bytes"},
      {"compressed too densely", "Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                     std::to_string(dense.size()) + "\r\n",
       dense, 413, "inflates more than 200 times"},
      {"another coding", "Content-Type: application/json\r\nContent-Encoding: br\r\nContent-Length: 2\r\n", "{}", 415,
       "gzip, deflate or none"},
      {"length and chunks", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", 400, "not both"},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->port());
    connection.send(request("POST", "/api/families", c.headers, c.body));
    const std::string answer = connection.answer();
    EXPECT_EQ(status_of(answer), c.status) << c.what << ": " << answer.substr(0, 300);
    EXPECT_NE(body_of(answer).find(c.reason), std::string::npos) << c.what << ": " << body_of(answer);
  }
  EXPECT_LT(resident_kib(server->pid()), kMostResidentKib);

  const std::string family = Json{{"name", "Framed"}, {"plan", small_plan()}}.dump();
  const struct {
    std::string what;
    std::string headers;
    std::string body;
  } taken[] = {
      {"chunked", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", chunked(family, 7)},
      {"gzip", "Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
                   std::to_string(gzipped(family).size()) + "\r\n",
       gzipped(family)},
      {"gzip in chunks", "Content-Type: application/json\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       chunked(gzipped(family), 10)},
      {"100-continue", "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                           std::to_string(family.size()) + "\r\n",
       family},
  };
  for (const auto& c : taken) {
    RawConnection connection(server->port());
    connection.send(request("POST", "/api/families", c.headers, c.body));
    const std::string answer = connection.answer();
    EXPECT_EQ(status_of(answer), 201) << c.what << ": " << answer.substr(0, 300);
    EXPECT_EQ(Json::parse(body_of(answer), nullptr, false).value("name", ""), "Framed") << c.what;
  }
}

// More slow and idle connections than the server has workers, and more
// idle ones than it keeps open at all (from other loopback addresses, each
// within its own cap): a real request is still answered at once, and a stop
// takes no longer than its bound.
TEST_F(EdgeTest, SlowAndIdleClientsStarveNobodyAndDoNotHoldUpTheStop) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server->port(), "127.0.0.2"));
    slow.back()->send("GET /api/families HTTP/1.1\r\nX-Slow: 1\r\n");  // and never the rest
  }
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int address = 10; address < 20; ++address) {
    const std::string source = "127.0.0." + std::to_string(address);
    for (int i = 0; i < 110; ++i) idle.push_back(std::make_unique<RawConnection>(server->port(), source.c_str()));
  }
  std::this_thread::sleep_for(200ms);
  for (int round = 0; round < 3; ++round) {
    for (auto& connection : slow) connection->send("X-Slow: 1\r\n");
    const auto start = Clock::now();
    const Answer a = call(*client, "GET", "/api/families");
    EXPECT_EQ(a.status, 200) << a.shown();
    EXPECT_LT(Clock::now() - start, 1s) << "round " << round;
  }
  const auto start = Clock::now();
  EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
  EXPECT_LT(Clock::now() - start, kStopBound);
}

// A stop while a plan's long work is under way: the request is answered
// (by its end, or 503 at the stop's bound) and the server ends within 2 s.
TEST_F(EdgeTest, AStopDuringALongPlanningWorkEndsWithinItsBound) {
  std::string toml;
  for (int c = 0; c < 7; ++c) {
    toml += "[[children]]\nname = \"Child " + std::to_string(c) + "\"\nschool_start_year = \"" +
            std::to_string(2030 + c) + "\"\nannual_deposits = [3000, 3000]\n  [[children.cost_groups]]\n"
            "  present_cost = 20000\n  years = 4\n";
  }
  // As many scenarios as a plan may hold: a comparison of some tenths of a second.
  for (int i = 0; i < 100; ++i) {
    toml += "\n[[scenarios]]\nname = \"S" + std::to_string(i) + "\"\ninflation_rate = " + std::to_string(3 + i % 7) +
            "\n";
  }
  RawConnection connection(server->port());
  connection.send(request("POST", "/api/compare",
                          "Content-Type: application/toml\r\nContent-Length: " + std::to_string(toml.size()) + "\r\n",
                          toml));
  std::this_thread::sleep_for(50ms);
  const auto start = Clock::now();
  EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
  EXPECT_LT(Clock::now() - start, kStopBound);
  const int status = status_of(connection.answer(1s));
  EXPECT_TRUE(status == 200 || status == 503) << status;
}

// From one address at most so many connections: a new one closes the
// oldest idle one, so that the address's next client still gets in.
TEST_F(EdgeTest, ConnectionsFromOneAddressAreCapped) {
  std::vector<std::unique_ptr<RawConnection>> many;
  for (int i = 0; i < 140; ++i) many.push_back(std::make_unique<RawConnection>(server->port(), "127.0.0.9"));
  std::this_thread::sleep_for(200ms);
  int closed = 0;
  for (auto& connection : many) closed += connection->closed_within(0ms) ? 1 : 0;
  EXPECT_EQ(closed, 140 - 128);
  for (std::size_t i = 0; i < 140 - 128; ++i) EXPECT_TRUE(many[i]->closed_within(0ms)) << i << " is not the oldest";
  expect_serving();
}

TEST_F(EdgeTest, InvalidUtf8InTheQueryOrTheBodyIs400) {
  const struct {
    std::string method;
    std::string path;
    std::string body;
    std::string field;
  } cases[] = {
      {"GET", "/api/families?name=%FF", "", "name"},
      {"POST", "/api/solve?child=%C3", small_plan().dump(), "child"},
      {"POST", "/api/risk?scenario=%FF", small_plan().dump(), "scenario"},
      {"POST", "/api/families", "{\"name\":\"\xff\xfe\"}", ""},
      {"POST", "/api/check", "[settings]\ncopies = 1 # \xe9\n", ""},
  };
  for (const auto& c : cases) {
    const Answer a = c.method == "GET" ? answer_of(client->Get(c.path))
                                       : answer_of(client->Post(c.path, c.body, "application/json"));
    EXPECT_EQ(a.status, 400) << c.path << " " << a.shown();
    ASSERT_TRUE(a.body.is_object()) << a.shown();
    EXPECT_EQ(a.body["error"]["field"], c.field) << c.path;
    EXPECT_NE(error_of(a).find("not UTF-8"), std::string::npos) << error_of(a);
  }
  expect_serving();
}

// A name and notes are text the record files' code page can store: the
// Latin-1 byte of "Café", a control character, a character the code page
// lacks are each refused naming the field, by every way in. "Café" in
// UTF-8 is taken, and the list shows every family.
TEST_F(EdgeTest, NamesAndNotesAreCheckedWhereTheyEnter) {
  const auto multipart = [&](const std::vector<httplib::MultipartFormData>& parts) {
    return answer_of(client->Post("/api/import", httplib::MultipartFormDataItems(parts.begin(), parts.end())));
  };
  const std::string toml = zor::write_plan_document(zor::sample_document(zor::CalendarDate{2026, 3, 5}));
  const struct {
    std::string what;
    Answer answer;
    std::string field;
    std::string reason;
  } cases[] = {
      {"name, JSON", answer_of(client->Post("/api/families", "{\"name\": \"Caf\xe9\"}", "application/json")), "",
       "not UTF-8"},
      {"name, control", call(*client, "POST", "/api/families", Json{{"name", "Ann\x01"}}), "name",
       "the name holds the control character U+0001"},
      {"name, not in the code page", call(*client, "POST", "/api/families", Json{{"name", "Cost \u20ac"}}), "name",
       "the name holds \"\u20ac\" (U+20AC), which the record files' code page 437 does not have"},
      {"notes, not in the code page", call(*client, "POST", "/api/families", Json{{"name", "A"}, {"notes", "\u20ac"}}),
       "notes", "the notes hold \"\u20ac\" (U+20AC)"},
      {"notes, control", call(*client, "POST", "/api/families", Json{{"name", "A"}, {"notes", "a\x1b[2J"}}), "notes",
       "the notes hold the control character U+001B"},
      {"multipart name", multipart({{"name", "Caf\xe9", "", ""}, {"plan", toml, "plan.toml", "application/toml"}}),
       "name", "the name is not UTF-8 (byte 0xE9 at byte 4)"},
      {"multipart notes", multipart({{"notes", "\xff", "", ""}, {"plan", toml, "plan.toml", "application/toml"}}),
       "notes", "the notes are not UTF-8 (byte 0xFF at byte 1)"},
      {"file name", multipart({{"plan", toml, "Caf\xe9.toml", "application/toml"}}), "name",
       "the name is not UTF-8 (byte 0xE9 at byte 4)"},
      {"rename", call(*client, "PATCH", "/api/families/1", Json{{"name", std::string("Nul\0name", 8)}}), "name",
       "the name holds the control character U+0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, 400) << c.what << ": " << c.answer.shown();
    if (!c.field.empty()) {
      EXPECT_EQ(c.answer.body["error"]["field"], c.field) << c.what;
    }
    EXPECT_NE(error_of(c.answer).find(c.reason), std::string::npos) << c.what << ": " << error_of(c.answer);
  }
  // Tabs and line ends (as a page's text area sends them) stand in notes.
  const Answer taken =
      call(*client, "POST", "/api/families", Json{{"name", "Caf\u00e9"}, {"notes", "\u00bd paid\r\n\tby June"}});
  EXPECT_EQ(taken.status, 201) << taken.shown();
  const Answer list = call(*client, "GET", "/api/families");
  ASSERT_EQ(list.status, 200) << list.shown();
  std::vector<std::string> names;
  for (const auto& f : list.body["families"]) names.push_back(f["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\u00e9", "Sample family"}));
}

// The plan endpoints read the body as the plan whatever its content type
// (curl --data-binary sends a form's), and take parameters from the query
// alone. A byte order mark is passed over; a key given twice is refused.
TEST_F(EdgeTest, ThePlanBodyIsThePlanWhateverItsContentType) {
  // Over 8 KB, as a plan with notes is: the library's form limit.
  const std::string toml = zor::write_plan_document(zor::sample_document(zor::CalendarDate{2026, 3, 5})) + "\n# " + std::string(9000, 'n') + "\n";
  const Answer reference = answer_of(client->Post("/api/check", toml, "application/toml"));
  ASSERT_EQ(reference.status, 200) << reference.shown();
  ASSERT_EQ(reference.body["errors"], Json::array()) << reference.shown();
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "application/toml; charset=utf-8"}) {
    const Answer a = answer_of(client->Post("/api/check", toml, type));
    EXPECT_EQ(a.status, 200) << type << ": " << a.shown();
    EXPECT_EQ(a.body, reference.body) << type;
    const Answer summary = answer_of(client->Post("/api/summary", toml, type));
    EXPECT_EQ(summary.status, 200) << type << ": " << summary.shown().substr(0, 300);
  }
  // A body that looks like a form's field is the plan's text, not ?date=.
  const Answer dated = answer_of(client->Post("/api/check", "date = 2040-01-01\n", "application/x-www-form-urlencoded"));
  EXPECT_EQ(dated.status, 200) << dated.shown();
  EXPECT_EQ(dated.body["date"], "2027-01-04");
  ASSERT_EQ(dated.body["errors"].size(), 1u) << dated.shown();
  EXPECT_EQ(dated.body["errors"][0]["kind"], "unreadable");

  // A byte order mark before JSON: read as the JSON it is.
  const std::string json = small_plan().dump();
  const Answer plain = answer_of(client->Post("/api/check", json, "application/json"));
  const Answer marked = answer_of(client->Post("/api/check", "\xEF\xBB\xBF" + json, "application/json"));
  EXPECT_EQ(marked.status, 200) << marked.shown();
  EXPECT_EQ(marked.body, plain.body);
  const Answer family = answer_of(client->Post(
      "/api/families", "\xEF\xBB\xBF" + Json{{"name", "Marked"}, {"plan", small_plan()}}.dump(), "application/json"));
  EXPECT_EQ(family.status, 201) << family.shown();

  // A key twice.
  const struct {
    std::string path;
    std::string body;
  } twice[] = {
      {"/api/families", R"({"name": "One", "name": "Two"})"},
      {"/api/check", R"({"children": [{"name": "Ada", "name": "Bo"}]})"},
      {"/api/summary", R"({"settings": {}, "settings": {}})"},
  };
  for (const auto& c : twice) {
    const Answer a = answer_of(client->Post(c.path, c.body, "application/json"));
    EXPECT_EQ(a.status, 400) << c.path << ": " << a.shown();
    EXPECT_NE(error_of(a).find("is given twice in one object"), std::string::npos) << error_of(a);
  }
}

// Stored rows that cannot be shown (written before their check, or damaged
// on the disk): that row's request is 500, said in the log; the server and
// the list of families go on.
TEST_F(EdgeTest, ADamagedRowIsThat500AloneAndTheListShowsEveryFamily) {
  const Answer created = call(*client, "POST", "/api/families", Json{{"name", "Damaged"}, {"plan", small_plan()}});
  ASSERT_EQ(created.status, 201) << created.shown();
  const std::int64_t id = created.body["id"];
  const std::string file = dir.file("ws.sqlite");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const auto change = [&](const char* sql, const std::string& text) {
      sqlite3_stmt* statement = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
      sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(statement, 2, id);
      EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_finalize(statement);
    };
    change("UPDATE revisions SET document = ?1 WHERE family_id = ?2", "{\"children\": [\xff\xfe");
    change("UPDATE families SET name = ?1 WHERE id = ?2", "Caf\xe9");
    sqlite3_close(db);
  }
  const std::string family = "/api/families/" + std::to_string(id);
  for (const std::string& path : {family + "/revisions/1", family + "/plan", family + "/summary"}) {
    const Answer a = call(*client, "GET", path);
    EXPECT_EQ(a.status, 500) << path << ": " << a.shown();
    EXPECT_TRUE(a.body.is_object()) << path << ": " << a.shown();
  }
  const Answer list = call(*client, "GET", "/api/families");
  ASSERT_EQ(list.status, 200) << list.shown();
  ASSERT_EQ(list.body["families"].size(), 2u) << list.shown();
  EXPECT_EQ(list.body["families"][0]["name"], "Caf\ufffd");
  EXPECT_EQ(list.body["families"][1]["name"], "Sample family");
  EXPECT_EQ(call(*client, "GET", "/api/families/1/plan").status, 200);
  EXPECT_NE(server->error_output().find("revision 1 of family " + std::to_string(id) + " is damaged"),
            std::string::npos)
      << server->error_output();
}

// The deadlines of the head and the body, on a server whose deadlines are
// short enough to wait for.
TEST(EdgeDeadlines, ARequestThatComesTooSlowlyIs408AndAnIdleConnectionIsClosed) {
  InProcessServer server([](zor::web::ServerOptions& options) {
    options.edge.idle = 300ms;
    options.edge.head_time = 400ms;
    options.edge.body_time = 400ms;
  });
  const int port = server.port();

  RawConnection idle(port);
  RawConnection head(port);
  head.send("GET /api/families HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  RawConnection body(port);
  body.send("POST /api/families HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"name\":");
  const auto start = Clock::now();
  const std::string head_answer = head.answer(3s);
  EXPECT_EQ(status_of(head_answer), 408) << head_answer;
  EXPECT_NE(body_of(head_answer).find("head did not come within 400 ms"), std::string::npos) << head_answer;
  const std::string body_answer = body.answer(3s);
  EXPECT_EQ(status_of(body_answer), 408) << body_answer;
  EXPECT_NE(body_of(body_answer).find("body did not come within 400 ms"), std::string::npos) << body_answer;
  EXPECT_TRUE(idle.closed_within(3s));
  EXPECT_LT(Clock::now() - start, 3s);
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

// A plan of many scenarios, each a different inflation.
std::string many_scenarios(int count) {
  std::string toml =
      "[[children]]\nname = \"Ines\"\nschool_start_year = \"2031\"\nannual_deposits = [5000, 5000, 5000]\n"
      "  [[children.cost_groups]]\n  present_cost = 24000\n  years = 4\n"
      // A second child with a shortfall in every scenario: each one solved.
      "[[children]]\nname = \"Oren\"\nschool_start_year = \"2036\"\n"
      "  [[children.cost_groups]]\n  present_cost = 90000\n  years = 4\n";
  for (int i = 0; i < count; ++i) {
    toml += "\n[[scenarios]]\nname = \"Inflation " + std::to_string(i) + "\"\ninflation_rate = " +
            std::to_string(3 + (i % 50) / 10.0) + "\n";
  }
  return toml;
}

// The planning work of a request on a deadline: past it 503 with
// Retry-After, and while that work still runs its slot stays taken.
TEST(PlanningDeadline, APlanThatTakesLongerThanTheDeadlineIs503AndHoldsItsSlot) {
  InProcessServer server([](zor::web::ServerOptions& options) {
    options.today = [] { return zor::CalendarDate{2027, 1, 4}; };
    options.planning.slots = 1;
    options.planning.deadline = 1ms;
  });
  const int port = server.port();

  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(20);
  c.set_default_headers(
      {{"X-Zorweb-Token", kInProcessToken}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}});
  const std::string plan = many_scenarios(100);
  const Answer late = answer_of(c.Post("/api/compare", plan, "application/toml"));
  EXPECT_EQ(late.status, 503) << late.shown().substr(0, 300);
  EXPECT_EQ(late.header("Retry-After"), "1");
  EXPECT_NE(error_of(late).find("takes longer than 1 ms"), std::string::npos) << error_of(late);
  const Answer next = answer_of(c.Post("/api/summary", plan, "application/toml"));
  EXPECT_EQ(next.status, 503) << next.shown().substr(0, 300);
  EXPECT_NE(error_of(next).find("working out other plans"), std::string::npos) << error_of(next);

  // The late work ends on its own, and its slot is free again.
  const auto start = Clock::now();
  while (zor::web::planning_works_running().load() > 0 && Clock::now() - start < 120s) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(zor::web::planning_works_running().load(), 0);
  const Answer after = answer_of(c.Post("/api/check", "[settings]\n", "application/toml"));
  EXPECT_EQ(error_of(after).find("working out other plans"), std::string::npos) << after.shown();
}

}  // namespace
}  // namespace zortest
