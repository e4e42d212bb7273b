/*
 * Shares a fixed number of threads among risk runs in order of arrival. enter() takes threads at
 * once or queues a ticket and sleeps, and the Pass it returns gives them back through leave(),
 * which wakes the sleepers. The queue and the counts change under one mutex, and a waiting run
 * takes threads only when its ticket is at the front.
 */
#include "web/risk_gate.h"

#include <algorithm>

namespace zor::web {

RiskGateLimits risk_gate_limits_for(unsigned cores) {
  RiskGateLimits limits;
  limits.threads = std::max(1, static_cast<int>(cores) / 2);
  limits.threads_per_run = std::min(4, limits.threads);
  return limits;
}

RiskGate::RiskGate(const RiskGateLimits& limits) : limits_(limits) {
  limits_.threads = std::max(1, limits_.threads);
  limits_.threads_per_run = std::clamp(limits_.threads_per_run, 1, limits_.threads);
  limits_.waiting = std::max(0, limits_.waiting);
}

// The caller holds the mutex. With 8 threads free, at most 4 a run and 3 waiting, the first gets 8
// / 3 = 2; with 2 free and 5 waiting, the clamp lifts 0 to 1.
int RiskGate::threads_for_first() const {
  const int free = limits_.threads - threads_in_use_;
  if (free <= 0) return 0;
  // The free threads shared among the first and those behind it.
  const int sharing = std::max<int>(1, static_cast<int>(queue_.size()));
  return std::clamp(free / sharing, 1, limits_.threads_per_run);
}

RiskGate::Pass RiskGate::enter() {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && threads_in_use_ < limits_.threads) {
    const int threads = std::min(limits_.threads_per_run, limits_.threads - threads_in_use_);
    ++running_;
    threads_in_use_ += threads;
    return Pass(this, threads);
  }
  if (static_cast<int>(queue_.size()) >= limits_.waiting) {
    throw Full("the server is running as many risk simulations as it takes, and as many wait");
  }
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  const bool turn =
      turn_.wait_for(lock, limits_.longest_wait, [&] { return queue_.front() == ticket && threads_for_first() > 0; });
  if (!turn) {
    // A ticket can time out anywhere in the queue, so it is looked up by value.
    queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
    // The one behind may now be the first.
    turn_.notify_all();
    throw Full("a risk simulation waited too long for its turn");
  }
  const int threads = threads_for_first();
  queue_.pop_front();
  ++running_;
  threads_in_use_ += threads;
  // Threads may be left for the next one.
  turn_.notify_all();
  return Pass(this, threads);
}

void RiskGate::leave(int threads) {
  {
    std::lock_guard lock(mutex_);
    --running_;
    threads_in_use_ -= threads;
  }
  turn_.notify_all();
}

int RiskGate::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int RiskGate::threads_in_use() const {
  std::lock_guard lock(mutex_);
  return threads_in_use_;
}

int RiskGate::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

}  // namespace zor::web
