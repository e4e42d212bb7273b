#include "planning/report_run.h"

#include <cstddef>
#include <list>
#include <mutex>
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
// whole report run. The last kKept texts (2 to 8 kB each) are kept, the least recently used
// one dropped first; every thread of the server shares them.
class VerdictCache {
 public:
  static constexpr std::size_t kKept = 1024;

  // The verdict of `key`, when it was run before.
  std::optional<std::optional<std::string>> find(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = by_key_.find(key);
    if (it == by_key_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void keep(std::string key, std::optional<std::string> verdict) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (by_key_.count(key)) return;
    order_.emplace_front(std::move(key), std::move(verdict));
    by_key_.emplace(order_.front().first, order_.begin());
    if (order_.size() > kKept) {
      by_key_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  using Entry = std::pair<std::string, std::optional<std::string>>;
  std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_key_;
};

VerdictCache& verdicts() {
  static VerdictCache cache;
  return cache;
}

// The plan text and the date as one key: each file's length before its
// bytes, so that no two different sets of files give the same key.
std::string key_of(const PlanFiles& files, const CalendarDate& today) {
  std::string key;
  key.reserve(files.master.size() + files.children.size() + files.funding.size() + 48);
  for (const std::string* file : {&files.master, &files.children, &files.funding}) {
    key += std::to_string(file->size());
    key += ':';
    key += *file;
  }
  key += std::to_string(today.year) + '-' + std::to_string(today.month) + '-' + std::to_string(today.day);
  return key;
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
  std::string key = key_of(files, today);
  if (std::optional<std::optional<std::string>> known = verdicts().find(key)) return *known;
  std::optional<std::string> verdict = run_for_refusal(files, today);
  verdicts().keep(std::move(key), verdict);
  return verdict;
}

std::optional<std::string> report_refusal_run(const PlanFiles& files, const CalendarDate& today) {
  return run_for_refusal(files, today);
}

}  // namespace zor::planning
