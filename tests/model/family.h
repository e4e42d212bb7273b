#pragma once

// Families for the model tests: plans written into the record layouts by the
// plan encoder and loaded into the child plan tables the way a copy loads
// them (project every child, then the report preparation).

#include <cstdint>
#include <string>
#include <string_view>

#include "input/input_files.h"
#include "input/plan.h"
#include "input/record_layout.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"

namespace zortest {

inline constexpr std::int16_t kYear = 2026;  // the current year of every test

// The child of the worked examples: school starting `years_from_now` after
// the current year, one cost group of 4 years with present cost 100,
// gifts/grants 10 and student earnings 20, inflation 5 %.
inline zor::PlanChild example_child(const std::string& name, int years_from_now) {
  zor::PlanChild child;
  child.name = name;
  child.school_start_year = std::to_string(kYear + years_from_now);
  child.cost_groups[0] = {100, 10, 20, 4};
  child.inflation_rate = 5;
  return child;
}

inline zor::Plan family_of(std::initializer_list<zor::PlanChild> children) {
  zor::Plan plan;
  plan.children = children;
  return plan;
}

inline std::string_view funding_record(const zor::PlanFiles& files, int c) {
  return zor::record_of(files.funding, c, zor::kFundingRecordLength);
}

inline std::string_view children_record(const zor::PlanFiles& files, int c) {
  return zor::record_of(files.children, c, zor::kChildRecordLength);
}

// Overwrites one field of child c's funding record with raw text, for
// values the plan encoder refuses to write (the report program must still
// read them).
inline void put_funding_field(zor::PlanFiles& files, int c, zor::FieldSpan field, std::string_view text) {
  std::string bytes(text);
  bytes.resize(static_cast<std::size_t>(field.width), ' ');
  files.funding.replace(static_cast<std::size_t>(c - 1) * zor::kFundingRecordLength + field.first - 1,
                        bytes.size(), bytes);
}

// Loads and projects every child of the files, as one copy does before its
// report preparation (with the Fall/Spring adjustment given here, whatever
// the master record says).
inline void project_family(zor::ChildPlanTables& tables, const zor::PlanFiles& files, char fall_spring) {
  tables.current_year = kYear;
  tables.number_of_children = zor::number_of_children(static_cast<std::int64_t>(files.children.size()));
  const zor::ProjectionContext context{kYear, fall_spring};
  for (int c = 1; c <= tables.number_of_children; ++c) {
    const zor::FundingRecord funding(funding_record(files, c));
    zor::project_child(tables, c, funding, children_record(files, c), context);
  }
}

// The same, followed by the report preparation.
inline void load_family(zor::ChildPlanTables& tables, const zor::PlanFiles& files, char fall_spring) {
  project_family(tables, files, fall_spring);
  zor::prepare_report(tables);
}

inline void load_family(zor::ChildPlanTables& tables, const zor::Plan& plan, char fall_spring) {
  load_family(tables, zor::encode_plan(plan), fall_spring);
}

}  // namespace zortest
