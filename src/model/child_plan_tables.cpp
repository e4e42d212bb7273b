#include "model/child_plan_tables.h"

#include "base/run_error.h"

namespace zor {

void clear_for_next_copy(ChildPlanTables& tables) {
  // The listed sums and the tables the projection adds into must be zero for
  // the next copy; the entries the loading, the projection and the report
  // pass only assign hold the same values again once the next copy has
  // assigned them. Clearing those too leaves no entry of this copy behind,
  // so the next copy starts from exactly the state of the first.
  const std::int16_t current_year = tables.current_year;
  const std::int16_t number_of_children = tables.number_of_children;
  tables = ChildPlanTables{};
  tables.current_year = current_year;
  tables.number_of_children = number_of_children;
}

void check_child_index(int c) {
  if (c < 1 || c >= kChildSlots) throw RunError(kSubscriptOutOfRange);
}

void check_number_of_children(const ChildPlanTables& tables) {
  if (tables.number_of_children < 0 || tables.number_of_children >= kChildSlots) {
    throw RunError(kSubscriptOutOfRange);
  }
}

void check_plan_year(int y) {
  if (y < 0 || y > kLastPlanYear) throw RunError(kSubscriptOutOfRange);
}

}  // namespace zor
