/*
 * Runs the family summary once for the plan as written and once for each scenario, then lays the
 * results side by side as a text table, JSON or CSV. compare_scenarios builds the rows, and the
 * forms only read the finished Comparison. The base always goes in first, and the forms rely on
 * that: they take rows.front() as the base, so a Comparison without rows must not reach them.
 * Children are matched to the base's by position, so each row needs the base's children in the
 * same order. Text and JSON share the cell helpers, while JSON and CSV take their figures from the
 * one list of summary columns.
 */
#include "planning/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "planning/aid_forms.h"
#include "planning/number_forms.h"
#include "planning/plan_checks.h"
#include "planning/scenarios.h"
#include "planning/summary_forms.h"

namespace zor::planning {

namespace {

using Json = nlohmann::ordered_json;

// The summary of one plan document, checked as `zorplan summary` checks it.
ScenarioSummary summary_of(const PlanDocument& document, const CalendarDate& date, const std::string& name) {
  const CheckedPlan checked = check_plan(document, date);
  // The first error ends the comparison; findings of other levels are passed over and do not reach
  // the result.
  for (const PlanCheck& check : checked.checks) {
    if (check.level == CheckLevel::error) throw ScenarioError(name + ": " + check.message);
  }
  ScenarioSummary out;
  out.name = name;
  out.plan = checked.plan;
  // Failures of the summary or of the grant estimate get the row's name here. The check errors
  // above are thrown outside this try, so their message is not prefixed twice.
  try {
    out.summary = summarize(checked.plan, date, saving_years(document));
    // Without finances in the document aid stays empty, and the forms leave the grant reading out.
    if (const std::optional<AidFinances> finances = aid_finances(document)) {
      out.aid = after_expected_grants(*finances, checked.plan, date, saving_years(document));
    }
  } catch (const std::exception& e) {
    throw ScenarioError(name + ": " + e.what());
  }
  return out;
}

}  // namespace

Comparison compare_scenarios(const PlanDocument& document, const CalendarDate& date) {
  Comparison out;
  out.date = date;
  ScenarioSummary base = summary_of(document, date, kBaseScenarioName);
  base.base = true;
  out.rows.push_back(std::move(base));
  for (std::size_t s = 0; s < document.scenarios.size(); ++s) {
    const std::string& name = document.scenarios[s].name;
    PlanDocument written;
    // Writing the scenario in can fail before summary_of runs, so this error needs the scenario's
    // name added here.
    try {
      written = with_scenario(document, s);
    } catch (const PlanFileError& e) {
      throw ScenarioError(std::string("scenario \"") + name + "\": " + e.what());
    }
    // The quoted form of the name is for error messages only; the row then takes the plain name
    // for display.
    ScenarioSummary row = summary_of(written, date, "scenario \"" + name + "\"");
    row.name = name;
    // The descriptions are taken from the original document, the one that s indexes, not from the
    // copy with the values written in.
    row.changes = scenario_descriptions(document, s);
    out.rows.push_back(std::move(row));
  }
  return out;
}

// ---------------------------------------------------------------------------

namespace {

std::string child_label(const ChildSummary& child) {
  return child.name.empty() ? "child " + std::to_string(child.child) : utf8_of_bytes(child.name);
}

// Text cut to `width` characters (UTF-8), for a table's first column.
std::string cut(const std::string& utf8, std::size_t width) {
  // Only bytes that start a character are counted; UTF-8 continuation bytes have 10 as their top
  // bits. The loop stops at the start of the first character too many, so no character is split:
  // "aéb" cut to 2 stops at byte 3 and keeps "aé" whole.
  std::size_t characters = 0, at = 0;
  for (; at < utf8.size(); ++at) {
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
      if (characters == width) break;
      ++characters;
    }
  }
  return utf8.substr(0, at);
}

std::size_t characters_of(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded_right(const std::string& utf8, std::size_t width) {
  std::string out = cut(utf8, width);
  // The min keeps the unsigned subtraction from wrapping round; width counts characters here, not
  // bytes.
  out += std::string(width - std::min(width, characters_of(out)), ' ');
  return out;
}

// Counts bytes, unlike padded_right, so a character of several bytes would get too little padding.
// Text longer than the width is kept whole and pushes the rest of the line to the right.
std::string padded_left(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

std::string deposit_text(const ClosingDeposit& d) {
  // Impossible is asked first, so it wins over a missing amount, which is otherwise shown as more
  // than the largest amount tried, for example ">" and the figure.
  if (d.impossible) return "none";
  if (!d.yearly) return ">" + whole_units(d.more_than);
  return whole_units(*d.yearly);
}

// A row's figures in words, as the table shows them and as the JSON's
// `display` gives them: the share, the shortfall or surplus, the level
// deposit a year and a month, and its years.
struct RowCells {
  std::string share, balance, yearly, monthly, years;
};

// The default is an en dash, which the JSON's display texts get; the text table passes a plain
// hyphen.
RowCells row_cells(const SummaryFigures& f, bool shows_years, std::string_view dash = "\u2013") {
  RowCells out;
  out.share = f.funded_share ? share_text(*f.funded_share) : "-";
  out.balance = whole_units(f.balance);
  out.yearly = deposit_text(f.level);
  // With no yearly amount the month stays blank, so "none" or ">" stands in the yearly column
  // alone.
  out.monthly = f.level.yearly ? monthly_text(*f.level.yearly) : "";
  // value_or(1) lets a missing amount still show its years; only a deposit of exactly 0 hides
  // them, as there is nothing to pay in.
  if (shows_years && (f.level.yearly.value_or(1) != 0)) {
    out.years = years_text(f.level.window.from_year, f.level.window.to_year, dash);
  }
  return out;
}

// How the deposit's years move from the base's, in words: "3 years later"
// (the first and the last), "starts 2 years later", "starts 2 years later,
// ends 1 year earlier".
std::string shift_words(int from, int to) {
  const auto count = [](int n) {
    const int size = n < 0 ? -n : n;
    return std::to_string(size) + (size == 1 ? " year " : " years ") + (n > 0 ? "later" : "earlier");
  };
  // Equal shifts move the whole window, so from 3 and to 3 give "3 years later", while 2 and -1
  // give "starts 2 years later, ends 1 year earlier". Two zeros give an empty text.
  if (from != 0 && from == to) return count(from);
  std::string out;
  if (from != 0) out = "starts " + count(from);
  if (to != 0) out += (out.empty() ? "ends " : ", ends ") + count(to);
  return out;
}

// The difference of a row to the base's, in the same columns: points of
// the share, units of the rest (the monthly of the shown figures), and the
// shift of the deposit's years: "+3/0 yr" in the text's narrow column, in
// words (`words`) for the answers' display texts.
RowCells difference_cells(const SummaryFigures& f, const SummaryFigures& base, bool words = false) {
  RowCells out;
  if (f.funded_share && base.funded_share) out.share = share_points_text(*f.funded_share, *base.funded_share);
  out.balance = signed_units(f.balance - base.balance);
  // Both rows need an actual amount; otherwise the yearly and monthly differences stay blank.
  if (f.level.yearly && base.level.yearly) {
    out.yearly = signed_units(*f.level.yearly - *base.level.yearly);
    // Each month's amount is rounded before subtracting, so the difference agrees with the two
    // figures the reader sees; a twelfth of the yearly difference could be off by the rounding.
    out.monthly = signed_units(budget_monthly(*f.level.yearly) - budget_monthly(*base.level.yearly));
  }
  const int from = f.level.window.from_year - base.level.window.from_year;
  const int to = f.level.window.to_year - base.level.window.to_year;
  if (words) {
    out.years = shift_words(from, to);
  } else if (from != 0 || to != 0) {
    // to_string writes the minus itself, so only a positive shift needs a sign added, and 0 stays
    // bare.
    out.years = std::string(from > 0 ? "+" : "") + std::to_string(from) + "/" + (to > 0 ? "+" : "") +
                std::to_string(to) + " yr";
  }
  return out;
}

// The heading lines and the rows use the same widths, so a change here moves both together.
constexpr std::size_t kLabel = 26, kShare = 9, kBalance = 15, kYearly = 10, kMonthly = 9;

std::string cells_line(const std::string& label, const RowCells& cells) {
  std::string out = padded_right(label, kLabel);
  out += padded_left(cells.share, kShare);
  out += padded_left(cells.balance, kBalance);
  out += padded_left(cells.yearly, kYearly);
  out += padded_left(cells.monthly, kMonthly);
  // The years come last and unpadded, so their length cannot shift another column.
  if (!cells.years.empty()) out += "  " + cells.years;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\n";
}

std::string row_line(const std::string& label, const SummaryFigures& f, bool shows_years) {
  return cells_line(label, row_cells(f, shows_years, "-"));
}

std::string difference_line(const SummaryFigures& f, const SummaryFigures& base) {
  return cells_line("    vs plan as written", difference_cells(f, base));
}

Json cells_json(const RowCells& cells) {
  return {{"funded_share_percent", cells.share},
          {"balance", cells.balance},
          {"level_deposit", cells.yearly},
          {"level_deposit_monthly", cells.monthly},
          {"level_deposit_years", cells.years}};
}

}  // namespace

namespace {

// The expected Pell Grants of each scenario beside the base's: in total
// and by school year (on the plans as written), and the level deposit after
// the grants.
std::string aid_comparison_text(const Comparison& comparison) {
  // Needs the base's aid to be present, as it is dereferenced for each row shown; compare_text
  // checks that before calling.
  const ScenarioSummary& base = comparison.rows.front();
  std::string out = "\nAfter expected grants (an estimate, as the summary's): the Pell Grants on\n"
                    "each plan as written, and the level deposit when they pay part of each year\n";
  for (const ScenarioSummary& row : comparison.rows) {
    if (!row.aid) continue;
    out += "\n" + row.name + "\n";
    for (std::size_t c = 0; c < row.aid->as_written.children.size(); ++c) {
      // The Pell total comes from the plan as written, but the deposit below comes from the
      // summary after the grants.
      const ChildAid& child = row.aid->as_written.children[c];
      const ChildAid& was = base.aid->as_written.children[c];
      const ClosingDeposit& level = row.aid->summary.children[c].figures.level;
      std::string text = "  " + (child.name.empty() ? "child " + std::to_string(child.child) : utf8_of_bytes(child.name)) +
                         ": Pell " + whole_units(child.total_pell);
      if (!row.base) text += " (" + signed_units(child.total_pell - was.total_pell) + ")";
      text += "; after grants " + deposit_text(level) + " a year";
      const ClosingDeposit& was_level = base.aid->summary.children[c].figures.level;
      if (!row.base && level.yearly && was_level.yearly) text += " (" + signed_units(*level.yearly - *was_level.yearly) + ")";
      out += text + "\n";
      // Years are paired by position, so a different number of years gives no line by year. The
      // child's totals are already written by then.
      if (row.base || child.years.size() != was.years.size()) continue;
      std::string years = "    by year:";
      for (std::size_t y = 0; y < child.years.size(); ++y) {
        years += std::string(y == 0 ? " " : ", ") + std::to_string(child.years[y].calendar_year) + ": " +
                 signed_units(static_cast<double>(child.years[y].pell.award - was.years[y].pell.award));
      }
      out += years + "\n";
    }
  }
  return out;
}

}  // namespace

std::string compare_text(const Comparison& comparison) {
  const ScenarioSummary& base = comparison.rows.front();
  std::string out = "Scenarios on " + iso_date_text(comparison.date) + " (plan year 1 is " +
                    std::to_string(comparison.date.year) + "), each beside the plan as written\n\n";
  out += padded_right("", kLabel) + padded_left("Funded", kShare) + padded_left("Shortfall (-)", kBalance) +
         "   Level deposit to close it\n";
  out += padded_right("", kLabel) + padded_left("share", kShare) + padded_left("or surplus", kBalance) +
         padded_left("a year", kYearly) + padded_left("a month", kMonthly) + "  years\n";
  for (const ScenarioSummary& row : comparison.rows) {
    out += "\n" + row.name + (row.changes.empty() ? "" : ":") + "\n";
    for (const std::string& change : row.changes) out += "  - " + change + "\n";
    for (std::size_t c = 0; c < row.summary.children.size(); ++c) {
      const ChildSummary& child = row.summary.children[c];
      out += row_line("  " + child_label(child), child.figures, true);
      if (!row.base) out += difference_line(child.figures, base.summary.children[c].figures);
    }
    // With one child the text leaves the family row out; the JSON and CSV give it regardless.
    if (row.summary.children.size() > 1) {
      out += row_line("  Family", row.summary.family, false);
      if (!row.base) out += difference_line(row.summary.family, base.summary.family);
    }
  }
  out +=
      "\nFunded share: what the plan pays of the costs when paid. Shortfall: the\n"
      "costs left unpaid; surplus: what is left at the end. Level deposit: the\n"
      "smallest yearly deposit, added to the plan's, that leaves no shortfall\n"
      "(the family's: what the children's add up to in the first year), and a\n"
      "twelfth of it a month, rounded up; \">\" more than the record files hold.\n";
  // One child with a step above 1, in whichever row, is enough to bring the note, which is written
  // once.
  bool steps = false;
  for (const ScenarioSummary& row : comparison.rows) {
    for (const ChildSummary& child : row.summary.children) steps = steps || child.figures.level.step > 1;
  }
  if (steps) out += "Above 99,999 a year the record files hold round amounts (steps of 1,000 or more).\n";
  if (base.aid) out += aid_comparison_text(comparison);
  return out;
}

namespace {

Json columns_of(const SummaryFigures& f) {
  Json out = Json::object();
  for (const FigureColumn& column : summary_figure_columns()) out[column.name] = column.value(f);
  return out;
}

}  // namespace

Json compare_json_value(const Comparison& comparison) {
  const ScenarioSummary& base = comparison.rows.front();
  Json out;
  out["schema_version"] = kCompareSchemaVersion;
  out["date"] = iso_date_text(comparison.date);
  out["current_year"] = comparison.date.year;
  out["columns"] = Json::array();
  for (const FigureColumn& column : summary_figure_columns()) out["columns"].push_back(column.name);
  out["scenarios"] = Json::array();
  for (std::size_t s = 0; s < comparison.rows.size(); ++s) {
    const ScenarioSummary& row = comparison.rows[s];
    Json r;
    // Row 0 is the base, so number s stands for the document's scenario s - 1.
    r["scenario"] = s;
    r["name"] = row.name;
    r["base"] = row.base;
    r["changes"] = row.changes;
    r["children"] = Json::array();
    for (std::size_t c = 0; c < row.summary.children.size(); ++c) {
      const ChildSummary& child = row.summary.children[c];
      // The base row is compared too, with itself, so each entry has the same keys; only the text
      // skips the base's differences.
      const SummaryFigures& base_figures = base.summary.children[c].figures;
      r["children"].push_back({{"child", child.child},
                               {"name", utf8_of_bytes(child.name)},
                               {"figures", columns_of(child.figures)},
                               {"difference", figure_differences(child.figures, base_figures)},
                               {"display",
                                {{"figures", cells_json(row_cells(child.figures, true))},
                                 {"difference", cells_json(difference_cells(child.figures, base_figures, true))}}}});
    }
    r["family"] = {{"figures", columns_of(row.summary.family)},
                   {"difference", figure_differences(row.summary.family, base.summary.family)},
                   {"display",
                    {{"figures", cells_json(row_cells(row.summary.family, false))},
                     {"difference", cells_json(difference_cells(row.summary.family, base.summary.family, true))}}}};
    r["summary"] = summary_json_value(row.summary);
    // Without a reading the key is absent rather than null.
    if (row.aid) r["after_expected_grants"] = aid_json_value(*row.aid);
    out["scenarios"].push_back(r);
  }
  return out;
}

// The library's dump throws on strings that are not valid UTF-8, so names must be converted before
// they are put into the value.
std::string compare_json(const Comparison& comparison) { return compare_json_value(comparison).dump(2) + "\n"; }

namespace {

// A null becomes an empty field. Strings go through csv_field and floating-point numbers through
// number_text; what remains, such as integers, is written as JSON writes it.
std::string csv_value(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return csv_field(value.get<std::string>());
  if (value.is_number_float()) return number_text(value.get<double>());
  return value.dump();
}

}  // namespace

std::string compare_csv(const Comparison& comparison) {
  const ScenarioSummary& base = comparison.rows.front();
  std::string out = "scenario,scenario_name,child,name";
  for (const FigureColumn& column : summary_figure_columns()) out += "," + column.name;
  for (const FigureColumn& column : summary_figure_columns()) out += ",difference_" + column.name;
  out += "\r\n";
  // The fields must follow the header's order: four leading ones, the figures, then the
  // differences, both from the same column list.
  const auto line = [&](std::size_t s, const std::string& child, const std::string& name, const SummaryFigures& f,
                        const SummaryFigures& b) {
    std::string text = std::to_string(s) + "," + csv_field(comparison.rows[s].name) + "," + child + "," + csv_field(name);
    for (const FigureColumn& column : summary_figure_columns()) text += "," + csv_value(column.value(f));
    const Json difference = figure_differences(f, b);
    for (const FigureColumn& column : summary_figure_columns()) {
      // A column without a difference still gets its comma and an empty field, or later values
      // would slide under the wrong heading. The contains test is also needed because reading a
      // missing key must not be done on a const JSON object.
      text += "," + (difference.contains(column.name) ? csv_value(difference[column.name]) : std::string());
    }
    return text + "\r\n";
  };
  for (std::size_t s = 0; s < comparison.rows.size(); ++s) {
    const ScenarioSummary& row = comparison.rows[s];
    for (std::size_t c = 0; c < row.summary.children.size(); ++c) {
      const ChildSummary& child = row.summary.children[c];
      out += line(s, std::to_string(child.child), utf8_of_bytes(child.name), child.figures,
                  base.summary.children[c].figures);
    }
    out += line(s, "family", "", row.summary.family, base.summary.family);
  }
  return out;
}

}  // namespace zor::planning
