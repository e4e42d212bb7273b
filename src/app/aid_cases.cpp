/*
 * Answers two aid questions and formats the results. student_aid reads a stream line by line,
 * decodes each line under the 2026-27 layout, works out the index for complete and provisional
 * applications and, when the request has a cost, the Pell Grant; colleges looks a text up in the
 * scorecard list. Both answers store plain results, and their json, text and form methods only
 * format what is stored. An empty result is the sign, in both forms, that a record got no index.
 */
#include "app/aid_cases.h"

#include <nlohmann/json.hpp>

#include <iomanip>
#include <istream>
#include <map>
#include <sstream>

#include "app/settings.h"
#include "base/terminal_text.h"

namespace zor::app {

// The first entry is the default of both requests below, so the order matters.
const std::vector<std::string> kAidFormats = {"text", "json"};

namespace {

using Json = nlohmann::ordered_json;

// Empty in two cases: the record has no result, or its result used no formula. A caller that must
// tell them apart tests a.result itself. The formula's numeric value is printed as a character, so
// it has to be that letter's character code.
std::string formula_text(const RecordAnswer& a) {
  if (!a.result || !a.result->formula_used) return "";
  return std::string(1, static_cast<char>(a.result->formula));
}

Json record_json(const RecordAnswer& a) {
  Json j;
  j["line"] = a.line;
  const std::string formula = formula_text(a);
  // Null is written instead of leaving the key out, so "formula" and "sai" are present for each
  // record. The keys further down appear only when there is something to say.
  j["formula"] = formula.empty() ? Json() : Json(formula);
  // Only a complete application fills "sai". A provisional one keeps it null and gives its number
  // as "provisional_sai", so a reader of "sai" alone never takes a provisional index for a final
  // one.
  const bool official = a.result && a.application.state == aid::ApplicationState::complete;
  j["sai"] = official ? Json(a.result->sai) : Json();
  if (a.application.state == aid::ApplicationState::provisional && a.result) j["provisional_sai"] = a.result->sai;
  if (!a.application.reason.empty()) j["reason"] = a.application.reason;
  if (a.result) {
    j["max_pell_indicator"] = static_cast<int>(a.result->max_pell);
    j["minimum_pell_indicator"] = a.result->min_pell;
    Json fields = Json::object();
    // Keyed by path: if two figures had the same path, the later value would replace the earlier
    // one here, while the text form would print both.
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
  // Must come before the lines below, which read the result without testing it again.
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
    // std::left and std::right stay in force on the stream while setw covers one item only, so
    // both are set for each column. A path longer than 84 characters is not cut; it pushes its
    // value to the right.
    out << "  " << std::left << std::setw(84) << f.path << std::right << std::setw(10) << f.value << "\n";
  }
  if (a.pell) out << "  Pell Grant " << a.pell->award << " (" << aid::pell_basis_text(a.pell->basis) << ")\n";
  return out.str();
}

// A missing amount becomes null, which keeps it apart from a real 0.
Json money_json(const std::optional<aid::Dollars>& value) { return value ? Json(*value) : Json(); }

std::string money_text(const std::optional<aid::Dollars>& value) {
  return value ? std::to_string(*value) : std::string("n/a");
}

}  // namespace

AidRequest aid_request(const NamedSettings& settings) {
  AidRequest request;
  request.format = choice_in(settings, "format", kAidFormats, kAidFormats.front());
  // Left out, the cost stays empty and student_aid computes no Pell Grant; there is no default
  // cost.
  request.cost = settings.read("cost", [](std::string_view text) { return whole_setting("cost", text, 1, 10000000); });
  return request;
}

AidAnswer student_aid(std::istream& isir, const AidRequest& request) {
  const aid::AwardYear& year = aid::award_year_2026_27();
  AidAnswer answer;
  std::vector<RecordAnswer>& answers = answer.records;
  // Declared outside the try so that the handler at the end can name the line being worked on.
  std::size_t number = 0;
  try {
    for (std::string line; std::getline(isir, line);) {
      ++number;
      // getline drops only the line feed, so a file with CRLF line ends leaves a carriage return
      // that would count as part of the record. A blank line is not skipped: it is numbered and
      // decoded like the others.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      RecordAnswer a;
      a.line = number;
      try {
        // Only IsirError is caught here. Another exception, from this call or from the
        // calculations below, reaches the outer handler and ends the whole run.
        a.application = aid::read_application(aid::IsirRecord(aid::record_layout_2026_27(), line));
      } catch (const aid::IsirError& e) {
        // One unreadable record is that record's answer, not the file's end.
        a.application.state = aid::ApplicationState::rejected;
        a.application.reason = std::string("the record cannot be read: ") + e.what();
      }
      // In any other state the result stays empty, and the forms show the reason instead.
      if (a.application.state == aid::ApplicationState::complete ||
          a.application.state == aid::ApplicationState::provisional) {
        a.result = aid::student_aid_index(a.application.inputs, year);
        // The grant is worked out from the index, so it can only follow it.
        if (request.cost) a.pell = aid::pell_grant(*a.result, *request.cost, year);
      }
      answers.push_back(std::move(a));
    }
  } catch (const std::exception& e) {
    // The answers gathered so far are lost with this throw; the caller gets the line number and
    // the message only.
    throw AidFileError(number, e.what());
  }
  return answer;
}

std::string AidAnswer::json() const {
  Json all = Json::array();
  for (const RecordAnswer& a : records) all.push_back(record_json(a));
  return all.dump(2) + "\n";
}

std::string AidAnswer::text() const {
  const aid::AwardYear& year = aid::award_year_2026_27();
  std::ostringstream out;
  // A sorted map: the kinds print in byte order, and a kind with no records is left out. Two
  // records under a formula A and one without an index end as "3 records: formula A 2; no SAI 1;"
  // and then the award year.
  std::map<std::string, int> counts;
  for (const RecordAnswer& a : records) {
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
  out << "\n" << records.size() << " records:";
  for (const auto& [kind, count] : counts) out << " " << kind << " " << count << ";";
  out << " award year " << year.name << "\n";
  return out.str();
}

// Any name other than "json" gives the text form.
std::string AidAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

CollegesRequest colleges_request(const NamedSettings& settings) {
  // A search text left out becomes an empty one, and it is passed on to the search like any other.
  return {settings.text("text").value_or(""), choice_in(settings, "format", kAidFormats, kAidFormats.front())};
}

CollegesAnswer colleges(const CollegesRequest& request) {
  return {aid::find_colleges(request.text, aid::scorecard_colleges())};
}

std::string CollegesAnswer::json() const {
  Json all = Json::array();
  for (const aid::College* c : found) {
    Json bands = Json::array();
    // The JSON library turns a braced list of pairs that each start with a string into an object,
    // so each push adds one object to the array.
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
  return all.dump(2) + "\n";
}

std::string CollegesAnswer::text() const {
  std::ostringstream out;
  for (const aid::College* c : found) {
    out << terminal_text(c->name) << ", " << terminal_text(c->city) << ", " << c->state << "\n"
        << "  tuition and fees in-state " << money_text(c->tuition_in_state) << ", out-of-state "
        << money_text(c->tuition_out_of_state) << "; room and board on campus " << money_text(c->room_board_on_campus)
        << ", off campus " << money_text(c->room_board_off_campus) << "; books and supplies "
        << money_text(c->books_supplies) << " (" << aid::kCostsReferenceYear << ")\n"
        << "  cost of attendance " << money_text(c->cost_of_attendance) << "; average net price "
        << money_text(c->average_net_price) << "; by family income:";
    for (const aid::NetPriceBand& b : c->net_price_by_income) out << " " << b.label << " " << money_text(b.net_price) << ";";
    out << " (" << aid::kNetPriceReferenceYear << ")\n";
  }
  // The count is printed even when nothing was found, as "0 institutions".
  out << found.size() << (found.size() == 1 ? " institution" : " institutions") << " (College Scorecard)\n";
  return out.str();
}

std::string CollegesAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

}  // namespace zor::app
