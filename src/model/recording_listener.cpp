/*
 * Keeps the simulation's calls as copies in one list, in call order; the lists of rows and of
 * transfers are filtered from it anew on each request.
 */
#include "model/recording_listener.h"

namespace zor {

namespace {

template <typename T>
std::vector<T> events_of(const std::vector<SimulationEvent>& events) {
  std::vector<T> found;
  for (const SimulationEvent& event : events) {
    // get_if gives null for an event of another type, so such events are skipped and the rest keep
    // their order.
    if (const T* item = std::get_if<T>(&event)) found.push_back(*item);
  }
  return found;
}

}  // namespace

void RecordingListener::year_row(const YearRow& row) {
  // Because the row is stored first, it stays recorded even if the next listener throws.
  events_.emplace_back(row);
  if (next_) next_->year_row(row);
}

void RecordingListener::year_end(int child, std::int16_t plan_year) {
  events_.emplace_back(YearEnd{child, plan_year});
  if (next_) next_->year_end(child, plan_year);
}

void RecordingListener::before_transfer(int child, TransferKind kind) {
  events_.emplace_back(BeforeTransfer{child, kind});
  if (next_) next_->before_transfer(child, kind);
}

void RecordingListener::transfer(const TransferLine& line) {
  events_.emplace_back(line);
  if (next_) next_->transfer(line);
}

std::vector<YearRow> RecordingListener::rows() const { return events_of<YearRow>(events_); }

std::vector<TransferLine> RecordingListener::transfers() const { return events_of<TransferLine>(events_); }

}  // namespace zor
