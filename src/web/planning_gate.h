#pragma once

// The CPU a planning request may take outside the risk gate: its work (the
// plan's reading and checks, the summary, the comparison, the solver) runs
// on a thread of its own, and the request is answered 503 with Retry-After
// when the work has not ended by the deadline, or when no slot came free
// within it. The planning layer has no point at which to stop mid-way, so work
// past its deadline runs to its end on its thread, its answer dropped, and
// holds its slot until then: such work takes a bounded share of the cores,
// and the next requests are refused at once instead of piling up.
//
// The work must own what it uses (copies of the plan, the date): it may
// outlive the request.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "web/api_error.h"

namespace zor::web {

struct PlanningLimits {
  int slots = 4;                                  // planning works under way at once (others wait)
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
  // The gate's threads are made as the work needs them, up to one a slot,
  // and kept: a plan's work runs on a warm thread.
  explicit PlanningGate(PlanningLimits limits) : limits_(limits), state_(std::make_shared<State>()) {}

  // A work still running is left to end on its own thread.
  ~PlanningGate() { close(); }

  // The server stops: requests waiting for a slot or for their work's end
  // are answered 503 at once (the works go on to their end unseen).
  void close() {
    {
      std::lock_guard lock(state_->mutex);
      state_->closing = true;
      for (Waiter* waiter : state_->waiting) waiter->turn.notify_one();
    }
    state_->work_came.notify_all();
  }
  PlanningGate(const PlanningGate&) = delete;
  PlanningGate& operator=(const PlanningGate&) = delete;

  const PlanningLimits& limits() const { return limits_; }
  // Requests waiting for a slot.
  int waiting() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->waiting.size());
  }

  // The work's answer (or what it threw), or ApiError(503).
  template <class Work>
  std::invoke_result_t<Work> run(Work work) {
    using Answer = std::invoke_result_t<Work>;
    auto task = std::make_shared<std::packaged_task<Answer()>>(std::move(work));
    std::future<Answer> answer = task->get_future();
    {
      // A slot is waited for up to the deadline, as a request's work would
      // be; the requests waiting get the slots in the order they came.
      std::unique_lock lock(state_->mutex);
      if (state_->closing) throw ApiError(503, "", "the server is stopping");
      if (state_->running >= limits_.slots || !state_->waiting.empty()) {
        Waiter waiter;
        state_->waiting.push_back(&waiter);
        const bool turn = waiter.turn.wait_for(lock, limits_.deadline, [&] { return waiter.given || state_->closing; });
        if (!waiter.given) {
          std::erase(state_->waiting, &waiter);
          if (!turn) throw ApiError(503, "", "the server is working out other plans; ask again in a second");
          throw ApiError(503, "", "the server is stopping");
        }
        // The slot was handed over: counted as running by the one that freed it.
      } else {
        ++state_->running;
      }
      ++planning_works_running();
      state_->works.push_back([task] { (*task)(); });
      if (state_->idle_threads == 0) {
        std::thread(serve, state_).detach();
      } else {
        state_->work_came.notify_one();
      }
    }
    const auto give_up = std::chrono::steady_clock::now() + limits_.deadline;
    while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (closing()) throw ApiError(503, "", "the server is stopping");
      if (std::chrono::steady_clock::now() < give_up) continue;
      throw ApiError(503, "",
                     "the plan takes longer than " + std::to_string(limits_.deadline.count()) +
                         " ms to work out; ask again in a second, or with fewer scenarios");
    }
    return answer.get();
  }

 private:
  bool closing() const {
    std::lock_guard lock(state_->mutex);
    return state_->closing;
  }

  // A request waiting for a slot, on its own thread's stack.
  struct Waiter {
    std::condition_variable turn;
    bool given = false;  // a slot was handed to it
  };

  struct State {
    std::mutex mutex;
    std::condition_variable work_came;  // a work for an idle thread
    std::deque<std::function<void()>> works;
    std::deque<Waiter*> waiting;  // the first came first
    int running = 0;       // works given and not ended (or slots handed over)
    int idle_threads = 0;  // threads waiting for a work
    bool closing = false;
  };

  // A thread of the gate: works one after another until the gate closes.
  // An ended work's slot goes to the request that has waited longest, if
  // any: only that one thread is woken.
  static void serve(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      if (state->works.empty()) {
        ++state->idle_threads;
        state->work_came.wait(lock, [&] { return state->closing || !state->works.empty(); });
        --state->idle_threads;
        if (state->works.empty()) return;
      }
      std::function<void()> work = std::move(state->works.front());
      state->works.pop_front();
      lock.unlock();
      work();
      work = nullptr;
      lock.lock();
      --planning_works_running();
      if (!state->waiting.empty()) {
        Waiter* next = state->waiting.front();
        state->waiting.pop_front();
        next->given = true;
        next->turn.notify_one();
      } else {
        --state->running;
      }
    }
  }

  PlanningLimits limits_;
  std::shared_ptr<State> state_;
};

}  // namespace zor::web
