#pragma once

// The results as JSON and CSV (`zorplan export`, the workbench's export):
// the numbers behind the printed report, for a spreadsheet or a program.
// docs/export-columns.md lists every column with its meaning and sign.
//
// JSON: one object with "schema_version", the run's values, one object per
// child (its years, transfers, totals, narrative figures, alternatives and
// cash flow column) and the cash flow summary. An alternative that the
// report does not offer (no shortage) is null.
//
// CSV: six tables, each with its header line, separated by an empty line:
// the years, the children, the transfers, the cash flow summary's figures,
// its row totals, and the family's values. Lines end with CR LF; a value
// that does not apply is an empty field.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "planning/results.h"

namespace zor::planning {

// The version of the export's JSON (and of its CSV tables): 2. Version 1,
// the first export, had no version field.
inline constexpr int kExportSchemaVersion = 2;

nlohmann::ordered_json results_json_value(const Results& results);
std::string results_json(const Results& results);
std::string results_csv(const Results& results);

// The header of each CSV table, in order: for the docs' table and its
// test.
std::vector<std::vector<std::string>> results_csv_headers();

}  // namespace zor::planning
