/*
 * Turns a Results into JSON and CSV from one set of column tables. Each table pairs a name with a
 * function that takes a row and returns a Json value; results_json_value uses the name as an
 * object key, and results_csv uses it as a header cell and passes the value through csv_text. A
 * column added to a table therefore reaches both formats, while the keys in front of the columns,
 * the cash flow summary and the order of the tables are written by hand in each export function.
 * Nothing is changed in the Results, and the tables are the only shared state.
 */
#include "planning/results_export.h"

#include <functional>
#include <string_view>

#include "planning/number_forms.h"

namespace zor::planning {

namespace {

using Json = nlohmann::ordered_json;

// Doubles enter the JSON through here, whether from a column or from the hand-written summary, so
// a change of number form belongs in this function. The summary tables in results_csv go straight
// to number_text instead and would need the same change.
Json amount(double value) { return number_value(value); }

// The one-character string is needed because the JSON library stores a bare char as an integer:
// 'F' would be exported as 70 instead of "F".
std::string choice(char c) { return std::string(1, c); }

// A column: its name, the JSON group it belongs to ("" for none) and its
// value (null where it does not apply).
template <typename Row>
struct Column {
  // Kept as a bare pointer, so it must point to text that outlives the table, as the string
  // literals below do.
  const char* name;
  // Read only when the JSON of a child is built; the CSV ignores it and writes the columns in
  // table order. The name of a group must be one of those listed in results_json_value, or the
  // column is missing from the JSON unless it is written there by hand, as cash_flow_total is.
  const char* group;
  std::function<Json(const Row&)> value;
};

// The years of a child, in the CSV's order: the first export's columns,
// then those added since.
const std::vector<Column<YearResult>>& year_columns() {
  // Built on the first call and shared by later ones. The order here is the order of the CSV
  // fields, so a column put in the middle shifts the fields after it for anyone who reads the CSV
  // by position; add new ones at the end.
  static const std::vector<Column<YearResult>> columns = {
      {"cost_at_present", "", [](const YearResult& y) { return amount(y.cost_at_present); }},
      {"future_costs", "", [](const YearResult& y) { return amount(y.future_costs); }},
      {"gifts_grants", "", [](const YearResult& y) { return amount(y.gifts_grants); }},
      {"student_earnings", "", [](const YearResult& y) { return amount(y.student_earnings); }},
      {"parental_start_balance", "", [](const YearResult& y) { return amount(y.parental_start_balance); }},
      {"parental_net_growth", "", [](const YearResult& y) { return amount(y.parental_net_growth); }},
      {"annual_deposit", "", [](const YearResult& y) { return amount(y.annual_deposit); }},
      {"student_start_balance", "", [](const YearResult& y) { return amount(y.student_start_balance); }},
      {"student_net_growth", "", [](const YearResult& y) { return amount(y.student_net_growth); }},
      {"student_account_deposits", "", [](const YearResult& y) { return amount(y.student_account_deposits); }},
      {"withdrawal", "", [](const YearResult& y) { return amount(y.withdrawal); }},
      {"fund_ending_balance", "", [](const YearResult& y) { return amount(y.fund_ending_balance); }},
      {"shortage", "", [](const YearResult& y) { return amount(y.yearly_shortage); }},
      {"total_deposits", "", [](const YearResult& y) { return amount(y.total_deposits); }},
      {"deposit_to_student_account", "", [](const YearResult& y) { return amount(y.deposit_to_student_account); }},
      {"before_school", "", [](const YearResult& y) { return Json(y.before_school); }},
  };
  return columns;
}

// Runs the getter only when the child has alternatives, so the getters may read the record without
// a check of their own. Without alternatives the result is JSON null, which csv_text turns into an
// empty field.
Json alternative(const ChildResult& c, const std::function<Json(const AlternativesResult&)>& value) {
  return c.alternatives ? value(*c.alternatives) : Json(nullptr);
}

// A child's figures, in the CSV's order: the first export's columns, then
// those added since.
const std::vector<Column<ChildResult>>& child_columns() {
  // The same group may appear in separate stretches: "totals" opens the list and returns after the
  // rates. The CSV keeps the stretches apart, while the JSON gathers them into one object in the
  // order they have here.
  static const std::vector<Column<ChildResult>> columns = {
      {"total_cost_at_present", "totals", [](const ChildResult& c) { return amount(c.total_cost_at_present); }},
      {"total_future_costs", "totals", [](const ChildResult& c) { return amount(c.total_future_costs); }},
      {"total_gifts_grants", "totals", [](const ChildResult& c) { return amount(c.total_gifts_grants); }},
      {"pre_school_gifts_grants", "totals", [](const ChildResult& c) { return amount(c.pre_school_gifts_grants); }},
      {"total_student_earnings", "totals", [](const ChildResult& c) { return amount(c.total_student_earnings); }},
      {"total_net_growth", "totals", [](const ChildResult& c) { return amount(c.total_net_growth); }},
      {"total_shortage", "totals", [](const ChildResult& c) { return amount(c.total_shortage); }},
      {"final_parental_balance", "totals", [](const ChildResult& c) { return amount(c.final_parental_balance); }},
      {"final_student_balance", "totals", [](const ChildResult& c) { return amount(c.final_student_balance); }},
      {"planned_parental_contributions", "totals",
       [](const ChildResult& c) { return amount(c.planned_parental_contributions); }},
      {"single_sum_deposit", "alternatives",
       [](const ChildResult& c) { return alternative(c, [](const auto& a) { return amount(a.single_sum_deposit); }); }},
      {"student_rate_single_sum", "alternatives",
       [](const ChildResult& c) {
         return alternative(c, [](const auto& a) { return amount(a.student_rate_single_sum); });
       }},
      {"parental_rate_annual_deposit", "alternatives",
       [](const ChildResult& c) {
         return alternative(c, [](const auto& a) { return amount(a.parental_rate_annual_deposit); });
       }},
      {"student_rate_annual_deposit", "alternatives",
       [](const ChildResult& c) {
         return alternative(c, [](const auto& a) { return amount(a.student_rate_annual_deposit); });
       }},
      {"number_of_annual_deposits", "alternatives",
       [](const ChildResult& c) { return alternative(c, [](const auto& a) { return Json(a.number_of_annual_deposits); }); }},
      {"first_deposit_year", "alternatives",
       [](const ChildResult& c) { return alternative(c, [](const auto& a) { return Json(a.first_deposit_year); }); }},
      {"last_deposit_year", "alternatives",
       [](const ChildResult& c) { return alternative(c, [](const auto& a) { return Json(a.last_deposit_year); }); }},
      {"school_start_year", "", [](const ChildResult& c) { return Json(utf8_of_bytes(c.school_start_year_text)); }},
      {"school_start_plan_year", "", [](const ChildResult& c) { return Json(c.school_start_plan_year); }},
      {"first_school_year", "", [](const ChildResult& c) { return Json(c.first_school_year); }},
      {"school_years", "", [](const ChildResult& c) { return Json(c.school_years); }},
      {"already_in_school", "", [](const ChildResult& c) { return Json(c.already_in_school); }},
      {"last_simulated_plan_year", "", [](const ChildResult& c) { return Json(c.last_simulated_plan_year); }},
      {"deposits_to_student", "choices", [](const ChildResult& c) { return Json(choice(c.deposits_to_student)); }},
      {"first_withdrawal_account", "choices",
       [](const ChildResult& c) { return Json(choice(c.first_withdrawal_account)); }},
      {"rollover_choice", "choices", [](const ChildResult& c) { return Json(choice(c.rollover_choice)); }},
      {"inflation_rate", "rates", [](const ChildResult& c) { return amount(c.inflation_rate); }},
      {"parental_growth_rate", "rates", [](const ChildResult& c) { return amount(c.parental_growth_rate); }},
      {"student_growth_rate", "rates", [](const ChildResult& c) { return amount(c.student_growth_rate); }},
      {"trust_yield", "rates", [](const ChildResult& c) { return amount(c.trust_yield); }},
      {"student_starting_balance", "totals", [](const ChildResult& c) { return amount(c.student_starting_balance); }},
      {"trust_assets", "totals", [](const ChildResult& c) { return amount(c.trust_assets); }},
      {"total_row_gifts_grants", "totals", [](const ChildResult& c) { return amount(c.total_row_gifts_grants); }},
      {"total_row_deposits", "totals", [](const ChildResult& c) { return amount(c.total_row_deposits); }},
      {"parental_rollover_received", "totals",
       [](const ChildResult& c) { return amount(c.parental_rollover_received); }},
      {"student_rollover_received", "totals", [](const ChildResult& c) { return amount(c.student_rollover_received); }},
      {"left_over", "totals", [](const ChildResult& c) { return amount(c.left_over()); }},
      {"narrative_gifts_grants", "narrative", [](const ChildResult& c) { return amount(c.narrative_gifts_grants); }},
      {"trust_fund_earnings", "narrative", [](const ChildResult& c) { return amount(c.trust_fund_earnings); }},
      {"rollover_received", "narrative", [](const ChildResult& c) { return amount(c.rollover_received); }},
      {"contributions_shown", "narrative", [](const ChildResult& c) { return amount(c.contributions_shown); }},
      {"combined_balance", "narrative", [](const ChildResult& c) { return amount(c.combined_balance); }},
      {"cash_flow_total", "cash_flow", [](const ChildResult& c) { return amount(c.cash_flow_total); }},
  };
  return columns;
}

const std::vector<Column<TransferResult>>& transfer_columns() {
  // The boolean parental becomes a word, so a reader of either format sees "parental" or "student"
  // and not 1 or 0.
  static const std::vector<Column<TransferResult>> columns = {
      {"account", "", [](const TransferResult& t) { return Json(t.parental ? "parental" : "student"); }},
      {"calendar_year", "", [](const TransferResult& t) { return Json(t.calendar_year); }},
      {"to_child", "", [](const TransferResult& t) { return Json(t.to_child); }},
      {"amount", "", [](const TransferResult& t) { return amount(t.amount); }},
      {"remaining_fund_ending_balance", "",
       [](const TransferResult& t) { return amount(t.remaining_fund_ending_balance); }},
      {"plan_year", "", [](const TransferResult& t) { return Json(t.plan_year); }},
  };
  return columns;
}

const std::vector<Column<Results>>& family_columns() {
  // In the CSV these form a table with a single row. The JSON takes the two grand totals from the
  // cash flow result itself and places them in the summary, see the name test in
  // results_json_value.
  static const std::vector<Column<Results>> columns = {
      {"schema_version", "", [](const Results&) { return Json(kExportSchemaVersion); }},
      {"current_year", "", [](const Results& r) { return Json(r.current_year); }},
      {"fall_spring", "", [](const Results& r) { return Json(choice(r.fall_spring)); }},
      {"cash_flow_grand_total", "", [](const Results& r) { return amount(r.cash_flow.cash_flow_grand_total); }},
      {"future_costs_grand_total", "", [](const Results& r) { return amount(r.cash_flow.future_costs_grand_total); }},
  };
  return columns;
}

// Chooses the CSV form by the JSON type of the value: null gives an empty field, true gives 1 and
// false 0, and text goes through csv_field. What is left after the floating-point test is an
// integer in the columns above, and dump writes its plain digits.
std::string csv_text(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_string()) return csv_field(value.get<std::string>());
  // Must come before the dump below, which would write a double in the JSON library's own form
  // instead of that of number_text.
  if (value.is_number_float()) return number_text(value.get<double>());
  return value.dump();
}

// Joins the fixed keys and the column names into one line. The comma depends on whether anything
// has been written yet, so either list may be empty: keys "child" and "name" before the transfer
// columns give "child,name,account,...", and no keys before the family columns give
// "schema_version,current_year,...".
template <typename Row>
std::string csv_header(const std::vector<std::string>& first, const std::vector<Column<Row>>& columns) {
  std::string out;
  for (const std::string& name : first) out += (out.empty() ? "" : ",") + name;
  for (const auto& column : columns) out += (out.empty() ? "" : ",") + std::string(column.name);
  return out + "\r\n";
}

// Puts a comma before each cell, the first included, so the result can be appended directly to the
// key fields of a row. A caller without key fields has to cut that first comma off.
template <typename Row>
std::string csv_cells(const std::vector<Column<Row>>& columns, const Row& row) {
  std::string out;
  for (const auto& column : columns) out += "," + csv_text(column.value(row));
  return out;
}

// The two fields that open each row about a child, with no comma at either end. They must stay in
// step with the "child" and "name" keys in the headers.
std::string child_cells(const ChildResult& child) {
  return std::to_string(child.child) + "," + csv_field(utf8_of_bytes(child.name));
}

// The keys that the rows write by hand rather than through a column table. The order here must
// match the order in which results_csv appends the values, since nothing ties the two together.
const std::vector<std::string> kYearKeys = {"child", "name", "plan_year", "calendar_year"};
const std::vector<std::string> kSummaryFigureKeys = {"row", "calendar_year", "child", "name", "cash_flow_figure"};
const std::vector<std::string> kSummaryRowKeys = {"row", "calendar_year", "row_total"};

}  // namespace

// Builds the tree from the outside in. The JSON type keeps keys in the order they are first
// assigned, so the order of the statements here is the order in the exported text.
nlohmann::ordered_json results_json_value(const Results& results) {
  Json out;
  for (const auto& column : family_columns()) {
    // The grand totals are left out here because they appear as "total" in the summary's total_row
    // and costs_row. The test goes by name: "current_year" passes, "cash_flow_grand_total" does
    // not, and a new family column with "grand_total" in its name would reach only the CSV.
    if (std::string_view(column.name).find("grand_total") == std::string_view::npos) {
      out[column.name] = column.value(results);
    }
  }
  // Assigned before the loop so that a run without children exports [] and not null. The same
  // holds for the years, transfers, names and rows below.
  out["children"] = Json::array();
  for (const ChildResult& child : results.children) {
    Json c;
    c["child"] = child.child;
    // The JSON library throws when it dumps a string that is not valid UTF-8, so the bytes of a
    // name are converted before they go in.
    c["name"] = utf8_of_bytes(child.name);
    for (const auto& column : child_columns()) {
      // An empty group means the value sits directly in the child's object; the grouped ones are
      // added after the years and transfers.
      if (column.group[0] == '\0') c[column.name] = column.value(child);
    }
    c["years"] = Json::array();
    for (const YearResult& year : child.years) {
      Json y;
      y["plan_year"] = year.plan_year;
      y["calendar_year"] = year.calendar_year;
      for (const auto& column : year_columns()) y[column.name] = column.value(year);
      c["years"].push_back(y);
    }
    c["transfers"] = Json::array();
    for (const TransferResult& transfer : child.transfers) {
      Json t;
      for (const auto& column : transfer_columns()) t[column.name] = column.value(transfer);
      c["transfers"].push_back(t);
    }
    // One pass over all child columns per group. "cash_flow" is not in this list because its
    // object also needs the figures per row and is put together further down.
    for (const char* group : {"choices", "rates", "totals", "narrative", "alternatives"}) {
      Json g = Json::object();
      for (const auto& column : child_columns()) {
        if (std::string_view(column.group) == group) g[column.name] = column.value(child);
      }
      // The whole group becomes null when the child has no alternatives, where g would be an
      // object with a null under each name. The CSV has no such level and leaves the separate
      // fields empty.
      c[group] = std::string_view(group) == "alternatives" && !child.alternatives ? Json(nullptr) : g;
    }
    // Has to follow the loop above, which assigns the narrative object as a whole and would drop a
    // key set earlier. A combined balance of exactly 0 counts as "surplus".
    c["narrative"]["outcome"] = child.combined_balance < 0 ? "shortage" : "surplus";
    Json figures = Json::array();
    for (double figure : child.cash_flow_figures) figures.push_back(amount(figure));
    // The library reads a list of pairs that each start with a string as an object, so this yields
    // {"figures": [...], "total": ...} and not nested arrays.
    c["cash_flow"] = {{"figures", figures}, {"total", amount(child.cash_flow_total)}};
    out["children"].push_back(c);
  }

  const CashFlowResult& summary = results.cash_flow;
  Json s;
  // The child numbers give the meaning of each figures array in the summary: position k in a row,
  // in the totals and in the costs belongs to the child at position k here.
  s["children"] = summary.children;
  s["names"] = Json::array();
  for (const std::string& name : summary.names) s["names"].push_back(utf8_of_bytes(name));
  s["rows"] = Json::array();
  for (const CashFlowRow& row : summary.rows) {
    Json figures = Json::array();
    for (double figure : row.figures) figures.push_back(amount(figure));
    s["rows"].push_back(
        {{"row", row.row}, {"calendar_year", row.calendar_year}, {"figures", figures}, {"row_total", amount(row.row_total)}});
  }
  Json totals = Json::array();
  for (double total : summary.child_totals) totals.push_back(amount(total));
  s["total_row"] = {{"figures", totals}, {"total", amount(summary.cash_flow_grand_total)}};
  Json costs = Json::array();
  for (double cost : summary.child_costs) costs.push_back(amount(cost));
  s["costs_row"] = {{"figures", costs}, {"total", amount(summary.future_costs_grand_total)}};
  out["cash_flow_summary"] = s;
  return out;
}

// Indents by two spaces and ends the text with a newline, which dump does not add.
std::string results_json(const Results& results) { return results_json_value(results).dump(2) + "\n"; }

// Appends the six tables in a fixed order. A table without rows still writes its header, so a
// reader can count on finding each table by position.
std::string results_csv(const Results& results) {
  std::string out = csv_header(kYearKeys, year_columns());
  for (const ChildResult& child : results.children) {
    for (const YearResult& year : child.years) {
      // There is no comma before csv_cells because its result brings one: child 1 in plan year 3
      // starts "1,name,3,year" and the columns follow with ",...".
      out += child_cells(child) + "," + std::to_string(year.plan_year) + "," + std::to_string(year.calendar_year) +
             csv_cells(year_columns(), year) + "\r\n";
    }
  }
  // The last row or header already ended its line, so this extra CR LF gives the empty line
  // between two tables.
  out += "\r\n" + csv_header({"child", "name"}, child_columns());
  for (const ChildResult& child : results.children) out += child_cells(child) + csv_cells(child_columns(), child) + "\r\n";

  out += "\r\n" + csv_header({"child", "name"}, transfer_columns());
  for (const ChildResult& child : results.children) {
    for (const TransferResult& transfer : child.transfers) {
      out += child_cells(child) + csv_cells(transfer_columns(), transfer) + "\r\n";
    }
  }

  const CashFlowResult& summary = results.cash_flow;
  // The row type is named because an empty braced list gives the compiler nothing to deduce it
  // from. The list is empty because these tables have only hand-written keys.
  out += "\r\n" + csv_header<Results>(kSummaryFigureKeys, {});
  for (const CashFlowRow& row : summary.rows) {
    // Writes one line per row and child, so 10 rows with 3 figures each give 30 lines. The k-th
    // figure belongs to the k-th entry of summary.children, which must be at least as long as the
    // figures; that entry is a child number and is looked up through results.child.
    for (std::size_t k = 0; k < row.figures.size(); ++k) {
      const ChildResult& child = results.child(summary.children[k]);
      out += std::to_string(row.row) + "," + std::to_string(row.calendar_year) + "," + child_cells(child) + "," +
             number_text(row.figures[k]) + "\r\n";
    }
  }
  // Row totals get a table of their own because the table above has one line per child, where the
  // total would be repeated for each of them.
  out += "\r\n" + csv_header<Results>(kSummaryRowKeys, {});
  for (const CashFlowRow& row : summary.rows) {
    out += std::to_string(row.row) + "," + std::to_string(row.calendar_year) + "," +
           number_text(row.row_total) + "\r\n";
  }
  out += "\r\n" + csv_header<Results>({}, family_columns());
  // This row has no key fields in front, so substr(1) drops the leading comma of csv_cells. The
  // column list must not be empty, or there would be no character to skip.
  out += csv_cells(family_columns(), results).substr(1) + "\r\n";
  return out;
}

// Takes the names from the same column tables and key lists as results_csv, so a new column
// appears in both. The order of the six entries and the pair "child", "name" are repeated by hand
// and must be changed in both functions together.
std::vector<std::vector<std::string>> results_csv_headers() {
  auto names = [](const std::vector<std::string>& first, const auto& columns) {
    std::vector<std::string> out = first;
    for (const auto& column : columns) out.push_back(column.name);
    return out;
  };
  return {names(kYearKeys, year_columns()),
          names({"child", "name"}, child_columns()),
          names({"child", "name"}, transfer_columns()),
          kSummaryFigureKeys,
          kSummaryRowKeys,
          names({}, family_columns())};
}

}  // namespace zor::planning
