#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace zorbench {

// A printer sink that only counts, so that the work before it is measured.
class CountingSink : public zor::PrinterSink {
 public:
  std::size_t bytes = 0;
  void write(std::string_view data) override { bytes += data.size(); }
  void flush() override {}
  void close() override {}
};

}  // namespace zorbench
