#pragma once

#include <random>
#include <string>

namespace zortest {

// The random primitives of the generated plans: whole numbers in a range,
// any byte, a text of any bytes. Reproducible from the seed.
class RandomValues {
 public:
  explicit RandomValues(unsigned seed) : random_(seed) {}

 protected:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  char byte() { return static_cast<char>(pick(0, 255)); }
  std::string bytes(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += byte();
    return text;
  }

  std::mt19937 random_;
};

}  // namespace zortest
