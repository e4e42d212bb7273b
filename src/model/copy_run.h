#pragma once

// The model of one copy's report pass, in one place: for each reported
// child in file order the report-pass adjustments and the pre-school
// gifts/grants of its cost projection, its funding account simulation with
// the rollover to the next child and the alternatives, and the figures of
// its funding analysis; after the last child the cash flow summary's
// figures, row totals and totals. Everything it computes stays in the child
// plan tables.
//
// What the report prints is told to a listener at the point where the
// report prints it, between the model's steps: the report reads the tables
// as far as the model has come, so a run that ends in the middle (an
// overflow, the escape key at a page break, a failing printer) has printed
// exactly what it had printed before. A listener that only wants the
// numbers (an export, a test, a benchmark) overrides nothing or little.

#include <cstdint>

#include "input/plan.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"
#include "model/simulation.h"

namespace zor {

class CopyListener : public SimulationListener {
 public:
  // Child c's cost projection: it starts (before the report-pass
  // adjustments); a year y before school, whose row shows the gift amount
  // g, and then, after the model has counted its pre-school gifts/grants,
  // the end of that row; the school years (after both adjustments); the
  // TOTAL row's figures.
  virtual void cost_projection_starts(int c) { static_cast<void>(c); }
  virtual void pre_school_year(int c, std::int16_t y, double g) {
    static_cast<void>(c);
    static_cast<void>(y);
    static_cast<void>(g);
  }
  virtual void pre_school_year_counted(int c, std::int16_t y) {
    static_cast<void>(c);
    static_cast<void>(y);
  }
  virtual void school_years(int c) { static_cast<void>(c); }
  virtual void cost_totals(int c) { static_cast<void>(c); }

  // Child c's funding account simulation starts; its years and transfers
  // come as the SimulationListener's calls; then its alternatives are
  // computed.
  virtual void simulation_starts(int c) { static_cast<void>(c); }
  virtual void alternatives_computed(int c) { static_cast<void>(c); }

  // Child c's funding analysis: it starts; its figures up to the
  // contributions line are computed (the gifts adjustment, the trust fund
  // earnings, the rollover received and the contributions); the combined
  // balance is computed.
  virtual void narrative_starts(int c) { static_cast<void>(c); }
  virtual void narrative_figures(int c) { static_cast<void>(c); }
  virtual void narrative_balance(int c) { static_cast<void>(c); }

  // The cash flow summary: it starts (its children, names and row count
  // are set); row r starts; the figure of its k-th child c (k from 0) is
  // computed and counted into the child's total and the row total; the row
  // total is complete. Then the TOTAL row: it starts, each child's total
  // comes before it is added to the grand total, then the grand total; the
  // same for the COSTS row with each child's total future costs.
  virtual void summary_starts() {}
  virtual void summary_row_starts(std::int16_t r) { static_cast<void>(r); }
  virtual void summary_figure(std::int16_t r, int k, int c) {
    static_cast<void>(r);
    static_cast<void>(k);
    static_cast<void>(c);
  }
  virtual void summary_row_ends(std::int16_t r) { static_cast<void>(r); }
  virtual void summary_totals_start() {}
  virtual void summary_child_total(int k, int c) {
    static_cast<void>(k);
    static_cast<void>(c);
  }
  virtual void summary_cash_flow_total() {}
  virtual void summary_child_costs(int k, int c) {
    static_cast<void>(k);
    static_cast<void>(c);
  }
  virtual void summary_costs_total() {}
};

// The report pass's model of one copy whose children have been loaded,
// projected and prepared (prepare_report): every reported child's steps in
// file order, then the cash flow summary's. `fall_spring` is the settled
// Fall/Spring adjustment ("Y" or "N"). An overflow names the child (or the
// summary) and what was being stored.
void run_copy(ChildPlanTables& tables, char fall_spring, CopyListener& listener);

// Child c made ready for its simulation, as its report makes it: the
// first school year adjusted (adjust_first_school_year), then
// `before_school_rows` (what the report does with the adjusted first year
// before its school rows: the cost projection's rows before school), then
// the years until school taken off the school years. The report's cost
// projection and the risk's market paths take each child so.
template <class BeforeSchoolRows>
void prepare_child(ChildPlanTables& tables, int c, char fall_spring, BeforeSchoolRows&& before_school_rows) {
  adjust_first_school_year(tables, c, fall_spring);
  before_school_rows();
  take_off_years_until_school(tables, c);
}
inline void prepare_child(ChildPlanTables& tables, int c, char fall_spring) {
  prepare_child(tables, c, fall_spring, [] {});
}

// The model steps of child c's three report blocks, in this order.
void run_child(ChildPlanTables& tables, int c, char fall_spring, CopyListener& listener);
// The cost projection's: the report-pass adjustments, the pre-school
// gifts/grants counted into the TOTAL row's gifts/grants, its deposits.
void run_cost_projection(ChildPlanTables& tables, int c, char fall_spring, CopyListener& listener);
// The funding account table's: the simulation, what the previous child's
// rollover brought this child, the rollover to the next child and the
// alternatives.
void run_funding_accounts(ChildPlanTables& tables, int c, char fall_spring, CopyListener& listener);
// The funding analysis's: the gifts adjustment, the trust fund earnings, the
// rollover received and the contributions, and the combined balance.
void run_funding_analysis(ChildPlanTables& tables, int c, CopyListener& listener);

// The cash flow summary's figures and totals, after the last child.
void run_cash_flow_summary(ChildPlanTables& tables, char fall_spring, CopyListener& listener);

// One copy loaded from the three files' bytes as the report program loads
// it into tables that are clear: the settled Fall/Spring adjustment of the
// master record, the children counted (more than seven refused), each child
// projected from its records in file order, then the report preparation.
// Returns the run values the projection used.
ProjectionContext load_copy(ChildPlanTables& tables, const PlanFiles& files, std::int16_t current_year);

// Loads the copy into clear tables and runs its model (nothing when the
// children file holds no child), as the report program would in
// `current_year`: what the export, the tests and the benchmarks use.
void run_model(ChildPlanTables& tables, const PlanFiles& files, std::int16_t current_year, CopyListener& listener);

}  // namespace zor
