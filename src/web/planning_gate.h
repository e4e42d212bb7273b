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

#include <algorithm>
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
    std::deque<std::shared_ptr<Entry>> waiting;
    {
      std::lock_guard lock(state_->mutex);
      state_->closing = true;
      waiting.swap(state_->waiting);
    }
    for (const auto& entry : waiting) entry->refuse(ApiError(503, "", "the server is stopping"));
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
    using Clock = std::chrono::steady_clock;
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    auto entry = std::make_shared<Entry>();
    entry->work = [promise, work = std::move(work)]() mutable {
      try {
        promise->set_value(work());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    };
    entry->refuse = [promise](const ApiError& error) { promise->set_exception(std::make_exception_ptr(error)); };
    const auto came = Clock::now();
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closing) throw ApiError(503, "", "the server is stopping");
      if (state_->running < limits_.slots && state_->waiting.empty()) {
        ++state_->running;
        start(*state_, entry);
        if (state_->idle_threads == 0) {
          std::thread(serve, state_).detach();
        } else {
          state_->work_came.notify_one();
        }
      } else {
        // Waits for a slot, behind those that came before it: the thread
        // that ends a work starts the next waiting one itself.
        state_->waiting.push_back(entry);
      }
    }
    // A slot is waited for up to the deadline, as the work would be.
    if (answer.wait_until(came + limits_.deadline) != std::future_status::ready) {
      std::lock_guard lock(state_->mutex);
      if (!entry->started) {
        std::erase(state_->waiting, entry);
        throw ApiError(503, "", "the server is working out other plans; ask again in a second");
      }
    }
    // The work's own deadline from its start; a stop is looked for every
    // 20 ms meanwhile.
    const auto give_up = entry_started_at(*entry) + limits_.deadline;
    while (answer.wait_until(std::min(give_up, Clock::now() + std::chrono::milliseconds(20))) !=
           std::future_status::ready) {
      if (closing()) throw ApiError(503, "", "the server is stopping");
      if (Clock::now() < give_up) continue;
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

  // One request's work, and whether it has a slot.
  struct Entry {
    std::function<void()> work;                    // sets the request's answer
    std::function<void(const ApiError&)> refuse;   // answers it without its work
    bool started = false;                          // given a slot (guarded by the gate's mutex)
    std::chrono::steady_clock::time_point started_at;
  };

  struct State {
    std::mutex mutex;
    std::condition_variable work_came;  // a work for an idle thread
    std::deque<std::shared_ptr<Entry>> works;    // given a slot, for the next idle thread
    std::deque<std::shared_ptr<Entry>> waiting;  // for a slot, the first came first
    int running = 0;       // slots taken (works given and not ended)
    int idle_threads = 0;  // threads waiting for a work
    bool closing = false;
  };

  // The entry takes its slot now (the state's mutex held).
  static void start(State& state, const std::shared_ptr<Entry>& entry) {
    entry->started = true;
    entry->started_at = std::chrono::steady_clock::now();
    ++planning_works_running();
    state.works.push_back(entry);
  }

  std::chrono::steady_clock::time_point entry_started_at(const Entry& entry) const {
    std::lock_guard lock(state_->mutex);
    return entry.started_at;
  }

  // A thread of the gate: works one after another until the gate closes.
  // An ended work's slot goes to the request that has waited longest, if
  // any, whose work this thread then runs: a busy gate's threads go from
  // work to work without sleeping, and the waiting request sleeps until its
  // answer is there.
  static void serve(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      if (state->works.empty()) {
        ++state->idle_threads;
        state->work_came.wait(lock, [&] { return state->closing || !state->works.empty(); });
        --state->idle_threads;
        if (state->works.empty()) return;
      }
      std::shared_ptr<Entry> entry = std::move(state->works.front());
      state->works.pop_front();
      lock.unlock();
      entry->work();
      entry.reset();
      lock.lock();
      --planning_works_running();
      if (!state->waiting.empty()) {
        start(*state, state->waiting.front());
        state->waiting.pop_front();
      } else {
        --state->running;
      }
    }
  }

  PlanningLimits limits_;
  std::shared_ptr<State> state_;
};

}  // namespace zor::web
