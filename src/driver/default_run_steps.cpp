// The wiring of the real subsystems into the driver's steps, in one place.

#include "background/background_documents.h"
#include "driver/run_driver.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"
#include "reports/report_pass.h"

namespace zor {

RunSteps default_run_steps() {
  RunSteps steps;
  steps.project_child = project_child;
  steps.prepare_report = prepare_report;
  steps.run_report_pass = run_report_pass;
  steps.print_background_documents = print_background_documents;
  steps.clear_for_next_copy = clear_for_next_copy;
  steps.copies_repeat_alike = true;
  return steps;
}

}  // namespace zor
