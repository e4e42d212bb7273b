#include "web/risk_gate.h"

#include <algorithm>

namespace zor::web {

RiskGateLimits risk_gate_limits_for(unsigned cores, int* workers_per_run) {
  const int n = static_cast<int>(std::max(1u, cores));
  const int half = std::max(1, n / 2);
  const int workers = std::min(4, half);
  RiskGateLimits limits;
  limits.running = std::max(1, (half + workers - 1) / workers);
  if (workers_per_run) *workers_per_run = workers;
  return limits;
}

RiskGate::RiskGate(const RiskGateLimits& limits) : limits_(limits) {
  limits_.running = std::max(1, limits_.running);
  limits_.waiting = std::max(0, limits_.waiting);
}

RiskGate::Pass RiskGate::enter() {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && running_ < limits_.running) {
    ++running_;
    return Pass(this);
  }
  if (static_cast<int>(queue_.size()) >= limits_.waiting) {
    throw Full("the server is running as many risk simulations as it takes, and as many wait");
  }
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  const bool turn = turn_.wait_for(lock, limits_.longest_wait,
                                   [&] { return queue_.front() == ticket && running_ < limits_.running; });
  if (!turn) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
    // The one behind may now be at the front.
    turn_.notify_all();
    throw Full("a risk simulation waited too long for its turn");
  }
  queue_.pop_front();
  ++running_;
  // The next one may also find a place free.
  turn_.notify_all();
  return Pass(this);
}

void RiskGate::leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  turn_.notify_all();
}

int RiskGate::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int RiskGate::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

}  // namespace zor::web
