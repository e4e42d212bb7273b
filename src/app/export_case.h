#pragma once

// The export of the numbers behind the printed report, for a spreadsheet,
// as a use case: the model of one copy of the analysis run on the record
// files without printing (planning/results.h), in the form the request
// names (docs/export-columns.md lists the columns). zorplan export and the
// workbench's export of a family or of a typed plan give these bytes.

#include <string>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planning/results.h"

namespace zor::app {

extern const std::vector<std::string> kExportFormats;  // csv, json

// `date` (default `today`: the report's current year is its year) and
// `format`, which has no default: left out, the request has none.
struct ExportRequest {
  CalendarDate date;
  std::string format;
};
ExportRequest export_request(const NamedSettings& settings, const CalendarDate& today);

struct ExportAnswer {
  planning::Results results;

  std::string json() const;
  std::string csv() const;
  std::string form(const std::string& format) const;
};

// Throws RunError naming the first field of the files that cannot be
// stored, or the model's refusal of the plan (8 or more children included).
ExportAnswer export_numbers(const PlanFiles& files, const ExportRequest& request);

}  // namespace zor::app
