#include "risk/path_driver.h"

namespace zor::risk {

int worker_count(const DriverSettings& settings, std::uint64_t chunks) {
  std::uint64_t workers = settings.workers > 0 ? static_cast<std::uint64_t>(settings.workers)
                                               : std::max(1u, std::thread::hardware_concurrency());
  workers = std::min(workers, std::max<std::uint64_t>(chunks, 1));
  return static_cast<int>(workers);
}

}  // namespace zor::risk
