#pragma once

// The whole report run in memory, for a program that prints the exact
// report of a plan inside itself: the three files' bytes (and any
// background documents) as in-memory files, the printer as a string, a
// fixed date, no key ever pressed, no screen and no main program. The
// printed bytes are the bytes zorrep prints on those files on that date.

#include <map>
#include <string>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "platform/memory_files.h"

namespace zor {

// Puts the three files' bytes under their names.
void put_plan_files(MemoryFiles& files, const PlanFiles& plan);

// Runs the report on the files and returns the printer's bytes. `documents`
// holds background documents by file name ("0.DOC"). A run-time error
// propagates as RunError.
std::string run_report_in_memory(const PlanFiles& plan, CalendarDate date,
                                 const std::map<std::string, std::string>& documents = {});
// The same into `printed` (emptied first, its room kept for a caller that
// runs many reports); after a run-time error it holds what the run printed
// before it.
void run_report_in_memory(const PlanFiles& plan, CalendarDate date, std::string& printed,
                          const std::map<std::string, std::string>& documents = {});

}  // namespace zor
