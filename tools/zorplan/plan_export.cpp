#include "zorplan/plan_export.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <memory>
#include <string_view>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/copy_run.h"
#include "textcodes/cp437.h"

namespace zor::tools {

namespace {

// Collects each reported child's years and transfers as the model runs.
class ExportCollector final : public CopyListener {
 public:
  ExportCollector(const ChildPlanTables& tables, PlanExport& out) : tables_(tables), out_(out) {}

  void simulation_starts(int c) override {
    ExportChild child;
    child.child = c;
    out_.children.push_back(std::move(child));
  }
  void year_row(const YearRow& row) override {
    const ChildPlan& plan = tables_.child[row.child];
    const int y = row.plan_year;
    ExportYear year;
    year.row = row;
    year.cost_at_present = plan.cost_at_present[y];
    year.future_costs = plan.future_costs[y];
    year.gifts_grants = plan.gifts_grants[y];
    year.student_earnings = plan.student_earnings[y];
    year.total_deposits = plan.total_deposits[y];
    year.deposit_to_student_account = plan.deposit_to_student_account[y];
    year.yearly_shortage = plan.yearly_shortage[y];
    out_.children.back().years.push_back(year);
  }
  void transfer(const TransferLine& line) override { out_.children.back().transfers.push_back(line); }
  // The totals as the child's simulation and alternatives left them (the
  // narrative's figures come after).
  void alternatives_computed(int c) override {
    const ChildPlan& plan = tables_.child[c];
    ExportChild& child = out_.children.back();
    child.name = plan.child_name;
    child.first_school_year = plan.first_school_year;
    child.school_years = plan.school_years;
    child.total_cost_at_present = plan.total_cost_at_present;
    child.total_future_costs = plan.total_future_costs;
    child.total_gifts_grants = plan.total_gifts_grants;
    child.pre_school_gifts = plan.pre_school_gifts;
    child.total_student_earnings = plan.total_student_earnings;
    child.total_net_growth = plan.total_net_growth;
    child.negative_balance_total = plan.negative_balance_total;
    child.final_parental_balance = plan.final_parental_balance;
    child.final_student_balance = plan.final_student_balance;
    child.planned_parental_contributions = plan.planned_parental_contributions;
    child.single_sum_deposit = plan.single_sum_deposit;
    child.student_rate_single_sum = plan.student_rate_single_sum;
    child.parental_rate_annual_deposit = plan.parental_rate_annual_deposit;
    child.student_rate_annual_deposit = plan.student_rate_annual_deposit;
    child.number_of_annual_deposits = static_cast<int>(plan.deposit_span + 1);
  }

 private:
  const ChildPlanTables& tables_;
  PlanExport& out_;
};

}  // namespace

PlanExport run_export(const PlanFiles& files, std::int16_t current_year) {
  PlanExport out;
  out.current_year = current_year;
  out.fall_spring = settled_fall_spring(decode_run_settings(files.master).fall_spring);
  auto tables = std::make_unique<ChildPlanTables>();
  ExportCollector collector(*tables, out);
  run_model(*tables, files, current_year, collector);
  return out;
}

// ---------------------------------------------------------------------------

namespace {

// A stored single as its shortest decimal text.
std::string single_text(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

std::string double_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

// The single as the double of its shortest text, so that the JSON and the
// CSV show 0.1 rather than the 0.10000000149011612 that the single holds
// exactly.
double shortest_double(float value) {
  const std::string text = single_text(value);
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

const char* kind_name(TransferKind kind) { return kind == TransferKind::parental ? "parental" : "student"; }

// The columns of a year, in the order of the CSV.
struct YearColumn {
  const char* name;
  float (*get)(const ExportYear&);
};
const YearColumn kYearColumns[] = {
    {"cost_at_present", [](const ExportYear& y) { return y.cost_at_present; }},
    {"future_costs", [](const ExportYear& y) { return y.future_costs; }},
    {"gifts_grants", [](const ExportYear& y) { return y.gifts_grants; }},
    {"student_earnings", [](const ExportYear& y) { return y.student_earnings; }},
    {"parental_start_balance", [](const ExportYear& y) { return y.row.parental_start; }},
    {"parental_net_growth", [](const ExportYear& y) { return y.row.parental_net_growth; }},
    {"annual_deposit", [](const ExportYear& y) { return y.row.annual_deposit; }},
    {"student_start_balance", [](const ExportYear& y) { return y.row.student_start; }},
    {"student_net_growth", [](const ExportYear& y) { return y.row.student_net_growth; }},
    {"student_account_deposits", [](const ExportYear& y) { return y.row.student_account_deposits; }},
    {"withdrawal", [](const ExportYear& y) { return y.row.withdrawal; }},
    {"fund_ending_balance", [](const ExportYear& y) { return y.row.fund_ending_balance; }},
    {"shortage", [](const ExportYear& y) { return y.yearly_shortage; }},
};

struct ChildColumn {
  const char* name;
  double (*get)(const ExportChild&);
};
const ChildColumn kTotalColumns[] = {
    {"total_cost_at_present", [](const ExportChild& c) { return shortest_double(c.total_cost_at_present); }},
    {"total_future_costs", [](const ExportChild& c) { return shortest_double(c.total_future_costs); }},
    {"total_gifts_grants", [](const ExportChild& c) { return shortest_double(c.total_gifts_grants); }},
    {"pre_school_gifts_grants", [](const ExportChild& c) { return shortest_double(c.pre_school_gifts); }},
    {"total_student_earnings", [](const ExportChild& c) { return shortest_double(c.total_student_earnings); }},
    {"total_net_growth", [](const ExportChild& c) { return shortest_double(c.total_net_growth); }},
    {"total_shortage", [](const ExportChild& c) { return shortest_double(c.negative_balance_total); }},
    {"final_parental_balance", [](const ExportChild& c) { return shortest_double(c.final_parental_balance); }},
    {"final_student_balance", [](const ExportChild& c) { return shortest_double(c.final_student_balance); }},
    {"planned_parental_contributions", [](const ExportChild& c) { return c.planned_parental_contributions; }},
};
const ChildColumn kAlternativeColumns[] = {
    {"single_sum_deposit", [](const ExportChild& c) { return shortest_double(c.single_sum_deposit); }},
    {"student_rate_single_sum", [](const ExportChild& c) { return shortest_double(c.student_rate_single_sum); }},
    {"parental_rate_annual_deposit", [](const ExportChild& c) { return shortest_double(c.parental_rate_annual_deposit); }},
    {"student_rate_annual_deposit", [](const ExportChild& c) { return shortest_double(c.student_rate_annual_deposit); }},
    {"number_of_annual_deposits", [](const ExportChild& c) { return double(c.number_of_annual_deposits); }},
};

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Names are bytes; JSON text must be UTF-8, so each byte becomes its
// character (code page 437).
std::string name_text(const std::string& bytes) {
  std::string utf8;
  for (char b : bytes) append_utf8(utf8, cp437_character(static_cast<unsigned char>(b)));
  return utf8;
}

}  // namespace

std::string export_json(const PlanExport& data) {
  nlohmann::ordered_json out;
  out["current_year"] = data.current_year;
  out["fall_spring"] = std::string(1, data.fall_spring);
  out["children"] = nlohmann::ordered_json::array();
  for (const ExportChild& child : data.children) {
    nlohmann::ordered_json c;
    c["child"] = child.child;
    c["name"] = name_text(child.name);
    c["first_school_year"] = child.first_school_year;
    c["school_years"] = child.school_years;
    c["years"] = nlohmann::ordered_json::array();
    for (const ExportYear& year : child.years) {
      nlohmann::ordered_json y;
      y["plan_year"] = year.row.plan_year;
      y["calendar_year"] = year.row.calendar_year;
      for (const YearColumn& column : kYearColumns) y[column.name] = shortest_double(column.get(year));
      c["years"].push_back(y);
    }
    c["transfers"] = nlohmann::ordered_json::array();
    for (const TransferLine& line : child.transfers) {
      c["transfers"].push_back({{"account", kind_name(line.kind)},
                                {"calendar_year", line.calendar_year},
                                {"to_child", line.to_child},
                                {"amount", shortest_double(line.amount)},
                                {"remaining_fund_ending_balance", shortest_double(line.remaining_fund_ending_balance)}});
    }
    for (const ChildColumn& column : kTotalColumns) c["totals"][column.name] = column.get(child);
    for (const ChildColumn& column : kAlternativeColumns) c["alternatives"][column.name] = column.get(child);
    out["children"].push_back(c);
  }
  return out.dump(2) + "\n";
}

std::string export_csv(const PlanExport& data) {
  std::string out = "child,name,plan_year,calendar_year";
  for (const YearColumn& column : kYearColumns) out += std::string(",") + column.name;
  out += "\r\n";
  for (const ExportChild& child : data.children) {
    for (const ExportYear& year : child.years) {
      out += std::to_string(child.child) + "," + csv_field(name_text(child.name)) + "," +
             std::to_string(year.row.plan_year) + "," + std::to_string(year.row.calendar_year);
      for (const YearColumn& column : kYearColumns) out += "," + single_text(column.get(year));
      out += "\r\n";
    }
  }
  out += "\r\nchild,name";
  for (const ChildColumn& column : kTotalColumns) out += std::string(",") + column.name;
  for (const ChildColumn& column : kAlternativeColumns) out += std::string(",") + column.name;
  out += "\r\n";
  for (const ExportChild& child : data.children) {
    out += std::to_string(child.child) + "," + csv_field(name_text(child.name));
    for (const ChildColumn& column : kTotalColumns) out += "," + double_text(column.get(child));
    for (const ChildColumn& column : kAlternativeColumns) out += "," + double_text(column.get(child));
    out += "\r\n";
  }
  out += "\r\nchild,name,account,calendar_year,to_child,amount,remaining_fund_ending_balance\r\n";
  for (const ExportChild& child : data.children) {
    for (const TransferLine& line : child.transfers) {
      out += std::to_string(child.child) + "," + csv_field(name_text(child.name)) + "," + kind_name(line.kind) + "," +
             std::to_string(line.calendar_year) + "," + std::to_string(line.to_child) + "," +
             single_text(line.amount) + "," + single_text(line.remaining_fund_ending_balance) + "\r\n";
    }
  }
  return out;
}

}  // namespace zor::tools
