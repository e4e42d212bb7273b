/*
 * Settles how many workers run_path_chunks uses, and through that the size of its window of
 * chunks.
 */
#include "risk/path_driver.h"

namespace zor::risk {

int worker_count(const DriverSettings& settings, std::uint64_t chunks) {
  std::uint64_t workers = static_cast<std::uint64_t>(settings.workers);
  if (settings.workers <= 0) {
    // hardware_concurrency may return 0 when the core count is unknown, hence the floor of 1.
    workers = std::min<std::uint64_t>(std::max(1u, std::thread::hardware_concurrency()),
                                      static_cast<std::uint64_t>(std::max(settings.max_workers, 1)));
  }
  workers = std::min(workers, std::max<std::uint64_t>(chunks, 1));
  return static_cast<int>(workers);
}

}  // namespace zor::risk
