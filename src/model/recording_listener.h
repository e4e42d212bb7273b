#pragma once

// A simulation listener that records every call in order, for tests and for
// exports of the simulation; it can pass each call on to another listener
// (the funding account table) at the same time.

#include <cstdint>
#include <variant>
#include <vector>

#include "model/simulation.h"

namespace zor {

struct YearEnd {
  int child = 0;
  std::int16_t plan_year = 0;

  bool operator==(const YearEnd&) const = default;
};

struct BeforeTransfer {
  int child = 0;
  TransferKind kind = TransferKind::parental;

  bool operator==(const BeforeTransfer&) const = default;
};

// One call of the listener: year_row, year_end, before_transfer or transfer.
using SimulationEvent = std::variant<YearRow, YearEnd, BeforeTransfer, TransferLine>;

class RecordingListener : public SimulationListener {
 public:
  // Records only, or records and passes every call on to `next` (after
  // recording it).
  RecordingListener() = default;
  explicit RecordingListener(SimulationListener* next) : next_(next) {}

  void year_row(const YearRow& row) override;
  void year_end(int child, std::int16_t plan_year) override;
  void before_transfer(int child, TransferKind kind) override;
  void transfer(const TransferLine& line) override;

  // Every call, in the order made.
  const std::vector<SimulationEvent>& events() const { return events_; }
  // The year rows alone, and the transfers alone, in order.
  std::vector<YearRow> rows() const;
  std::vector<TransferLine> transfers() const;
  void clear() { events_.clear(); }

 private:
  SimulationListener* next_ = nullptr;
  std::vector<SimulationEvent> events_;
};

}  // namespace zor
