#pragma once

// The gate in front of the risk simulation, which takes tens of milliseconds
// of several cores a request, while everything else the server answers
// takes about one.
//
// - Cores: the risk runs together use at most `threads` threads (by default
//   half the cores), so that the other half stay free for the other
//   requests. A run that finds the gate quiet gets up to `threads_per_run`
//   threads (an answer soon); when others wait, the free threads are shared
//   among them, down to one each (as many answers as the cores give: a run
//   on one thread does the most work per core).
// - Queue: at most `waiting` requests wait for their turn, first come first
//   served, none longer than `longest_wait`; one beyond that is refused at
//   once (Full: the server answers 503 with Retry-After).
//
// The figures of a run do not depend on its number of threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace zor::web {

struct RiskGateLimits {
  int threads = 4;          // of all risk runs together
  int threads_per_run = 4;  // of one run at most
  int waiting = 64;
  std::chrono::milliseconds longest_wait{5000};
};

// The limits for a machine's cores: half of them (at least one), up to 4 a
// run.
RiskGateLimits risk_gate_limits_for(unsigned cores);

class RiskGate {
 public:
  // Thrown by enter() when the queue is full or the wait was too long.
  class Full : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // A run's place: its threads, given back when it is destroyed.
  class Pass {
   public:
    Pass(RiskGate* gate, int threads) : gate_(gate), threads_(threads) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_), threads_(other.threads_) { other.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (gate_) gate_->leave(threads_);
    }
    int threads() const { return threads_; }

   private:
    RiskGate* gate_;
    int threads_;
  };

  explicit RiskGate(const RiskGateLimits& limits);
  RiskGate(const RiskGate&) = delete;
  RiskGate& operator=(const RiskGate&) = delete;

  const RiskGateLimits& limits() const { return limits_; }

  // Waits for its turn and threads (first come first served); throws Full.
  Pass enter();

  int running() const;       // runs
  int threads_in_use() const;
  int waiting() const;

 private:
  // The threads the first in the queue gets now, 0 when none are free.
  int threads_for_first() const;
  void leave(int threads);

  RiskGateLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  int threads_in_use_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::deque<std::uint64_t> queue_;  // the tickets waiting, in order
};

}  // namespace zor::web
