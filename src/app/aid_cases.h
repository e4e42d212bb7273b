#pragma once

// The federal aid's answers as use cases: the Student Aid Index of each of
// the processor's records (ISIR lines of the 2026-27 award year) with its
// figures, the Pell indicators and, at a cost of attendance, the Pell
// Grant; and the named colleges whose name, city or state a text names,
// with their published costs and net prices. Each request is read from the
// named settings (zorplan aid's and colleges' options); each answer gives
// its JSON and text forms. And the plan's aid: the reading after the
// expected grants with each child's owner scenario (zorplan aid PLAN, the
// API's family aid).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "aid/college_costs.h"
#include "aid/isir_application.h"
#include "aid/pell_grant.h"
#include "aid/student_aid_index.h"
#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "planning/aid_estimate.h"
#include "planning/named_colleges.h"

namespace zor::app {

extern const std::vector<std::string> kAidFormats;  // text, json

// `format` (text or json) and `cost` (a full-time year's cost of
// attendance in whole dollars, 1 to 10,000,000: the Pell Grant at it).
struct AidRequest {
  std::string format = "text";
  std::optional<std::int64_t> cost;
};
AidRequest aid_request(const NamedSettings& settings);

// One record's answer.
struct RecordAnswer {
  std::size_t line = 0;
  aid::IsirApplication application;
  std::optional<aid::SaiResult> result;
  std::optional<aid::PellGrant> pell;
};

struct AidAnswer {
  std::vector<RecordAnswer> records;

  std::string json() const;
  // Each record, then the counts per formula.
  std::string text() const;
  std::string form(const std::string& format) const;
};

// The records' file failed at line `line` (from 1).
class AidFileError : public std::runtime_error {
 public:
  AidFileError(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// Every record of the lines of `isir`, in order; a record that cannot be
// read is that record's answer.
AidAnswer student_aid(std::istream& isir, const AidRequest& request);

// `text` (a part of a name or a city, or a state's two letters, or both:
// "springfield, MA") or `id` (one college by its College Scorecard id, with
// what its costs come to for each choice on `date`, the date's academic
// year); one of the two. `format` (text or json).
struct CollegesRequest {
  std::optional<std::string> text;
  std::optional<std::string> id;
  CalendarDate date;
  std::string format = "text";
};
CollegesRequest colleges_request(const NamedSettings& settings, const CalendarDate& today);

// What a child's cost group gets from a college for one choice.
struct CollegeChoiceCost {
  bool out_of_state = false;
  bool off_campus = false;
  planning::NamedCollegeCost cost;
};

struct FoundCollege {
  const aid::College* college = nullptr;
  // Asked by id: each choice the file has figures for.
  std::vector<CollegeChoiceCost> choices;
};

struct CollegesAnswer {
  CollegesRequest request;
  std::size_t count = 0;            // how many were found
  std::vector<FoundCollege> listed; // at most the bound asked for

  // {"text"|"id", "count", "colleges": [...]}.
  std::string json() const;
  std::string text() const;
  std::string form(const std::string& format) const;
};
// `most_listed`: at most so many listed (none: all).
CollegesAnswer colleges(const CollegesRequest& request, std::optional<std::size_t> most_listed = std::nullopt);

// The plan's aid: `date` and `format` (text or json).
struct PlanAidRequest {
  CalendarDate date;
  std::string format = "text";
};
PlanAidRequest plan_aid_request(const NamedSettings& settings, const CalendarDate& today);

// A child's student account held the other way.
struct OwnerScenario {
  int child = 0;  // from 1
  planning::AccountOwner held = planning::AccountOwner::student;
  double total_pell = 0;
  double total_pell_as_written = 0;
  std::optional<planning::ClosingDeposit> level;
};

struct PlanAidAnswer {
  // Nothing for a plan without the family's finances.
  std::optional<planning::AfterGrants> reading;
  planning::FamilySummary at_price;  // the plan as written, at the published price
  std::vector<OwnerScenario> owner_scenario;

  // {"finances": false}, or {"finances": true, "estimate": true,
  // "after_expected_grants": {...}, "owner_scenario": [...]}.
  std::string json() const;
  // The reading after the expected grants, then each child's owner scenario.
  std::string text() const;
  std::string form(const std::string& format) const;
};
// The reading after the expected grants of the checked plan `plan` of
// `document` and, child by child, the same reading with that child's
// student account held the other way (the owner scenario).
PlanAidAnswer plan_aid(const PlanDocument& document, const Plan& plan, const PlanAidRequest& request);

}  // namespace zor::app
