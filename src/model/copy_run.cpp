#include "model/copy_run.h"

#include <cmath>
#include <string>

#include "base/run_error.h"
#include "base/stored_numbers.h"
#include "model/alternatives.h"
#include "model/choices.h"
#include "model/model_errors.h"
#include "model/projection.h"

namespace zor {

namespace {

constexpr std::size_t kSummaryNameWidth = 7;

// Runs one computation of child c's model; a run-time error it throws names
// the child and `field` (of plan year y when y is above 0).
template <typename Compute>
void child_step(const ChildPlan& child, int c, const char* field, int y, Compute&& compute) {
  try {
    compute();
  } catch (const RunError& error) {
    refuse_child(error, c, child.child_name, y > 0 ? field_of_year(field, y) : std::string(field));
  }
}

// The same for a total of the cash flow summary, which belongs to no child.
template <typename Compute>
void summary_step(const char* field, Compute&& compute) {
  try {
    compute();
  } catch (const RunError& error) {
    std::string cause = error.what();
    if (cause == messages::kOverflow) cause += std::string(" in ") + field;
    throw RunError("Cash flow summary: " + cause);
  }
}

// The cost projection's model: the first adjustment, the pre-school
// gifts/grants counted once for every year before school, the second
// adjustment and the TOTAL row's deposits.
}  // namespace

void run_cost_projection(ChildPlanTables& tables, int c, char fall_spring, CopyListener& listener) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  listener.cost_projection_starts(c);
  prepare_child(tables, c, fall_spring, [&] {
    child.cost_total_gifts_grants = child.total_gifts_grants;
    for (std::int16_t y = 1; y <= child.first_school_year - 1; ++y) {
      // The row's gift amount: the pre-school gifts/grants, with the year's
      // moved deposit when it counts; only the pre-school amount is counted.
      double g = child.pre_school_gifts;
      if (counts_moved_deposits(child.deposits_to_student)) g = g + child.gifts_grants[y];
      listener.pre_school_year(c, y, g);
      child_step(child, c, "the total gifts/grants", y, [&] { add_to(child.cost_total_gifts_grants, child.pre_school_gifts); });
      listener.pre_school_year_counted(c, y);
    }
  });
  listener.school_years(c);
  child_step(child, c, "the total deposits", 0, [&] {
    child.cost_total_deposits =
        store_single(static_cast<double>(child.cost_total_gifts_grants) + child.total_student_earnings);
  });
  listener.cost_totals(c);
}

namespace {

// What a pending transfer of the rollover brought child c: its amount when
// it went to child c in a plan year that c's simulation covered (1 to its
// last simulated plan year), otherwise nothing.
float received_by(const PendingTransfer& pending, int c, std::int16_t last_simulated_plan_year) {
  const bool simulated = pending.plan_year >= 1 && pending.plan_year <= last_simulated_plan_year;
  return pending.child == c && simulated ? pending.amount : 0.0f;
}

}  // namespace

// The funding analysis's figures. The gifts adjustment takes the planned
// parental contributions, as the simulation summed them, off gifts/grants
// that exceed them, and a negative total shows as 0. The contributions line
// names the rollover the child received, both transfers, counted once: the
// simulation has already counted a received parental transfer among the
// planned parental contributions when the child's deposits are its annual
// deposits ("N"), so that one is taken off before the rollover is added.
// The combined balance is the sum of the years that ended below zero when
// there are any, otherwise the last year's fund ending balance.
void run_funding_analysis(ChildPlanTables& tables, int c, CopyListener& listener) {
  check_child_index(c);
  ChildPlan& child = tables.child[c];
  listener.narrative_starts(c);
  const double planned_contributions = child.planned_parental_contributions;
  child_step(child, c, "the total gifts/grants after the gifts adjustment", 0, [&] {
    float gifts = child.cost_total_gifts_grants;
    if (gifts > planned_contributions) gifts = store_single(gifts - planned_contributions);
    if (gifts < 0) gifts = 0;
    child.narrative_gifts_grants = gifts;
  });
  child.trust_fund_earnings =
      (static_cast<double>(child.school_years) + 1) * child.trust_assets * child.trust_yield / 100;
  child_step(child, c, "the rollover received", 0, [&] {
    child.rollover_received =
        store_single(static_cast<double>(child.parental_rollover_received) + child.student_rollover_received);
  });
  const double counted_already =
      counts_annual_deposits(child.deposits_to_student) ? child.parental_rollover_received : 0.0;
  child.contributions_shown = planned_contributions - counted_already + child.rollover_received;
  listener.narrative_figures(c);

  double combined = child.fund_ending_balance[child.last_simulated_plan_year];
  if (child.negative_balance_total < 0) combined = child.negative_balance_total;
  child.combined_balance = store_single(combined);
  listener.narrative_balance(c);
}

void run_funding_accounts(ChildPlanTables& tables, int c, char fall_spring, CopyListener& listener) {
  check_child_index(c);
  listener.simulation_starts(c);
  simulate_child(tables, c, fall_spring, listener);
  // What the previous child's rollover gave, before this child's rollover
  // takes it out of its deposits again.
  ChildPlan& receiver = tables.child[c];
  receiver.parental_rollover_received =
      received_by(tables.simulation.pending_parental, c, receiver.last_simulated_plan_year);
  receiver.student_rollover_received =
      received_by(tables.simulation.pending_student, c, receiver.last_simulated_plan_year);
  rollover(tables, c, listener);
  child_step(receiver, c, "the alternatives", 0, [&] { alternatives_final_step(tables, c); });
  listener.alternatives_computed(c);
}

void run_child(ChildPlanTables& tables, int c, char fall_spring, CopyListener& listener) {
  run_cost_projection(tables, c, fall_spring, listener);
  run_funding_accounts(tables, c, fall_spring, listener);
  run_funding_analysis(tables, c, listener);
}

void run_cash_flow_summary(ChildPlanTables& tables, char fall_spring, CopyListener& listener) {
  check_number_of_children(tables);
  CashFlowSummary& summary = tables.summary;
  summary = CashFlowSummary{};
  for (int c = 1; c <= tables.number_of_children; ++c) {
    ChildPlan& child = tables.child[c];
    if (child.report_flag != 'Y') continue;
    summary.children[static_cast<std::size_t>(summary.child_count++)] = static_cast<std::int16_t>(c);
    child.summary_name = child.child_name.substr(0, kSummaryNameWidth);
  }
  const std::int16_t span = tables.family_plan_span();
  summary.row_count = static_cast<std::int16_t>(splits_school_years(fall_spring) ? span + 1 : span);
  check_plan_year(summary.row_count);
  listener.summary_starts();

  // A child's figure of a year: the scheduled parental deposit, the
  // magnitude of a negative fund ending balance, and the deposit moved to
  // the student account when it counts. Its positive figures make the
  // child's total; all of them, whatever their sign, the row total.
  for (std::int16_t r = 1; r <= summary.row_count; ++r) {
    listener.summary_row_starts(r);
    float row_total = 0;
    for (int k = 0; k < summary.child_count; ++k) {
      const int c = summary.children[static_cast<std::size_t>(k)];
      ChildPlan& child = tables.child[c];
      child_step(child, c, "the cash flow figure", r, [&] {
        float figure = child.annual_deposit[r];
        if (child.fund_ending_balance[r] < 0) add_to(figure, std::fabs(child.fund_ending_balance[r]));
        if (counts_moved_deposits(child.deposits_to_student)) add_to(figure, child.deposit_to_student_account[r]);
        child.cash_flow_figure[r] = figure;
        if (figure > 0) add_to(child.child_cash_flow_total, figure);
      });
      summary_step("the row total", [&] { add_to(row_total, child.cash_flow_figure[r]); });
      listener.summary_figure(r, k, c);
    }
    summary.row_total[r] = row_total;
    listener.summary_row_ends(r);
  }

  listener.summary_totals_start();
  for (int k = 0; k < summary.child_count; ++k) {
    const int c = summary.children[static_cast<std::size_t>(k)];
    listener.summary_child_total(k, c);
    summary_step("the TOTAL row", [&] { add_to(summary.cash_flow_grand_total, tables.child[c].child_cash_flow_total); });
  }
  listener.summary_cash_flow_total();
  for (int k = 0; k < summary.child_count; ++k) {
    const int c = summary.children[static_cast<std::size_t>(k)];
    listener.summary_child_costs(k, c);
    summary_step("the COSTS row", [&] { add_to(summary.future_costs_grand_total, tables.child[c].total_future_costs); });
  }
  listener.summary_costs_total();
}

void run_copy(ChildPlanTables& tables, char fall_spring, CopyListener& listener) {
  check_number_of_children(tables);
  for (int c = 1; c <= tables.number_of_children; ++c) {
    if (tables.child[c].report_flag == 'Y') run_child(tables, c, fall_spring, listener);
  }
  run_cash_flow_summary(tables, fall_spring, listener);
}

ProjectionContext load_copy(ChildPlanTables& tables, const PlanFiles& files, std::int16_t current_year) {
  const ProjectionContext context{current_year, settled_fall_spring(decode_run_settings(files.master).fall_spring)};
  tables.current_year = current_year;
  tables.number_of_children = number_of_children(static_cast<std::int64_t>(files.children.size()));
  for (int c = 1; c <= tables.number_of_children; ++c) {
    const FundingRecord funding(record_of(files.funding, c, kFundingRecordLength));
    project_child(tables, c, funding, record_of(files.children, c, kChildRecordLength), context);
  }
  if (tables.number_of_children != 0) prepare_report(tables);
  return context;
}

void run_model(ChildPlanTables& tables, const PlanFiles& files, std::int16_t current_year, CopyListener& listener) {
  const ProjectionContext context = load_copy(tables, files, current_year);
  if (tables.number_of_children != 0) run_copy(tables, context.fall_spring, listener);
}

}  // namespace zor
