#include "planning/report_run.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/run_error.h"
#include "driver/report_in_memory.h"

namespace zor::planning {

namespace {

// The report run's verdicts by plan text: the same three files on the same
// date give the same verdict (the run reads nothing else: no keys, no
// documents, a fixed clock), so a plan checked again unchanged (a page
// asking for its summary, then its comparison, then saving it) skips the
// whole report run. A verdict is kept under a 256-bit BLAKE2b digest of
// the files and the date (libsodium), not the text itself: 32 bytes a plan
// instead of 2 to 8 kB, so the last kKept plans (the plans of a busy
// server's pages as their planners type) stay within about 2 MB. The least
// recently used one is dropped first; every thread of the server shares
// them.
using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

struct DigestHash {
  std::size_t operator()(const Digest& digest) const {
    std::size_t h = 0;
    std::memcpy(&h, digest.data(), sizeof h);
    return h;
  }
};

class VerdictCache {
 public:
  static constexpr std::size_t kKept = 16384;

  // The verdict of `key`, when it was run before.
  std::optional<std::optional<std::string>> find(const Digest& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = by_key_.find(key);
    if (it == by_key_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void keep(const Digest& key, std::optional<std::string> verdict) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (by_key_.count(key)) return;
    order_.emplace_front(key, std::move(verdict));
    by_key_.emplace(key, order_.begin());
    if (order_.size() > kKept) {
      by_key_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  using Entry = std::pair<Digest, std::optional<std::string>>;
  std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<Digest, std::list<Entry>::iterator, DigestHash> by_key_;
};

VerdictCache& verdicts() {
  static VerdictCache cache;
  return cache;
}

// The digest of the plan text and the date: each file's length before its
// bytes, so that no two different sets of files hash the same bytes.
Digest key_of(const PlanFiles& files, const CalendarDate& today) {
  // The library picks the fastest code of this processor once.
  [[maybe_unused]] static const int ready = sodium_init();
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  const auto add = [&](std::string_view bytes) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  };
  for (const std::string* file : {&files.master, &files.children, &files.funding}) {
    add(std::to_string(file->size()) + ':');
    add(*file);
  }
  add(std::to_string(today.year) + '-' + std::to_string(today.month) + '-' + std::to_string(today.day));
  Digest digest;
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

std::optional<std::string> run_for_refusal(const PlanFiles& files, const CalendarDate& today) {
  try {
    run_report_in_memory(files, today);
  } catch (const RunError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> report_refusal(const PlanFiles& files, const CalendarDate& today) {
  const Digest key = key_of(files, today);
  if (std::optional<std::optional<std::string>> known = verdicts().find(key)) return *known;
  std::optional<std::string> verdict = run_for_refusal(files, today);
  verdicts().keep(key, verdict);
  return verdict;
}

std::optional<std::string> report_refusal_run(const PlanFiles& files, const CalendarDate& today) {
  return run_for_refusal(files, today);
}

}  // namespace zor::planning
