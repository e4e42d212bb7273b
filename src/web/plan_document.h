#pragma once

// The plan document of the API: a family's plan as JSON with the keys and
// nesting of the TOML plan file ({"settings": {...}, "children": [{...,
// "cost_groups": [{...}]}]}). It is stored as it was given; every document
// goes through validate_plan_json before it is stored or used, so that a
// document the record files cannot hold is refused naming its field.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/calendar_date.h"
#include "input/plan.h"

namespace zor::web {

// Key order as given, so that a stored document reads as it was written.
using PlanDocument = nlohmann::ordered_json;

struct ValidPlan {
  Plan plan;
  PlanFiles files;  // the plan through the one encoder
};

// Reads the document with the plan file's reader (the JSON becomes the
// equivalent TOML table), encodes it with the one encoder, and runs the
// report on it as of `date` in memory, so that a plan the report program
// would refuse is refused here. Throws ApiError(400) naming the field
// (`prefix` + the path within the document, arrays counted from 0) and the
// reason. `existing`: the record files whose unused bytes the encoding keeps.
ValidPlan validate_plan_json(const PlanDocument& document, CalendarDate date, const std::string& prefix = "plan",
                             const PlanFiles* existing = nullptr);

// A document from TOML plan text, with the keys as written; ApiError(400)
// when the text is not a readable plan (the reason gives the line).
PlanDocument plan_document_from_toml(std::string_view text, const std::string& prefix = "plan");

// A document holding every field of the plan, each number in the shortest
// decimal form that is stored as the same value (for plans decoded from
// record files).
PlanDocument plan_document_from_plan(const Plan& plan);

// The plan of three record files: the report program's decoding, except
// that child names keep the file's text (the report prints them up to the
// first blank, in capitals, either way). ApiError(400) for files the report
// program cannot read.
Plan plan_from_record_files(const PlanFiles& files, const std::string& prefix = "files");

}  // namespace zor::web
