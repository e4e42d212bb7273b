// Several zorweb servers on one PostgreSQL database: a stale save refused
// across servers, a change on one heard by the pages open on the other, one
// server killed in a burst of saves while the other serves on, and the
// database restarted under load (503s, then the same servers serve again).

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "support/postgres_server.h"
#include "web/api_calls.h"
#include "web/event_stream.h"
#include "web/save_bursts.h"
#include "workspace/postgres_store.h"

namespace zortest {
namespace {

using namespace std::chrono_literals;

class ServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZORTEST_NEED_POSTGRES();
    server_ = PostgresServer::shared();
    database_ = server_->fresh_database();
  }
  PostgresServer* server_ = nullptr;
  std::string database_;
};

TEST_F(ServersTest, TwoServersOnOneDatabaseRefuseAStaleSaveAndLoseNone) {
  WebServerProcess a({"--workspace", database_});
  ASSERT_TRUE(a.started()) << a.error_output();
  WebServerProcess b({"--workspace", database_});
  ASSERT_TRUE(b.started()) << b.error_output();
  EXPECT_NE(a.output().find("zorweb: workspace PostgreSQL database"), std::string::npos) << a.output();
  // The sample family is made once, by the server that made the schema.
  EXPECT_EQ(call(*b.client(), "GET", "/api/families").body["families"].size(), 1u);
  const std::int64_t id = create_family(*a.client(), "Shared");
  const std::string path = "/api/families/" + std::to_string(id) + "/plan";

  // A stale save refused across the servers, then saves in turn on both.
  const std::map<std::int64_t, int> saved = two_servers_saving(a, b, path);
  zor::workspace::PostgresStore store(database_);
  EXPECT_EQ(store.family(id).revision, 2 + static_cast<std::int64_t>(saved.size()));
  for (const auto& [revision, cost] : saved) {
    EXPECT_EQ(Json::parse(store.revision(id, revision).document), plan_costing(cost));
  }
}

std::string saved_event(std::int64_t id, int revision) {
  return "data: {\"change\":\"saved\",\"family_id\":" + std::to_string(id) + ",\"revision\":" +
         std::to_string(revision) + "}";
}

TEST_F(ServersTest, ASaveOnOneServerIsHeardOnceByPagesOpenOnEitherEvenAfterTheDatabaseRestarted) {
  WebServerProcess a({"--workspace", database_});
  ASSERT_TRUE(a.started()) << a.error_output();
  WebServerProcess b({"--workspace", database_});
  ASSERT_TRUE(b.started()) << b.error_output();
  auto client = a.client();
  const std::int64_t id = create_family(*client, "Heard");
  const std::string path = "/api/families/" + std::to_string(id) + "/plan";
  EventStream on_a(a, "/api/events");
  EventStream on_b(b, "/api/events");
  ASSERT_TRUE(on_a.wait_for("\"change\":\"open\"")) << on_a.bytes();
  ASSERT_TRUE(on_b.wait_for("\"change\":\"open\"")) << on_b.bytes();

  ASSERT_EQ(call(*client, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(2)}}).status, 200);
  EXPECT_TRUE(on_b.wait_for(saved_event(id, 2))) << on_b.bytes();
  EXPECT_TRUE(on_a.wait_for(saved_event(id, 2))) << on_a.bytes();
  // The server that saved tells its own pages once, not again from the
  // database: the rename after the save comes next on its stream.
  ASSERT_EQ(call(*client, "PATCH", "/api/families/" + std::to_string(id), Json{{"notes", "renamed"}}).status, 200);
  ASSERT_TRUE(on_a.wait_for("\"change\":\"renamed\"")) << on_a.bytes();
  EXPECT_EQ(on_a.bytes().find(saved_event(id, 2)), on_a.bytes().rfind(saved_event(id, 2))) << on_a.bytes();

  // After a restart of the database the other server listens again: a
  // save made once it is back is heard (a notice sent while a server was
  // still connecting again is missed, so the save is repeated until heard).
  server_->stop();
  server_->start();
  bool heard = false;
  std::int64_t revision = 2;
  for (int attempt = 0; attempt < 60 && !heard; ++attempt) {
    const Answer saved = call(*client, "PUT", path, Json{{"base_revision", revision}, {"plan", plan_costing(attempt)}});
    if (saved.status == 503) {
      std::this_thread::sleep_for(100ms);
      continue;
    }
    ASSERT_EQ(saved.status, 200) << saved.shown();
    heard = on_b.wait_for(saved_event(id, static_cast<int>(++revision)), 1s);
  }
  EXPECT_TRUE(heard) << on_b.bytes();
}

TEST_F(ServersTest, OneOfTwoServersKilledInABurstOfSavesLosesNoCommittedRevision) {
  WebServerProcess doomed({"--workspace", database_});
  ASSERT_TRUE(doomed.started()) << doomed.error_output();
  WebServerProcess survivor({"--workspace", database_});
  ASSERT_TRUE(survivor.started()) << survivor.error_output();

  int total = 0;
  const std::vector<Acknowledged> acknowledged = saves_until_killed(doomed, &total);
  ASSERT_GE(total, 200);

  // The other server serves every answered save, and goes on saving.
  auto client = survivor.client();
  for (const Acknowledged& a : acknowledged) {
    const std::string path = "/api/families/" + std::to_string(a.family);
    const std::int64_t last = a.costs.empty() ? 1 : a.costs.rbegin()->first;
    const Answer now = call(*client, "GET", path + "/plan");
    ASSERT_EQ(now.status, 200) << now.shown();
    const std::int64_t revision = now.body["revision"];
    // At most the one in flight when the server died was committed
    // without its answer.
    EXPECT_GE(revision, last);
    EXPECT_LE(revision, last + 1);
    for (const auto& [number, cost] : a.costs) {
      const Answer saved = call(*client, "GET", path + "/revisions/" + std::to_string(number));
      ASSERT_EQ(saved.status, 200) << saved.shown();
      ASSERT_EQ(saved.body["plan"], plan_costing(cost)) << "revision " << number;
    }
    EXPECT_EQ(call(*client, "PUT", path + "/plan", Json{{"base_revision", revision}, {"plan", plan_costing(7)}}).status,
              200);
  }
}

TEST_F(ServersTest, ARestartedDatabaseIsAnsweredBusyThenServedWithoutRestartingTheServer) {
  WebServerProcess web({"--workspace", database_});
  ASSERT_TRUE(web.started()) << web.error_output();
  auto client = web.client();
  const std::int64_t id = create_family(*client, "Steady");
  const std::string path = "/api/families/" + std::to_string(id) + "/plan";
  ASSERT_EQ(call(*client, "GET", path).status, 200);

  server_->stop();
  const Answer down = call(*client, "GET", path);
  EXPECT_EQ(down.status, 503) << down.shown();
  EXPECT_EQ(down.header("Retry-After"), "1");
  EXPECT_EQ(call(*client, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(2)}}).status, 503);
  server_->start();

  // A client retrying as told gets its save through.
  Answer saved;
  for (int attempt = 0; attempt < 20; ++attempt) {
    saved = call(*client, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(2)}});
    if (saved.status != 503) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(saved.status, 200) << saved.shown();
  EXPECT_EQ(saved.body["revision"], 2);
  EXPECT_EQ(call(*client, "GET", path).body["plan"], plan_costing(2));
}

// The database restarted while writers on both servers save: while it is
// down they are answered 503, then the same servers serve their saves
// again, and every save answered 200 is in the database.
TEST_F(ServersTest, ADatabaseRestartedUnderLoadIsAnsweredBusyThenServedAgainLosingNoAnsweredSave) {
  WebServerProcess a({"--workspace", database_});
  ASSERT_TRUE(a.started()) << a.error_output();
  WebServerProcess b({"--workspace", database_});
  ASSERT_TRUE(b.started()) << b.error_output();
  constexpr int kWriters = 4;
  struct Writer {
    Acknowledged saved;
    int busy = 0;                 // 503s
    std::atomic<int> after_restart{0};  // 200s once the database was back
    std::atomic<bool> failed{false};    // answered another status
    std::vector<int> unexpected;        // which
  };
  std::vector<Writer> writers(kWriters);
  std::atomic<int> answered{0};
  std::atomic<bool> restarted{false}, done{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    std::shared_ptr<httplib::Client> client = (w % 2 == 0 ? a : b).client();
    writers[w].saved.family = create_family(*client, "Writer " + std::to_string(w));
    threads.emplace_back([&, w, client] {
      Writer& me = writers[w];
      const std::string path = "/api/families/" + std::to_string(me.saved.family) + "/plan";
      std::int64_t base = 1;
      // Costs told apart per writer, within what a plan may hold.
      for (int i = 0; !done.load() && i < 9000; ++i) {
        const int cost = 1000 + w * 10000 + i;
        const Answer put = call(*client, "PUT", path, Json{{"base_revision", base}, {"plan", plan_costing(cost)}});
        if (put.status == 200) {
          base = put.body["revision"];
          me.saved.costs[base] = cost;
          ++answered;
          if (restarted.load()) ++me.after_restart;
        } else if (put.status == 503) {
          ++me.busy;
          std::this_thread::sleep_for(20ms);
        } else if (put.status == 409 && me.busy > 0) {
          // A save cut off by the restart may have been committed without
          // its answer: go on from what is there.
          base = put.body["current_revision"];
        } else {
          me.unexpected.push_back(put.status);
          me.failed.store(true);
          return;
        }
      }
    });
  }
  const auto wait_until = [](const std::function<bool()>& met) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!met() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return met();
  };
  EXPECT_TRUE(wait_until([&] { return answered.load() >= 100; }));
  server_->stop();
  std::this_thread::sleep_for(500ms);  // the writers meet the database down
  server_->start();
  restarted.store(true);
  EXPECT_TRUE(wait_until([&] {
    for (const Writer& w : writers) {
      if (w.after_restart.load() < 10 && !w.failed.load()) return false;
    }
    return true;
  }));
  done.store(true);
  for (auto& t : threads) t.join();

  int busy = 0;
  zor::workspace::PostgresStore store(database_);
  for (const Writer& w : writers) {
    EXPECT_TRUE(w.unexpected.empty()) << "answered " << w.unexpected.front();
    EXPECT_GE(w.after_restart, 10);
    busy += w.busy;
    for (const auto& [revision, cost] : w.saved.costs) {
      ASSERT_EQ(Json::parse(store.revision(w.saved.family, revision).document), plan_costing(cost))
          << "family " << w.saved.family << " revision " << revision;
    }
  }
  EXPECT_GT(busy, 0);
}

}  // namespace
}  // namespace zortest
