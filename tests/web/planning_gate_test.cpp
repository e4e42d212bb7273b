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

#include "gate_waits.h"
#include "web/planning_gate.h"

namespace zortest {
namespace {

using zor::web::ApiError;
using zor::web::PlanningGate;
using zor::web::PlanningLimits;
using namespace std::chrono_literals;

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

// A request whose work holds a slot of the gate until it is released
// (its own answer is 503 or its work's, as its wait and the release fall).
class HeldSlot {
 public:
  explicit HeldSlot(PlanningGate& gate)
      : may_end_(release_.get_future().share()), request_([this, &gate] {
          status_of(gate, [this] {
            holding_ = true;
            may_end_.wait();
            return 0;
          });
        }) {
    while (!holding_.load()) std::this_thread::sleep_for(1ms);
  }
  ~HeldSlot() { release(); }

  void release() {
    if (!request_.joinable()) return;
    release_.set_value();
    request_.join();
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> may_end_;
  std::atomic<bool> holding_{false};
  std::thread request_;
};

// Until every work given to a gate has ended (also those past their deadline).
void until_all_works_end() {
  while (zor::web::planning_works_running().load() > 0) std::this_thread::sleep_for(1ms);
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
  until_all_works_end();
}

TEST(PlanningGateTest, ARequestThatWaitsPastTheDeadlineIs503AndLeavesTheLine) {
  PlanningGate gate(PlanningLimits{1, 200ms});
  HeldSlot held(gate);
  // The held work keeps its slot until it ends, so the next request waits
  // out the deadline and is refused; the line is empty again.
  EXPECT_EQ(status_of(gate, [] { return 0; }), 503);
  EXPECT_EQ(gate.waiting(), 0);
  held.release();
  // The slot is free again once the late work ends.
  until_all_works_end();
  EXPECT_EQ(status_of(gate, [] { return 0; }), 0);
  until_all_works_end();
}

TEST(PlanningGateTest, ClosingAnswersTheWaitingAtOnce) {
  PlanningGate gate(PlanningLimits{1, 600s});
  HeldSlot held(gate);
  int waiter_status = -1;
  std::thread waiter([&] { waiter_status = status_of(gate, [] { return 0; }); });
  ASSERT_TRUE(waiting_reaches(gate, 1));
  gate.close();
  waiter.join();
  EXPECT_EQ(waiter_status, 503);
  EXPECT_EQ(gate.waiting(), 0);
  held.release();
  until_all_works_end();
}

}  // namespace
}  // namespace zortest
