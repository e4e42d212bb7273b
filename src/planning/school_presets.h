#pragma once

// School-type presets: published average yearly costs of a school type
// (tuition and fees, housing and food) and a typical yearly growth of them,
// from data/school-costs.csv, built into the program. A preset fills a
// child's cost groups: one group of `school_years` years whose present
// cost is tuition and fees + housing and food of the newest academic year
// the file gives for the type, grown by the type's growth to the plan's
// current year; the child keeps the gifts/grants and student
// earnings of its first cost group; the other groups are emptied. The
// child's cost inflation becomes the preset's growth unless the child (or
// the scenario that names the preset) sets its own.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "planfile/plan_document.h"

namespace zor::planning {

struct SchoolPreset {
  std::string name;           // the file's school_type, e.g. "private-nonprofit-four-year"
  std::string academic_year;  // "2025-26"
  double tuition_fees = 0;
  double housing_food = 0;
  double yearly_growth_percent = 0;
  int school_years = 0;

  int first_year = 0;         // the calendar year the academic year starts in (2025 for "2025-26")

  // What one school year of the academic year costs: tuition and fees +
  // housing and food, as published.
  double present_cost() const { return tuition_fees + housing_food; }
  // The present cost of a plan whose current year is `year`: the published
  // cost grown by the preset's own yearly growth for every year from the
  // academic year's first year to `year`, to whole units (a year before it
  // keeps the published cost).
  double present_cost_in(int year) const;
};

// A data file that cannot be read: the message names the file and the line.
class PresetFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The presets of a school-costs text (the CSV of data/school-costs.csv):
// one per school type, from the row of its newest academic year, in the
// order the types first stand in the file. Throws PresetFileError.
std::vector<SchoolPreset> read_school_presets(std::string_view csv_text, const std::string& file_name);

// The presets built into the program.
const std::vector<SchoolPreset>& school_presets();
// The preset of that name, or nullptr.
const SchoolPreset* find_school_preset(std::string_view name);
// "public-two-year, public-four-year-in-state, ..." for messages.
std::string school_preset_names();

// Fills the child's cost groups from the preset, as said above, at its
// present cost in `cost_year` (present_cost_in); its inflation too when
// `set_inflation`.
void apply_school_preset(PlanDocumentChild& child, const SchoolPreset& preset, bool set_inflation, int cost_year);

// The list of `zorplan presets` for a plan whose current year is `year`:
// text (a table) and JSON ({"source", "year", "presets": [{"name",
// "academic_year", "tuition_fees", "housing_food", "published_cost",
// "present_cost", "yearly_growth_percent", "school_years", "display":
// {"published_cost", "present_cost", "yearly_growth_percent"}}]}), where
// present_cost is the cost grown to `year` and display says the figures
// as the page shows them.
std::string school_presets_text(int year);
std::string school_presets_json(int year);

}  // namespace zor::planning
