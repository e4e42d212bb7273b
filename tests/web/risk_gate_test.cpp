// The gate of risk runs: how many threads they take, how many wait and in
// which order, how long one waits, how the threads are shared.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gate_waits.h"
#include "web/risk_gate.h"

namespace zortest {
namespace {

using zor::web::RiskGate;
using zor::web::RiskGateLimits;
using namespace std::chrono_literals;

TEST(RiskGateTest, RunsUpToItsThreadsQueuesUpToItsLimitAndRefusesTheRest) {
  RiskGate gate(RiskGateLimits{2, 1, 1, 10s});
  std::optional<RiskGate::Pass> first(gate.enter()), second(gate.enter());
  EXPECT_EQ(gate.running(), 2);
  std::atomic<bool> third_in{false};
  std::thread third([&] {
    RiskGate::Pass pass = gate.enter();
    third_in = true;
  });
  ASSERT_TRUE(waiting_reaches(gate, 1));
  // Two run and one waits: a fourth is refused at once.
  EXPECT_THROW(gate.enter(), RiskGate::Full);
  EXPECT_FALSE(third_in);
  first.reset();
  third.join();
  EXPECT_TRUE(third_in);
  EXPECT_EQ(gate.running(), 1);
  second.reset();
  EXPECT_EQ(gate.running(), 0);
  EXPECT_EQ(gate.waiting(), 0);
}

TEST(RiskGateTest, TheWaitingGoInTheOrderTheyCame) {
  RiskGate gate(RiskGateLimits{1, 1, 8, 10s});
  std::optional<RiskGate::Pass> holder(gate.enter());
  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread> waiting;
  for (int i = 0; i < 5; ++i) {
    waiting.emplace_back([&, i] {
      RiskGate::Pass pass = gate.enter();
      std::lock_guard guard(lock);
      order.push_back(i);
    });
    // Each is in the queue before the next comes.
    ASSERT_TRUE(waiting_reaches(gate, i + 1));
  }
  holder.reset();
  for (auto& t : waiting) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RiskGateTest, OneThatWaitsTooLongIsRefusedAndLeavesTheQueue) {
  RiskGate gate(RiskGateLimits{1, 1, 4, 50ms});
  std::optional<RiskGate::Pass> holder(gate.enter());
  const auto before = std::chrono::steady_clock::now();
  EXPECT_THROW(gate.enter(), RiskGate::Full);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
  EXPECT_EQ(gate.waiting(), 0);
  holder.reset();
  // The gate is free again.
  RiskGate::Pass again = gate.enter();
  EXPECT_EQ(gate.running(), 1);
}

// Alone, a run gets the most threads a run takes; when others wait, the
// free threads are shared among them, one each at least.
TEST(RiskGateTest, AQuietGateGivesARunManyThreadsABusyOneSharesThem) {
  RiskGate gate(RiskGateLimits{7, 4, 8, 2s});
  std::optional<RiskGate::Pass> first(gate.enter());
  EXPECT_EQ(first->threads(), 4);
  std::optional<RiskGate::Pass> second(gate.enter());
  EXPECT_EQ(second->threads(), 3);
  EXPECT_EQ(gate.threads_in_use(), 7);
  std::mutex lock;
  std::vector<int> threads(3, 0);
  std::vector<std::optional<RiskGate::Pass>> passes(3);
  std::vector<std::thread> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.emplace_back([&, i] {
      try {
        RiskGate::Pass pass = gate.enter();
        std::lock_guard guard(lock);
        threads[static_cast<std::size_t>(i)] = pass.threads();
        passes[static_cast<std::size_t>(i)].emplace(std::move(pass));
      } catch (const RiskGate::Full&) {
        threads[static_cast<std::size_t>(i)] = -1;  // never had its turn
      }
    });
    ASSERT_TRUE(waiting_reaches(gate, i + 1));
  }
  // Four threads come free for three waiting: 4 / 3, then 3 / 2, then 2.
  first.reset();
  for (auto& t : waiting) t.join();
  EXPECT_EQ(threads, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(gate.running(), 4);
  EXPECT_EQ(gate.threads_in_use(), 7);
}

TEST(RiskGateTest, TheDefaultsLeaveHalfTheCoresToTheOtherRequests) {
  const struct {
    unsigned cores;
    int threads, per_run;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {4, 2, 2}, {8, 4, 4}, {15, 7, 4}, {64, 32, 4}};
  for (const auto& c : cases) {
    const RiskGateLimits limits = zor::web::risk_gate_limits_for(c.cores);
    EXPECT_EQ(limits.threads, c.threads) << c.cores << " cores";
    EXPECT_EQ(limits.threads_per_run, c.per_run) << c.cores << " cores";
  }
}

}  // namespace
}  // namespace zortest
