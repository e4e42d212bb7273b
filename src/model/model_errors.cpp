/*
 * Builds the texts that place a model's run-time error: the child's label first, then the cause.
 */
#include "model/model_errors.h"

namespace zor {

void refuse_child(const RunError& error, int c, const std::string& name, const std::string& where) {
  std::string cause = error.what();
  // An error already worded more fully than the bare overflow text keeps its cause unchanged.
  if (cause == messages::kOverflow && !where.empty()) cause += " in " + where;
  throw RunError(child_label(c, name) + ": " + cause);
}

std::string field_of_year(const char* field, int plan_year) {
  return std::string(field) + " of plan year " + std::to_string(plan_year);
}

}  // namespace zor
