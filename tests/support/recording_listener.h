#pragma once

// A listener of the copy's model that records every call in order, for the
// tests; it can pass each call on to another listener at the same time.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/copy_run.h"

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

// A call of the copy's steps other than the simulation's: its name (the
// listener function's, e.g. "pre_school_year"), the child (0 for the
// summary), and the plan year or row (0 when it has none).
struct ModelStep {
  std::string step;
  int child = 0;
  int year = 0;

  bool operator==(const ModelStep&) const = default;
};

// One call of the listener: year_row, year_end, before_transfer, transfer,
// or one of the copy's other steps.
using SimulationEvent = std::variant<YearRow, YearEnd, BeforeTransfer, TransferLine, ModelStep>;

class RecordingListener : public CopyListener {
 public:
  // Records only, or records and passes every call on to `next` (after
  // recording it).
  RecordingListener() = default;
  explicit RecordingListener(CopyListener* next) : next_(next) {}

  void year_row(const YearRow& row) override;
  void year_end(int child, std::int16_t plan_year) override;
  void before_transfer(int child, TransferKind kind) override;
  void transfer(const TransferLine& line) override;

  void cost_projection_starts(int c) override { step("cost_projection_starts", c, 0, &CopyListener::cost_projection_starts, c); }
  void pre_school_year(int c, std::int16_t y, double g) override;
  void pre_school_year_counted(int c, std::int16_t y) override;
  void school_years(int c) override { step("school_years", c, 0, &CopyListener::school_years, c); }
  void cost_totals(int c) override { step("cost_totals", c, 0, &CopyListener::cost_totals, c); }
  void simulation_starts(int c) override { step("simulation_starts", c, 0, &CopyListener::simulation_starts, c); }
  void alternatives_computed(int c) override {
    step("alternatives_computed", c, 0, &CopyListener::alternatives_computed, c);
  }
  void narrative_starts(int c) override { step("narrative_starts", c, 0, &CopyListener::narrative_starts, c); }
  void narrative_figures(int c) override { step("narrative_figures", c, 0, &CopyListener::narrative_figures, c); }
  void narrative_balance(int c) override { step("narrative_balance", c, 0, &CopyListener::narrative_balance, c); }
  void summary_starts() override;
  void summary_row_starts(std::int16_t r) override;
  void summary_figure(std::int16_t r, int k, int c) override;
  void summary_row_ends(std::int16_t r) override;
  void summary_totals_start() override;
  void summary_child_total(int k, int c) override;
  void summary_cash_flow_total() override;
  void summary_child_costs(int k, int c) override;
  void summary_costs_total() override;

  // Every call, in the order made.
  const std::vector<SimulationEvent>& events() const { return events_; }
  // The year rows alone, and the transfers alone, in order.
  std::vector<YearRow> rows() const;
  std::vector<TransferLine> transfers() const;
  // The names of the copy's other steps, in order.
  std::vector<std::string> steps() const;
  void clear() { events_.clear(); }

 private:
  template <typename... Args, typename... Given>
  void step(const char* name, int child, int year, void (CopyListener::*call)(Args...), Given... args) {
    events_.emplace_back(ModelStep{name, child, year});
    if (next_) (next_->*call)(args...);
  }

  CopyListener* next_ = nullptr;
  std::vector<SimulationEvent> events_;
};

}  // namespace zor
