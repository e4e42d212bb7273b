#pragma once

// For the tests of the server's gates: waiting (bounded) until a gate has
// as many requests waiting as a case needs before it goes on.

#include <chrono>
#include <thread>

namespace zortest {

// Whether `gate` came to have `n` waiting within 10 s.
template <class Gate>
bool waiting_reaches(const Gate& gate, int n) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gate.waiting() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace zortest
