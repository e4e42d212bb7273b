// The families' change events on a real server on a loopback port: an open
// stream hears each save, restore, rename and delete of a family (a refused
// save is no change), streams hold no worker, and the server still stops
// within 2 s with streams open.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api_calls.h"
#include "event_stream.h"
#include "web_server_process.h"

namespace zortest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The complete chunks of a chunked answer's body, joined.
std::string body_of_chunks(const std::string& answer) {
  std::size_t at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return "";
  at += 4;
  std::string body;
  for (;;) {
    const std::size_t line_end = answer.find("\r\n", at);
    if (line_end == std::string::npos) break;
    const std::size_t size = std::stoul(answer.substr(at, line_end - at), nullptr, 16);
    if (size == 0 || line_end + 2 + size + 2 > answer.size()) break;
    body += answer.substr(line_end + 2, size);
    if (answer.compare(line_end + 2 + size, 2, "\r\n") != 0) return body + "<no chunk end>";
    at = line_end + 2 + size + 2;
  }
  return body;
}

Json a_plan(int deposit) {
  return Json{{"children",
               {{{"name", "Ada"},
                 {"school_start_year", "2031"},
                 {"annual_deposits", {deposit, 2000}},
                 {"cost_groups", {{{"present_cost", 9000}, {"years", 4}}}}}}}};
}

class FamilyEventsTest : public ServerOnDate<kServerToday> {
 protected:
  std::int64_t new_family(const std::string& name) {
    const Answer a = call(*client, "POST", "/api/families", Json{{"name", name}, {"plan", a_plan(1000)}});
    EXPECT_EQ(a.status, 201) << a.shown();
    return a.body.value("id", std::int64_t{0});
  }

  static std::string event(std::int64_t id, const std::string& change, int revision) {
    return "event: family\ndata: {\"change\":\"" + change + "\",\"family_id\":" + std::to_string(id) +
           ",\"revision\":" + std::to_string(revision) + "}\n\n";
  }
};

TEST_F(FamilyEventsTest, AStreamHearsEachChangeOfEveryFamily) {
  const std::int64_t id = new_family("Ada's family");
  const std::int64_t other = new_family("Ben's family");
  const std::string path = "/api/families/" + std::to_string(id);
  EventStream stream(*server, "/api/events");
  ASSERT_TRUE(stream.wait_for("HTTP/1.1 200")) << stream.bytes();
  ASSERT_TRUE(stream.wait_for("Content-Type: text/event-stream")) << stream.bytes();
  ASSERT_TRUE(stream.wait_for("Transfer-Encoding: chunked")) << stream.bytes();
  const std::string open = "event: family\ndata: {\"change\":\"open\"}\n\n";
  EXPECT_TRUE(stream.wait_for(open)) << stream.bytes();

  Answer a = call(*client, "PUT", path + "/plan", Json{{"base_revision", 1}, {"plan", a_plan(1500)}});
  ASSERT_EQ(a.status, 200) << a.shown();
  EXPECT_TRUE(stream.wait_for(event(id, "saved", 2))) << stream.bytes();
  // A refused save (a stale revision) changes nothing and is not told.
  a = call(*client, "PUT", path + "/plan", Json{{"base_revision", 1}, {"plan", a_plan(1700)}});
  ASSERT_EQ(a.status, 409) << a.shown();
  a = call(*client, "PUT", "/api/families/" + std::to_string(other) + "/plan",
           Json{{"base_revision", 1}, {"plan", a_plan(1800)}});
  ASSERT_EQ(a.status, 200) << a.shown();
  a = call(*client, "POST", path + "/revisions/1/restore", Json{{"base_revision", 2}});
  ASSERT_EQ(a.status, 200) << a.shown();
  a = call(*client, "PATCH", path, Json{{"name", "Ada and Ben's family"}});
  ASSERT_EQ(a.status, 200) << a.shown();
  a = call(*client, "DELETE", path);
  ASSERT_EQ(a.status, 204) << a.shown();
  EXPECT_TRUE(stream.wait_for(event(id, "deleted", 0))) << stream.bytes();
  // The answer's body, its chunks joined, is these events in this order and nothing else.
  EXPECT_EQ(body_of_chunks(stream.bytes()), open + event(id, "saved", 2) + event(other, "saved", 2) +
                                                event(id, "restored", 3) + event(id, "renamed", 3) +
                                                event(id, "deleted", 0));
}

TEST_F(FamilyEventsTest, AStreamNeedsTheTokenAndAHeadIsNoStream) {
  EventStream no_token(*server, "/api/events", false);
  EXPECT_TRUE(no_token.wait_for("HTTP/1.1 401")) << no_token.bytes();
  EXPECT_EQ(no_token.bytes().find("text/event-stream"), std::string::npos) << no_token.bytes();

  // A HEAD gets the head, and no events after it.
  EventStream head(*server, "/api/events", true, "HEAD");
  EXPECT_TRUE(head.wait_for("Content-Type: text/event-stream\r\n")) << head.bytes();
  EXPECT_TRUE(head.wait_for("\r\n\r\n")) << head.bytes();
  const Answer a = call(*client, "POST", "/api/families", Json{{"name", "Ada's family"}, {"plan", a_plan(1000)}});
  ASSERT_EQ(a.status, 201) << a.shown();
  const std::int64_t id = a.body.value("id", std::int64_t{0});
  ASSERT_EQ(call(*client, "PATCH", "/api/families/" + std::to_string(id), Json{{"name", "Ada's"}}).status, 200);
  EXPECT_FALSE(head.wait_for("event: family", 300ms)) << head.bytes();
}

// More open streams than the server has workers: every request is still
// answered at once, and a stop ends the server (and closes the streams)
// within 2 s.
TEST_F(FamilyEventsTest, OpenStreamsHoldNoWorkerNorTheStop) {
  const std::int64_t id = new_family("Ada's family");
  const std::string path = "/api/families/" + std::to_string(id);
  std::vector<std::unique_ptr<EventStream>> streams;
  for (int i = 0; i < 80; ++i) streams.push_back(std::make_unique<EventStream>(*server, "/api/events"));
  for (auto& s : streams) ASSERT_TRUE(s->wait_for("\"change\":\"open\"")) << s->bytes();
  const auto asked = Clock::now();
  const Answer a = call(*client, "PUT", path + "/plan", Json{{"base_revision", 1}, {"plan", a_plan(1500)}});
  ASSERT_EQ(a.status, 200) << a.shown();
  EXPECT_LT(Clock::now() - asked, 1s);
  for (auto& s : streams) EXPECT_TRUE(s->wait_for(event(id, "saved", 2))) << s->bytes();

  const auto start = Clock::now();
  EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(streams.front()->closed_within(500ms));
}

}  // namespace
}  // namespace zortest
