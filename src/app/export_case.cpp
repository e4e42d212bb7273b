#include "app/export_case.h"

#include "app/settings.h"
#include "planning/results_export.h"
#include "recordfiles/plan_files.h"

namespace zor::app {

const std::vector<std::string> kExportFormats = {"csv", "json"};

ExportRequest export_request(const NamedSettings& settings, const CalendarDate& today) {
  ExportRequest request;
  request.date = settings.read("date", date_setting).value_or(today);
  request.format = settings
                       .read("format", [](std::string_view text) { return choice_setting("format", text, kExportFormats); })
                       .value_or("");
  return request;
}

std::string ExportAnswer::json() const { return planning::results_json(results); }
std::string ExportAnswer::csv() const { return planning::results_csv(results); }
std::string ExportAnswer::form(const std::string& format) const { return format == "csv" ? csv() : json(); }

ExportAnswer export_numbers(const PlanFiles& files, const ExportRequest& request) {
  recordfiles::check_fields_decode(files);
  return {planning::results_of(files, request.date.year)};
}

}  // namespace zor::app
