#pragma once

// The CPU a planning request may take outside the risk gate: its work (the
// plan's reading and checks, the summary, the comparison, the solver) runs
// on a thread of its own, and the request is answered 503 with Retry-After
// when the work has not ended by the deadline, or when every slot is
// taken. The planning layer has no point at which to stop mid-way, so work
// past its deadline runs to its end on its thread, its answer dropped, and
// holds its slot until then: such work takes a bounded share of the cores,
// and the next requests are refused at once instead of piling up.
//
// The work must own what it uses (copies of the plan, the date): it may
// outlive the request.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "web/api_error.h"

namespace zor::web {

struct PlanningLimits {
  int slots = 4;                                  // planning works under way at once
  std::chrono::milliseconds deadline{10000};      // one work's time; then 503
};

// The planning works of every gate of the process still running (also
// those past their deadline): a program ending while some run leaves them
// unfinished and skips the destruction of its static data, which they may
// still use.
inline std::atomic<int>& planning_works_running() {
  static std::atomic<int> running{0};
  return running;
}

class PlanningGate {
 public:
  explicit PlanningGate(PlanningLimits limits) : limits_(limits), state_(std::make_shared<State>()) {}

  const PlanningLimits& limits() const { return limits_; }

  // The work's answer (or what it threw), or ApiError(503).
  template <class Work>
  std::invoke_result_t<Work> run(Work work) {
    using Answer = std::invoke_result_t<Work>;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->running >= limits_.slots) {
        throw ApiError(503, "", "the server is working out other plans; ask again in a second");
      }
      ++state_->running;
    }
    auto task = std::make_shared<std::packaged_task<Answer()>>(std::move(work));
    std::future<Answer> answer = task->get_future();
    ++planning_works_running();
    std::thread([task, state = state_] {
      (*task)();
      {
        std::lock_guard lock(state->mutex);
        --state->running;
      }
      --planning_works_running();
    }).detach();
    if (answer.wait_for(limits_.deadline) != std::future_status::ready) {
      throw ApiError(503, "",
                     "the plan takes longer than " + std::to_string(limits_.deadline.count()) +
                         " ms to work out; ask again in a second, or with fewer scenarios");
    }
    return answer.get();
  }

 private:
  struct State {
    std::mutex mutex;
    int running = 0;
  };
  PlanningLimits limits_;
  std::shared_ptr<State> state_;
};

}  // namespace zor::web
