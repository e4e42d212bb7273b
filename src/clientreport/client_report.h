#pragma once

// The client report: one PDF per family for a planner to hand over. Its
// pages, in order:
// - a cover: the family's name, who prepared it (planner and firm), the
//   date, the figures at a glance, the assumptions the figures rest on, and
//   a short statement that they are projections, not guarantees;
// - the family summary (planning/family_summary.h) as tables to read;
// - the scenario table (planning/compare.h): the plan as written and each
//   of its scenarios, with the difference to the plan;
// - the chances (risk/risk_report.h): the plan's and each scenario's chance
//   of every school year paid over the market paths, and each child's extra
//   deposit for the target chance, as `zorplan risk` (--scenario NAME) gives
//   them with the plan's own risk settings (a plan with children);
// - the exact report's pages as zorprint renders them: the report program
//   run in memory on the plan encoded through the one encoder, so its
//   bytes are those zorrep prints on the encoded files on that date.
// The first pages are typeset with Pango on cairo in DejaVu Sans (Debian
// fonts-dejavu-core); the exact pages in DejaVu Sans Mono, as zorprint
// draws them. The PDF's creation date is the report's date and it carries
// no other time: the same plan and date give the same bytes.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "pages/page_renderer.h"
#include "planfile/plan_document.h"

namespace zor::clientreport {

// The fonts a worker keeps from one report to the next (Pango's font map
// and what it caches): loading them is a good part of a report's time. One
// for each thread that makes reports.
class ReportFonts {
 public:
  ReportFonts();
  ~ReportFonts();
  ReportFonts(const ReportFonts&) = delete;
  ReportFonts& operator=(const ReportFonts&) = delete;
  struct Fonts;
  Fonts& fonts() { return *fonts_; }

 private:
  std::unique_ptr<Fonts> fonts_;
};

struct ReportOptions {
  CalendarDate date;                   // "today" everywhere in the report
  std::optional<std::string> planner;  // over the plan's [client] planner (UTF-8)
  std::optional<std::string> firm;     // over its firm
  // The family's name when the plan's [client] gives none (e.g. from the
  // plan file's name).
  std::string fallback_family_name;
  tools::Paper paper = tools::kLetter;
  // The worker's fonts; without them the report loads its own.
  ReportFonts* fonts = nullptr;
  // The threads of each risk run (0: one per core, up to 8); the figures do
  // not depend on it.
  int risk_workers = 0;
};

// The plan's or a scenario's chance figures, as the chance page shows them.
struct ReportChance {
  std::string name;                // "Plan as written" or the scenario's
  double family = 0;               // the chance of every child's every year paid
  std::vector<double> children;    // each child's, in file order
  std::vector<std::optional<double>> per_year;  // each child's extra deposit for the target (none: unreachable)
};

// A plan that cannot be made into a report: its errors (the report program
// would refuse it, a scenario names what it does not have), in plain words.
class ClientReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClientReport {
  std::string pdf;            // the PDF's bytes
  std::string family_name;    // as the cover shows it
  int typeset_pages = 0;      // the cover, summary, scenario and chance pages
  int exact_pages = 0;        // the exact report's pages after them
  std::string printer_bytes;  // the exact report as the report program printed it
  std::vector<std::string> warnings;  // the plan's warnings (planning/plan_checks.h), in plain words
  std::vector<ReportChance> chances;  // the plan as written first, then each scenario
};

// Throws ClientReportError, or std::runtime_error when a font is missing.
ClientReport make_client_report(const PlanDocument& document, const ReportOptions& options);


}  // namespace zor::clientreport
