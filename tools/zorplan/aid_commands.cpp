#include "zorplan/aid_commands.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "aid/college_costs.h"
#include "aid/isir_application.h"
#include "aid/pell_grant.h"
#include "aid/student_aid_index.h"
#include "base/terminal_text.h"
#include "zorplan/plan_commands.h"

namespace zor::tools {

namespace {

using Json = nlohmann::ordered_json;

// One record's answer.
struct RecordAnswer {
  std::size_t line = 0;
  aid::IsirApplication application;
  std::optional<aid::SaiResult> result;
  std::optional<aid::PellGrant> pell;
};

std::string formula_text(const RecordAnswer& a) {
  if (!a.result || !a.result->formula_used) return "";
  return std::string(1, static_cast<char>(a.result->formula));
}

Json record_json(const RecordAnswer& a) {
  Json j;
  j["line"] = a.line;
  const std::string formula = formula_text(a);
  j["formula"] = formula.empty() ? Json() : Json(formula);
  const bool official = a.result && a.application.state == aid::ApplicationState::complete;
  j["sai"] = official ? Json(a.result->sai) : Json();
  if (a.application.state == aid::ApplicationState::provisional && a.result) j["provisional_sai"] = a.result->sai;
  if (!a.application.reason.empty()) j["reason"] = a.application.reason;
  if (a.result) {
    j["max_pell_indicator"] = static_cast<int>(a.result->max_pell);
    j["minimum_pell_indicator"] = a.result->min_pell;
    Json fields = Json::object();
    for (const aid::SaiFigure& f : a.result->figures) fields[std::string(f.path)] = f.value;
    j["fields"] = fields;
  }
  if (a.pell) j["pell_grant"] = {{"award", a.pell->award}, {"basis", aid::pell_basis_text(a.pell->basis)}};
  return j;
}

std::string record_text(const RecordAnswer& a) {
  std::ostringstream out;
  out << "line " << a.line << ": ";
  const std::string formula = formula_text(a);
  if (!a.result) {
    out << "no SAI: " << a.application.reason << "\n";
    return out.str();
  }
  out << (formula.empty() ? "no formula (maximum Pell)" : "formula " + formula);
  if (a.application.state == aid::ApplicationState::provisional) {
    out << ", provisional SAI " << a.result->sai << " (" << a.application.reason << ")";
  } else {
    out << ", SAI " << a.result->sai;
  }
  out << ", Max Pell indicator " << static_cast<int>(a.result->max_pell) << ", Minimum Pell indicator "
      << a.result->min_pell << "\n";
  for (const aid::SaiFigure& f : a.result->figures) {
    out << "  " << std::left << std::setw(84) << f.path << std::right << std::setw(10) << f.value << "\n";
  }
  if (a.pell) out << "  Pell Grant " << a.pell->award << " (" << aid::pell_basis_text(a.pell->basis) << ")\n";
  return out.str();
}

}  // namespace

int aid_command(const AidOptions& options, std::ostream& out, std::ostream& err) {
  std::ifstream in(options.isir, std::ios::binary);
  if (!in) {
    err << "zorplan: " << terminal_text(options.isir) << ": cannot be read\n";
    return 1;
  }
  const aid::AwardYear& year = aid::award_year_2026_27();
  std::vector<RecordAnswer> answers;
  std::size_t number = 0;
  try {
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      RecordAnswer a;
      a.line = number;
      try {
        a.application = aid::read_application(aid::IsirRecord(aid::record_layout_2026_27(), line));
      } catch (const aid::IsirError& e) {
        // One unreadable record is that record's answer, not the file's end.
        a.application.state = aid::ApplicationState::rejected;
        a.application.reason = std::string("the record cannot be read: ") + e.what();
      }
      if (a.application.state == aid::ApplicationState::complete ||
          a.application.state == aid::ApplicationState::provisional) {
        a.result = aid::student_aid_index(a.application.inputs, year);
        if (options.cost) a.pell = aid::pell_grant(*a.result, *options.cost, year);
      }
      answers.push_back(std::move(a));
    }
  } catch (const std::exception& e) {
    err << "zorplan: " << terminal_text(options.isir) << ":" << number << ": " << terminal_text(e.what()) << "\n";
    return 1;
  }
  if (options.format == "json") {
    Json all = Json::array();
    for (const RecordAnswer& a : answers) all.push_back(record_json(a));
    out << all.dump(2) << "\n";
  } else {
    std::map<std::string, int> counts;
    for (const RecordAnswer& a : answers) {
      out << record_text(a);
      const std::string formula = formula_text(a);
      if (!a.result) {
        ++counts["no SAI"];
      } else if (a.application.state == aid::ApplicationState::provisional) {
        ++counts["provisional"];
      } else {
        ++counts[formula.empty() ? "maximum Pell" : "formula " + formula];
      }
    }
    out << "\n" << answers.size() << " records:";
    for (const auto& [kind, count] : counts) out << " " << kind << " " << count << ";";
    out << " award year " << year.name << "\n";
  }
  out.flush();
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

namespace {

Json money_json(const std::optional<aid::Dollars>& value) { return value ? Json(*value) : Json(); }

std::string money_text(const std::optional<aid::Dollars>& value) {
  return value ? std::to_string(*value) : std::string("n/a");
}

}  // namespace

int colleges_command(const CollegesOptions& options, std::ostream& out, std::ostream& err) {
  if (options.text.empty()) throw UsageError("colleges needs a part of a name, a city or a state");
  const std::string& format = options.format;
  const std::string& text = options.text;
  const std::vector<const aid::College*> found = aid::find_colleges(text, aid::scorecard_colleges());
  if (format == "json") {
    Json all = Json::array();
    for (const aid::College* c : found) {
      Json bands = Json::array();
      for (const aid::NetPriceBand& b : c->net_price_by_income) bands.push_back({{"income", b.label}, {"net_price", money_json(b.net_price)}});
      all.push_back({{"unit_id", c->unit_id},
                     {"name", c->name},
                     {"city", c->city},
                     {"state", c->state},
                     {"tuition_in_state", money_json(c->tuition_in_state)},
                     {"tuition_out_of_state", money_json(c->tuition_out_of_state)},
                     {"room_board_on_campus", money_json(c->room_board_on_campus)},
                     {"room_board_off_campus", money_json(c->room_board_off_campus)},
                     {"books_supplies", money_json(c->books_supplies)},
                     {"costs_year", aid::kCostsReferenceYear},
                     {"cost_of_attendance", money_json(c->cost_of_attendance)},
                     {"average_net_price", money_json(c->average_net_price)},
                     {"net_price_by_income", bands},
                     {"net_price_year", aid::kNetPriceReferenceYear}});
    }
    out << all.dump(2) << "\n";
  } else {
    for (const aid::College* c : found) {
      // The id as a child's plan names the college.
      out << terminal_text(c->name) << ", " << terminal_text(c->city) << ", " << c->state << "  college = \""
          << terminal_text(c->unit_id) << "\"\n"
          << "  tuition and fees in-state " << money_text(c->tuition_in_state) << ", out-of-state "
          << money_text(c->tuition_out_of_state) << "; room and board on campus " << money_text(c->room_board_on_campus)
          << ", off campus " << money_text(c->room_board_off_campus) << "; books and supplies "
          << money_text(c->books_supplies) << " (" << aid::kCostsReferenceYear << ")\n"
          << "  cost of attendance " << money_text(c->cost_of_attendance) << "; average net price "
          << money_text(c->average_net_price) << "; by family income:";
      for (const aid::NetPriceBand& b : c->net_price_by_income) out << " " << b.label << " " << money_text(b.net_price) << ";";
      out << " (" << aid::kNetPriceReferenceYear << ")\n";
    }
    out << found.size() << (found.size() == 1 ? " institution" : " institutions") << " (College Scorecard)\n";
  }
  out.flush();
  if (!out) {
    err << "zorplan: cannot write to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace zor::tools
