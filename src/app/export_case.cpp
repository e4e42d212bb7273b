/*
 * Runs the model on a plan's record files and gives its numbers as CSV or JSON. Of the request's
 * date only the year reaches the model.
 */
#include "app/export_case.h"

#include "app/settings.h"
#include "planning/results_export.h"
#include "recordfiles/plan_files.h"

namespace zor::app {

const std::vector<std::string> kExportFormats = {"csv", "json"};

ExportRequest export_request(const NamedSettings& settings, const CalendarDate& today) {
  ExportRequest request;
  request.date = date_in(settings, today);
  // The empty default lets a caller see that no format was named; form would give JSON for it.
  request.format = choice_in(settings, "format", kExportFormats, "");
  return request;
}

std::string ExportAnswer::json() const { return planning::results_json(results); }
std::string ExportAnswer::csv() const { return planning::results_csv(results); }
std::string ExportAnswer::form(const std::string& format) const { return format == "csv" ? csv() : json(); }

ExportAnswer export_numbers(const PlanFiles& files, const ExportRequest& request) {
  // Comes first so that a field that cannot be stored is reported before the model runs.
  recordfiles::check_fields_decode(files);
  return {planning::results_of(files, request.date.year)};
}

}  // namespace zor::app
