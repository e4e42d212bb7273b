#pragma once

// The parallel driver over market paths. Paths 0 to N - 1 are split into
// chunks of a fixed number of consecutive paths (chunk k: paths k * C to
// k * C + C - 1); workers take the chunks in order and run each path of a
// chunk, in order, through the path function with the path's rates. What a
// path adds up goes into two kinds of statistics:
//  - `Exact` statistics, whose merge is exact and in any order the same
//    (whole-number counts: percentile sketches, counts of successes): each
//    worker keeps one, and they are merged at the end;
//  - `Ordered` statistics, whose merge depends on the order (sums of
//    doubles): one per chunk, merged into the total in chunk order.
// Since a path's rates depend only on the seed and the path's index, the
// totals are the same, bit for bit, with any number of workers. At most a
// fixed window of chunks is taken ahead of the oldest chunk not yet merged,
// so memory does not grow with N.
//
// Requirements: `Exact` and `Ordered` are copyable and have
// merge(const T&); `exact_zero` and `ordered_zero` are empty statistics.
// Each worker calls its own copy of `path_function` (so it may keep working
// buffers) as path_function(path_index, rates, exact, ordered). An exception
// from a path stops the run: no later chunk is started, and the exception of
// the first failing path in path order is thrown again to the caller.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "risk/market_paths.h"
#include "risk/rate_schedule.h"

namespace zor::risk {

struct DriverSettings {
  int workers = 0;                  // 0: one per core, up to max_workers
  std::uint64_t chunk_paths = 256;  // paths per chunk (the ordered sums depend on it)
  // Each worker holds its own exact statistics, so the cap also bounds the
  // memory of a run on a machine with many cores.
  int max_workers = 8;
};

// The number of workers a run uses: `workers`, or with 0 one per core up to
// `max_workers`; at most one per chunk, at least one.
int worker_count(const DriverSettings& settings, std::uint64_t chunks);

template <class Exact, class Ordered>
struct PathTotals {
  Exact exact;
  Ordered ordered;
};

// The driver itself, for path functions that draw their own rates:
// path_function(path_index, exact, ordered); or, for a function type with
// a member type WholeChunks, path_function(first, end, exact, ordered)
// once per chunk for its paths first to end - 1, which it runs in order.
template <class Exact, class Ordered, class PathFunction>
PathTotals<Exact, Ordered> run_path_chunks(std::uint64_t paths, const DriverSettings& settings, const Exact& exact_zero,
                                           const Ordered& ordered_zero, const PathFunction& path_function) {
  const std::uint64_t chunk_paths = std::max<std::uint64_t>(settings.chunk_paths, 1);
  const std::uint64_t chunks = paths / chunk_paths + (paths % chunk_paths != 0 ? 1 : 0);
  const int workers = worker_count(settings, chunks);
  const std::uint64_t window = 2 * static_cast<std::uint64_t>(workers) + 2;

  struct alignas(64) WorkerTotals {
    Exact exact;
  };
  std::vector<WorkerTotals> exact(static_cast<std::size_t>(workers), WorkerTotals{exact_zero});
  PathTotals<Exact, Ordered> totals{exact_zero, ordered_zero};

  std::mutex mutex;
  std::condition_variable room;
  std::uint64_t next = 0;         // the next chunk to take
  std::uint64_t merged = 0;       // chunks merged into totals.ordered
  std::uint64_t stop_at = chunks; // no chunk from here on is taken
  std::vector<std::optional<Ordered>> waiting(window);
  std::exception_ptr failure;
  std::uint64_t failed_chunk = chunks;

  auto work = [&](int w) {
    PathFunction function = path_function;
    Exact& mine = exact[static_cast<std::size_t>(w)].exact;
    for (;;) {
      std::uint64_t k;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return next >= stop_at || next < merged + window; });
        if (next >= stop_at) return;
        k = next++;
      }
      Ordered part = ordered_zero;
      std::exception_ptr error;
      try {
        const std::uint64_t end = std::min(paths, (k + 1) * chunk_paths);
        if constexpr (requires { typename PathFunction::WholeChunks; }) {
          function(k * chunk_paths, end, mine, part);
        } else {
          for (std::uint64_t path = k * chunk_paths; path < end; ++path) function(path, mine, part);
        }
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        if (error) {
          // Every chunk before k was taken before k and still runs; the
          // lowest failing chunk's exception is the one thrown.
          if (k < failed_chunk) {
            failed_chunk = k;
            failure = error;
          }
          stop_at = std::min(stop_at, k);
        } else {
          waiting[k % window] = std::move(part);
        }
        while (merged < stop_at && waiting[merged % window]) {
          totals.ordered.merge(*waiting[merged % window]);
          waiting[merged % window].reset();
          ++merged;
        }
      }
      room.notify_all();
    }
  };

  if (workers == 1) {
    work(0);
  } else {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) threads.emplace_back(work, w);
    for (std::thread& thread : threads) thread.join();
  }
  if (failure) std::rethrow_exception(failure);
  // Each worker's statistics are let go once merged, so that the merge
  // holds no more than one worker's more; the first worker's become the
  // totals (merged into the empty statistics they would be the same),
  // rather than a copy of them.
  totals.exact = std::move(exact.front().exact);
  for (std::size_t w = 1; w < exact.size(); ++w) {
    const Exact done = std::move(exact[w].exact);
    totals.exact.merge(done);
  }
  return totals;
}

// The driver with each path's rates: path_function(path_index, rates,
// exact, ordered), the rates filled by market.fill.
template <class Exact, class Ordered, class PathFunction>
PathTotals<Exact, Ordered> run_paths(const MarketPaths& market, std::uint64_t paths, const DriverSettings& settings,
                                     const Exact& exact_zero, const Ordered& ordered_zero,
                                     const PathFunction& path_function) {
  struct WithRates {
    const MarketPaths* market;
    PathFunction function;
    RateSchedule rates;
    void operator()(std::uint64_t path, Exact& exact, Ordered& ordered) {
      market->fill(path, rates);
      function(path, static_cast<const RateSchedule&>(rates), exact, ordered);
    }
  };
  return run_path_chunks(paths, settings, exact_zero, ordered_zero, WithRates{&market, path_function, {}});
}

}  // namespace zor::risk
