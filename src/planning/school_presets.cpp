/*
 * Turns the embedded school-costs CSV into one preset per school type and applies a preset to a
 * child of a plan. The text is parsed once, on the first call of school_presets(), and the lookup,
 * the name list and the two listings read that shared result, so a bad row surfaces as a
 * PresetFileError at the first use of any of them. Costs are stored as published; growth to a
 * plan's year is worked out on demand, when a preset is applied or listed.
 */
#include "planning/school_presets.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "csv/csv_rows.h"
#include "planning/embedded_school_costs.h"
#include "planning/number_forms.h"

namespace zor::planning {

namespace {

[[noreturn]] void refuse(const std::string& file, std::size_t line, const std::string& reason) {
  throw PresetFileError(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason);
}

// Strict reading: the number must fill the whole field, so "4150 " or "4,150" is refused, and the
// isfinite test turns away "inf" and "nan", which from_chars accepts as numbers. The column name
// is there only for the message.
double number_of(const std::string& file, std::size_t line, const std::string& text, const char* column) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    refuse(file, line, std::string(column) + ": expected a number, not \"" + text + "\"");
  }
  return value;
}

// The calendar year an academic year "2025-26" starts in; the second year
// must be the next one.
int first_year_of(const std::string& file, std::size_t line, const std::string& text) {
  int first = 0, second = 0;
  const char* const begin = text.data();
  const auto [dash, error] = std::from_chars(begin, begin + text.size(), first);
  // The order of the tests matters: the size of 7 is settled before *dash and the two digits after
  // it are read, so a short text such as "2025" is refused without reading past its end.
  const bool shaped = error == std::errc() && dash == begin + 4 && text.size() == 7 && *dash == '-' &&
                      std::from_chars(dash + 1, begin + 7, second).ptr == begin + 7;
  // The remainder carries over the century: "2025-26" passes as 2026 % 100 = 26, and "1999-00" as
  // 2000 % 100 = 0.
  if (!shaped || second != (first + 1) % 100) {
    refuse(file, line, "academic_year: expected a year such as 2025-26, not \"" + text + "\"");
  }
  return first;
}

}  // namespace

std::vector<SchoolPreset> read_school_presets(std::string_view csv_text, const std::string& file_name) {
  csv::CsvRows rows;
  try {
    rows = csv::read_csv_rows(csv_text, false);
  } catch (const csv::CsvError& e) {
    refuse(file_name, e.row(), e.what());
  }

  const std::vector<std::string> columns = {"school_type",  "academic_year",         "tuition_fees",
                                            "housing_food", "total_budget",          "yearly_growth_percent",
                                            "school_years"};
  // Names and order must both match, because the fields below are taken by position; a reordered
  // file would otherwise put one figure in another's place. total_budget must stand in the file
  // but goes into no preset.
  if (rows[0] != columns) refuse(file_name, 1, "the header is not the one the program reads");
  // The newest academic year of each type ("2025-26" sorts after "2024-25").
  std::map<std::string, std::size_t> newest;
  // The map sorts by name, so this list keeps the order in which the types first appear.
  std::vector<std::string> order;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() != columns.size()) {
      refuse(file_name, r + 1, std::to_string(row.size()) + " fields where the header has " +
                                   std::to_string(columns.size()));
    }
    // emplace leaves an existing entry as it is, so `it` then points at the newest row so far.
    // With rows for 2024-25 and then 2025-26, the second takes over the index; in the opposite
    // order the later row changes nothing.
    const auto [it, first] = newest.emplace(row[0], r);
    if (first) {
      order.push_back(row[0]);
    } else if (row[1] == rows[it->second][1]) {
      refuse(file_name, r + 1, row[0] + " " + row[1] + " stands twice");
    } else if (row[1] > rows[it->second][1]) {
      it->second = r;
    }
  }
  std::vector<SchoolPreset> presets;
  // Figures are parsed only now, for the chosen row of each type; the older rows were checked just
  // for their field count and their year against the newest.
  for (const std::string& type : order) {
    const std::size_t r = newest[type];
    const auto& row = rows[r];
    SchoolPreset preset;
    preset.name = type;
    preset.academic_year = row[1];
    preset.first_year = first_year_of(file_name, r + 1, row[1]);
    preset.tuition_fees = number_of(file_name, r + 1, row[2], "tuition_fees");
    preset.housing_food = number_of(file_name, r + 1, row[3], "housing_food");
    preset.yearly_growth_percent = number_of(file_name, r + 1, row[5], "yearly_growth_percent");
    const double years = number_of(file_name, r + 1, row[6], "school_years");
    // With whole numbers from 1 to 9 let through, the cast to int below loses nothing: 4 passes,
    // 2.5 and 0 are refused.
    if (years != std::floor(years) || years < 1 || years > 9) {
      refuse(file_name, r + 1, "school_years: expected a whole number of years from 1 to 9");
    }
    if (preset.tuition_fees < 0 || preset.housing_food < 0) refuse(file_name, r + 1, "a cost below 0");
    preset.school_years = static_cast<int>(years);
    presets.push_back(preset);
  }
  return presets;
}

// The static is filled on the first call and never changed afterwards, so references and pointers
// into it stay valid while the program runs. If reading throws, the static stays unset and the
// next call reads again.
const std::vector<SchoolPreset>& school_presets() {
  static const std::vector<SchoolPreset> presets =
      read_school_presets(kSchoolCostsCsv.text, std::string("data/") + kSchoolCostsCsv.file_name);
  return presets;
}

// The name must match exactly, case included. The pointer leads into the shared list, so the
// caller must not delete it.
const SchoolPreset* find_school_preset(std::string_view name) {
  for (const SchoolPreset& preset : school_presets()) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

std::string school_preset_names() {
  std::string names;
  for (const SchoolPreset& preset : school_presets()) names += (names.empty() ? "" : ", ") + preset.name;
  return names;
}

double SchoolPreset::present_cost_in(int year) const {
  if (year <= first_year) return present_cost();
  // Compound growth from the published year, rounded once at the end: 10,000 at 3 % from 2025 to
  // 2027 is 10,000 * 1.03 * 1.03 = 10,609. Rounding year by year could drift from this.
  return std::round(present_cost() * std::pow(1 + yearly_growth_percent / 100, year - first_year));
}

void apply_school_preset(PlanDocumentChild& child, const SchoolPreset& preset, bool set_inflation, int cost_year) {
  // A copy, not a reference: the next line empties all groups, and the gifts/grants and student
  // earnings must outlive that.
  const PlanCostGroup first = child.cost_groups[0];
  child.cost_groups = {};
  child.cost_groups[0] = {preset.present_cost_in(cost_year), first.gifts_grants, first.student_earnings,
                          preset.school_years};
  // The caller decides whether an inflation set elsewhere wins; without the flag the child's rate
  // is left untouched, whatever it is.
  if (set_inflation) child.inflation_rate = preset.yearly_growth_percent;
}

std::string school_presets_text(int year) {
  std::string out =
      "School-type presets: published average yearly costs for full-time\n"
      "undergraduates (the College Board's Trends in College Pricing), built in\n"
      "from data/school-costs.csv.\n\n";
  // Header and rows take 93 characters when their texts keep to the column widths; snprintf cuts a
  // longer line at the buffer's end instead of writing past it.
  char line[160];
  const std::string in_year = "in " + std::to_string(year);
  std::snprintf(line, sizeof line, "%-30s %-7s %9s %9s %9s %9s %7s %5s\n", "preset", "year", "tuition", "housing",
                "per year", in_year.c_str(), "growth", "years");
  out += line;
  for (const SchoolPreset& p : school_presets()) {
    // The widths repeat the header's: "%5s %%" fills the same 7 places as the header's "%7s" for
    // growth, so a change to one format needs the same change in the other.
    std::snprintf(line, sizeof line, "%-30s %-7s %9s %9s %9s %9s %5s %% %5d\n", p.name.c_str(),
                  p.academic_year.c_str(), whole_units(p.tuition_fees).c_str(), whole_units(p.housing_food).c_str(),
                  whole_units(p.present_cost()).c_str(), whole_units(p.present_cost_in(year)).c_str(),
                  number_text(p.yearly_growth_percent).c_str(), p.school_years);
    out += line;
  }
  out +=
      "\n(tuition = tuition and fees, housing = housing and food; per year = their\n"
      "sum in the year published; " + in_year + " = that sum grown by the type's growth\n"
      "for each year since, the present cost a preset gives a plan of " + std::to_string(year) + ";\n"
      "growth = a typical yearly growth, the cost inflation it gives unless the\n"
      "child or the scenario sets one)\n";
  return out;
}

std::string school_presets_json(int year) {
  nlohmann::ordered_json out;
  out["source"] = "College Board, Trends in College Pricing (data/school-costs.csv)";
  out["year"] = year;
  out["presets"] = nlohmann::ordered_json::array();
  // Each preset carries its raw numbers and, under display, the same figures as text, so a reader
  // of the JSON needs no number formatting of its own. The ordered type keeps the keys in the
  // order written here.
  for (const SchoolPreset& p : school_presets()) {
    out["presets"].push_back({{"name", p.name},
                              {"academic_year", p.academic_year},
                              {"tuition_fees", number_value(p.tuition_fees)},
                              {"housing_food", number_value(p.housing_food)},
                              {"published_cost", number_value(p.present_cost())},
                              {"present_cost", number_value(p.present_cost_in(year))},
                              {"yearly_growth_percent", number_value(p.yearly_growth_percent)},
                              {"school_years", p.school_years},
                              {"display",
                               {{"published_cost", whole_units(p.present_cost())},
                                {"present_cost", whole_units(p.present_cost_in(year))},
                                {"yearly_growth_percent", percent_text(p.yearly_growth_percent)}}}});
  }
  return out.dump(2) + "\n";
}

}  // namespace zor::planning
