#pragma once

// Saves as the fault tests send them, whatever store the servers keep their
// workspace in: a plan told apart by its present cost, a burst of saves cut
// short by a killed server, and clients on two servers saving one family in
// turn, with a stale save between them.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api_calls.h"

namespace zortest {

inline Json plan_costing(int present_cost) {
  return Json{{"children",
               {{{"name", "Ada"},
                 {"school_start_year", "2031"},
                 {"annual_deposits", {1000, 2000, 3000}},
                 {"cost_groups", {{{"present_cost", present_cost}, {"years", 4}}}}}}}};
}

inline std::int64_t create_family(httplib::Client& client, const std::string& name) {
  const Answer a = call(client, "POST", "/api/families", Json{{"name", name}, {"plan", plan_costing(1)}});
  EXPECT_EQ(a.status, 201) << a.shown();
  return a.body.value("id", std::int64_t{0});
}

// One family a writer saved, and what each answered save held.
struct Acknowledged {
  std::int64_t family = 0;
  std::map<std::int64_t, int> costs;  // revision -> the present cost saved in it
};

// Four writers, each saving its own family on `server` as fast as it
// answers, until the server is killed (SIGKILL) after 200 answered saves.
// Returns what each writer was answered; `total` the answered saves.
inline std::vector<Acknowledged> saves_until_killed(WebServerProcess& server, int* total_out) {
  using namespace std::chrono_literals;
  constexpr int kWriters = 4;
  std::vector<Acknowledged> acknowledged(kWriters);
  std::atomic<int> total{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    auto client = server.client();
    acknowledged[w].family = create_family(*client, "Writer " + std::to_string(w));
    writers.emplace_back([&, w, client = std::shared_ptr<httplib::Client>(std::move(client))] {
      std::int64_t base = 1;
      for (int i = 0; i < 2000; ++i) {
        const int cost = 1000 + w * 10000 + i;
        const Answer a = call(*client, "PUT", "/api/families/" + std::to_string(acknowledged[w].family) + "/plan",
                              Json{{"base_revision", base}, {"plan", plan_costing(cost)}});
        if (a.status != 200) return;  // the server is gone
        base = a.body["revision"];
        acknowledged[w].costs[base] = cost;
        ++total;
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (total < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(server.stop(SIGKILL), -1);
  for (auto& t : writers) t.join();
  *total_out = total;
  return acknowledged;
}

// Two servers saving the plan at `path` (a family at revision 1): one read
// on `a` and saved on `b` first makes `a`'s save stale (409 with the current
// revision); then four clients, two on each server, each read the plan and
// save on what they read, 25 saves each (a 409 is read again and retried).
// Returns the answered saves: revision -> cost.
inline std::map<std::int64_t, int> two_servers_saving(const WebServerProcess& a, const WebServerProcess& b,
                                                      const std::string& path) {
  auto on_a = a.client();
  auto on_b = b.client();
  EXPECT_EQ(call(*on_a, "GET", path).body["revision"], 1);
  EXPECT_EQ(call(*on_b, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(2)}}).status, 200);
  const Answer stale = call(*on_a, "PUT", path, Json{{"base_revision", 1}, {"plan", plan_costing(3)}});
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["current_revision"], 2);

  std::map<std::int64_t, int> saved;
  std::vector<int> unexpected;  // statuses other than 200 and 409
  std::mutex lock;
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      auto client = (c % 2 == 0 ? a : b).client();
      for (int i = 0; i < 25; ++i) {
        const int cost = 100 + c * 1000 + i;
        // Another client may win many rounds in a row on a loaded machine:
        // the bound only keeps a broken server from spinning for ever.
        for (int attempt = 0; attempt < 2000; ++attempt) {
          const Answer now = call(*client, "GET", path);
          const Answer put =
              call(*client, "PUT", path, Json{{"base_revision", now.body["revision"]}, {"plan", plan_costing(cost)}});
          if (put.status == 409) continue;
          std::lock_guard guard(lock);
          if (put.status != 200) {
            unexpected.push_back(put.status);
          } else {
            EXPECT_TRUE(saved.emplace(put.body["revision"].get<std::int64_t>(), cost).second)
                << "revision " << put.body["revision"] << " answered twice";
          }
          break;
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " saves answered otherwise, e.g. " << unexpected[0];
  EXPECT_EQ(saved.size(), 100u);
  return saved;
}

}  // namespace zortest
