#pragma once

// What each zorplan command takes, as values: the command table
// (command_table.h) fills them from the command line, the commands act on
// them. A use case's options are its named settings, as given, and the
// request the use case's parser reads from them (src/app), so each value is
// already valid here.

#include <string>
#include <vector>

#include "app/aid_cases.h"
#include "app/check_case.h"
#include "app/client_report_case.h"
#include "app/export_case.h"
#include "app/named_settings.h"
#include "app/planning_cases.h"
#include "app/risk_case.h"

namespace zor::tools {

// zorplan check PLAN / zorplan write PLAN [-C DIR]
struct CheckOptions {
  std::string plan;
  std::string folder = ".";
  app::NamedSettings settings;
  app::CheckRequest request;
};

// zorplan show [-C DIR]
struct FolderOptions {
  std::string folder = ".";
};

// zorplan export [-C DIR] --format csv|json [-o FILE]: the request's
// settings (app/export_case.h) and where the numbers go.
struct ExportOptions {
  std::string folder = ".";
  std::string output;
  app::NamedSettings settings;
  app::ExportRequest request;
};

// Where zorplan summary and solve read the plan: PLAN, or the record
// files of -C DIR.
struct PlanSource {
  std::string plan;
  std::string folder;
};

// zorplan summary / zorplan solve / zorplan risk / zorplan compare /
// zorplan presets: the plan and the named settings of the use case's
// request (app/planning_cases.h, app/risk_case.h), which the command line
// fills and its request is read from.
template <class Request>
struct CaseOptions {
  PlanSource source;
  app::NamedSettings settings;
  Request request;
};
using SummaryOptions = CaseOptions<app::SummaryRequest>;
using SolveOptions = CaseOptions<app::SolveRequest>;
using RiskOptions = CaseOptions<app::RiskRequest>;
using CompareOptions = CaseOptions<app::CompareRequest>;
using PresetsOptions = CaseOptions<app::PresetsRequest>;

// zorplan new [FILE]
struct NewOptions {
  std::string file;
  app::NamedSettings settings;  // date
  CalendarDate date;            // the sample family is dated from it
  bool force = false;
  std::string preset;
};

// zorplan report PLAN... -o OUT: the request's settings
// (app/client_report_case.h).
struct ReportCommandOptions {
  std::vector<std::string> plans;
  std::string output;
  app::NamedSettings settings;
  app::ClientReportRequest request;
};

using PlanAidOptions = CaseOptions<app::PlanAidRequest>;

// zorplan aid --isir FILE [--format text|json] [--cost DOLLARS], or
// zorplan aid PLAN|-C DIR [--date D] [--format text|json]: the records'
// request and the plan's, both read from the same settings.
struct AidOptions {
  std::string isir;
  PlanSource source;
  app::NamedSettings settings;
  app::AidRequest request;
  app::PlanAidRequest plan_request;
};

// zorplan colleges TEXT|--id ID [--date D] [--format text|json]
struct CollegesOptions {
  app::NamedSettings settings;
  app::CollegesRequest request;
};

}  // namespace zor::tools
