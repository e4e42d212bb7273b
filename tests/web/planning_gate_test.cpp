// The gate of a request's planning work: the slots go to the waiting
// requests in the order they came, a request that waits past the deadline
// is 503 and leaves the line, and a stopping server answers the waiting at
// once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "web/planning_gate.h"

namespace zortest {
namespace {

using zor::web::ApiError;
using zor::web::PlanningGate;
using zor::web::PlanningLimits;
using namespace std::chrono_literals;

// Waits (bounded) until the gate has `n` requests waiting.
bool waiting_reaches(const PlanningGate& gate, int n) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gate.waiting() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The status of what run() threw, 0 when it gave an answer.
template <class Work>
int status_of(PlanningGate& gate, Work work) {
  try {
    gate.run(work);
  } catch (const ApiError& e) {
    return e.status();
  }
  return 0;
}

TEST(PlanningGateTest, TheWaitingGetTheSlotsInTheOrderTheyCame) {
  PlanningGate gate(PlanningLimits{2, 60s});
  std::promise<void> release_first, release_second;
  std::shared_future<void> first_may_end = release_first.get_future().share();
  std::shared_future<void> second_may_end = release_second.get_future().share();
  std::mutex lock;
  std::vector<int> order;
  std::atomic<int> holding{0};
  std::thread first([&] { gate.run([&] { ++holding; first_may_end.wait(); return 0; }); });
  std::thread second([&] { gate.run([&] { ++holding; second_may_end.wait(); return 0; }); });
  while (holding.load() < 2) std::this_thread::sleep_for(1ms);
  // Both slots taken: each next request waits, behind the one before it.
  std::vector<std::thread> requests;
  for (int i = 0; i < 5; ++i) {
    requests.emplace_back([&, i] {
      gate.run([&, i] {
        std::lock_guard guard(lock);
        order.push_back(i);
        return 0;
      });
    });
    ASSERT_TRUE(waiting_reaches(gate, i + 1));
  }
  // One slot comes free: it passes from each waiting request to the next.
  release_first.set_value();
  for (auto& t : requests) t.join();
  release_second.set_value();
  first.join();
  second.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(gate.waiting(), 0);
  while (zor::web::planning_works_running().load() > 0) std::this_thread::sleep_for(1ms);
}

TEST(PlanningGateTest, ARequestThatWaitsPastTheDeadlineIs503AndLeavesTheLine) {
  PlanningGate gate(PlanningLimits{1, 200ms});
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  // (The holder's own answer is 503 or its work's, as its wait and the
  // release fall.)
  std::atomic<bool> holding{false};
  std::thread holder([&] { status_of(gate, [&] { holding = true; may_end.wait(); return 0; }); });
  // The holder's work keeps its slot until it ends, so the next request
  // waits out the deadline and is refused; the line is empty again.
  while (!holding.load()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(status_of(gate, [] { return 0; }), 503);
  EXPECT_EQ(gate.waiting(), 0);
  release.set_value();
  holder.join();
  // The slot is free again once the late work ends.
  while (zor::web::planning_works_running().load() > 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(status_of(gate, [] { return 0; }), 0);
  while (zor::web::planning_works_running().load() > 0) std::this_thread::sleep_for(1ms);
}

TEST(PlanningGateTest, ClosingAnswersTheWaitingAtOnce) {
  PlanningGate gate(PlanningLimits{1, 600s});
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  std::atomic<bool> holding{false};
  std::thread holder([&] { status_of(gate, [&] { holding = true; may_end.wait(); return 0; }); });
  while (!holding.load()) std::this_thread::sleep_for(1ms);
  int waiter_status = -1;
  std::thread waiter([&] { waiter_status = status_of(gate, [] { return 0; }); });
  ASSERT_TRUE(waiting_reaches(gate, 1));
  gate.close();
  waiter.join();
  EXPECT_EQ(waiter_status, 503);
  EXPECT_EQ(gate.waiting(), 0);
  release.set_value();
  holder.join();
  while (zor::web::planning_works_running().load() > 0) std::this_thread::sleep_for(1ms);
}

}  // namespace
}  // namespace zortest
