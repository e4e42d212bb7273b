/*
 * Stores each call as one event in a single list, so the order between simulation events and the
 * copy's other steps is kept, and then passes the call with its full arguments to the next
 * listener, if there is one. The simulation's four calls have event types of their own; the rest
 * go through step, which stores a name and two numbers. The queries filter that list afresh each
 * time and return copies.
 */
#include "support/recording_listener.h"

namespace zor {

namespace {

// Picks out the events of one type in their original order. get_if gives null for an event that
// holds another type, which is then skipped.
template <typename T>
std::vector<T> events_of(const std::vector<SimulationEvent>& events) {
  std::vector<T> found;
  for (const SimulationEvent& event : events) {
    if (const T* item = std::get_if<T>(&event)) found.push_back(*item);
  }
  return found;
}

}  // namespace

void RecordingListener::year_row(const YearRow& row) {
  events_.emplace_back(row);
  // Recording comes first, so the event is kept even if the next listener throws.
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

void RecordingListener::pre_school_year(int c, std::int16_t y, double g) {
  // The c and y before the member pointer are what is recorded; those after it are the arguments
  // passed on. Here g is passed on but not stored, so calls that differ only in g give equal
  // events.
  step("pre_school_year", c, y, &CopyListener::pre_school_year, c, y, g);
}

void RecordingListener::pre_school_year_counted(int c, std::int16_t y) {
  step("pre_school_year_counted", c, y, &CopyListener::pre_school_year_counted, c, y);
}

void RecordingListener::summary_starts() { step("summary_starts", 0, 0, &CopyListener::summary_starts); }

void RecordingListener::summary_row_starts(std::int16_t r) {
  step("summary_row_starts", 0, r, &CopyListener::summary_row_starts, r);
}

void RecordingListener::summary_figure(std::int16_t r, int k, int c) {
  // The row goes into the event's year field. k is left out of the event, so the figures of one
  // row and child look alike in the record, while the next listener receives all three values.
  step("summary_figure", c, r, &CopyListener::summary_figure, r, k, c);
}

void RecordingListener::summary_row_ends(std::int16_t r) {
  step("summary_row_ends", 0, r, &CopyListener::summary_row_ends, r);
}

void RecordingListener::summary_totals_start() {
  step("summary_totals_start", 0, 0, &CopyListener::summary_totals_start);
}

void RecordingListener::summary_child_total(int k, int c) {
  // Totals belong to no row, hence the 0; k is again only passed on.
  step("summary_child_total", c, 0, &CopyListener::summary_child_total, k, c);
}

void RecordingListener::summary_cash_flow_total() {
  step("summary_cash_flow_total", 0, 0, &CopyListener::summary_cash_flow_total);
}

void RecordingListener::summary_child_costs(int k, int c) {
  step("summary_child_costs", c, 0, &CopyListener::summary_child_costs, k, c);
}

void RecordingListener::summary_costs_total() {
  step("summary_costs_total", 0, 0, &CopyListener::summary_costs_total);
}

std::vector<YearRow> RecordingListener::rows() const { return events_of<YearRow>(events_); }

std::vector<TransferLine> RecordingListener::transfers() const { return events_of<TransferLine>(events_); }

std::vector<std::string> RecordingListener::steps() const {
  std::vector<std::string> names;
  // Year rows, year ends and transfer events are not among these names; use events() to check how
  // they interleave with the steps.
  for (const ModelStep& step : events_of<ModelStep>(events_)) names.push_back(step.step);
  return names;
}

}  // namespace zor
