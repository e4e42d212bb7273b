#pragma once

// The gate in front of the risk simulation, which takes tens of milliseconds
// of several cores a request, while everything else the server answers
// takes about one: at most `running` risk runs at once, each on `workers`
// threads, so that the rest of the machine's cores stay free for the other
// requests; at most `waiting` more wait for their turn, first come first
// served, and no longer than `longest_wait`. A request beyond that is
// refused at once (the server answers 503 with Retry-After), so that a
// burst of risk requests holds at most running + waiting of the server's
// request threads and the other requests keep theirs.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace zor::web {

struct RiskGateLimits {
  int running = 2;
  int waiting = 16;
  std::chrono::milliseconds longest_wait{5000};
};

// The limits from the number of cores: about half of them for risk runs of
// up to 4 threads each, the rest for the other requests.
RiskGateLimits risk_gate_limits_for(unsigned cores, int* workers_per_run);

class RiskGate {
 public:
  // Thrown by enter() when the gate is full or the wait was too long.
  class Full : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // A place among the running; leaving it (its destruction) lets the next
  // one in.
  class Pass {
   public:
    explicit Pass(RiskGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (gate_) gate_->leave();
    }

   private:
    RiskGate* gate_;
  };

  explicit RiskGate(const RiskGateLimits& limits);
  RiskGate(const RiskGate&) = delete;
  RiskGate& operator=(const RiskGate&) = delete;

  const RiskGateLimits& limits() const { return limits_; }

  // Waits for a place (first come first served); throws Full.
  Pass enter();

  int running() const;
  int waiting() const;

 private:
  void leave();

  RiskGateLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::deque<std::uint64_t> queue_;  // the tickets waiting, in order
};

}  // namespace zor::web
