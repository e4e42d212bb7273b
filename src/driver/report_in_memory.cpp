/*
 * Runs the whole report on memory-only platform parts, so the printer's bytes end up in a string.
 * The overload that returns a string calls the one that fills the caller's, which builds a new
 * platform for each run.
 */
#include "driver/report_in_memory.h"

#include "driver/run_driver.h"
#include "input/input_files.h"

namespace zor {

void put_plan_files(MemoryFiles& files, const PlanFiles& plan) {
  files.files[kMasterFileName] = plan.master;
  files.files[kChildrenFileName] = plan.children;
  files.files[kFundingFileName] = plan.funding;
}

std::string run_report_in_memory(const PlanFiles& plan, CalendarDate date,
                                 const std::map<std::string, std::string>& documents) {
  std::string printed;
  run_report_in_memory(plan, date, printed, documents);
  return printed;
}

void run_report_in_memory(const PlanFiles& plan, CalendarDate date, std::string& printed,
                          const std::map<std::string, std::string>& documents) {
  MemoryFiles files;
  files.files = documents;
  // Put after the documents, so that a document under a plan file's name gives way to the plan's
  // bytes.
  put_plan_files(files, plan);
  StringPrinter printer;
  // The printer borrows the caller's buffer; both ways out swap it back.
  printer.bytes.swap(printed);
  printer.bytes.clear();
  NoKeyboard keyboard;
  NoScreen screen;
  FixedClock clock(date);
  NoProgramStarter program_starter;
  Platform platform{files, printer, keyboard, screen, clock, program_starter};
  try {
    run_report(platform, default_run_steps());
  } catch (...) {
    printed.swap(printer.bytes);
    throw;
  }
  printed.swap(printer.bytes);
}

}  // namespace zor
