/*
 * Turns a RunError thrown by the in-memory report run into its message text; other exceptions pass
 * through to the caller.
 */
#include "planning/report_run.h"

#include "base/run_error.h"
#include "driver/report_in_memory.h"

namespace zor::planning {

std::optional<std::string> report_refusal(const PlanFiles& files, const CalendarDate& today) {
  try {
    run_report_in_memory(files, today);
  } catch (const RunError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace zor::planning
