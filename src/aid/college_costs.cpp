/*
 * Reads a CSV of institutions into College records and searches them by a user's text. Columns are
 * found by header name, so their order in the file does not matter. The search goes from the
 * narrowest reading of the text to the widest and stops at the first that finds something. Its
 * results point into the list passed in, which must therefore stay alive and unchanged while they
 * are used; the built-in list is a static, read on first use.
 */
#include "aid/college_costs.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "aid/csv_rows.h"
#include "aid/embedded_aid_data.h"

namespace zor::aid {

namespace {

// In the order of the columns NPT41 to NPT45, which are picked by the same index. NetPriceBand
// keeps the bare pointer, so the labels must be literals or otherwise outlive it.
constexpr const char* kBands[] = {"0-30,000", "30,001-48,000", "48,001-75,000", "75,001-110,000", "110,001 and more"};

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<College> read_scorecard(std::string_view csv_text, const std::string& file_name) {
  const CsvTable table = read_csv_rows(csv_text, file_name);
  auto column = [&](const char* name) { return csv_column(table, name, file_name); };
  std::vector<College> out;
  // Row 0 is the header. Error messages use r + 1, so the header counts as row 1.
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    // A money column: empty where missing or suppressed.
    auto money = [&](const char* name) -> std::optional<Dollars> {
      const std::string& text = row[column(name)];
      if (text.empty()) return std::nullopt;
      Dollars value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars stops at the first character that does not fit, so the end is checked too:
      // "1200.50" would otherwise pass as 1200.
      if (error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error(file_name + ":" + std::to_string(r + 1) + ": " + name + ": expected whole dollars, not \"" +
                                 text + "\"");
      }
      return value;
    };
    College c;
    c.unit_id = row[column("UNITID")];
    c.name = row[column("INSTNM")];
    c.city = row[column("CITY")];
    c.state = row[column("STABBR")];
    // The two codes go through money for its whole-number check. A blank becomes 0, and a control
    // of 0 takes the _PRIV columns below.
    c.control = static_cast<int>(money("CONTROL").value_or(0));
    c.predominant_degree = static_cast<int>(money("PREDDEG").value_or(0));
    c.tuition_in_state = money("TUITIONFEE_IN");
    c.tuition_out_of_state = money("TUITIONFEE_OUT");
    c.room_board_on_campus = money("ROOMBOARD_ON");
    c.room_board_off_campus = money("ROOMBOARD_OFF");
    c.books_supplies = money("BOOKSUPPLY");
    c.cost_of_attendance = money("COSTT4_A");
    // Public institutions report the in-state net price in the _PUB
    // columns, the others in the _PRIV ones.
    const std::string side = c.control == 1 ? "_PUB" : "_PRIV";
    c.average_net_price = money(("NPT4" + side).c_str());
    for (int band = 0; band < 5; ++band) {
      // Band 0 of a public institution reads NPT41_PUB, band 4 of another reads NPT45_PRIV.
      c.net_price_by_income.push_back({kBands[band], money(("NPT4" + std::to_string(band + 1) + side).c_str())});
    }
    out.push_back(std::move(c));
  }
  return out;
}

const std::vector<College>& scorecard_colleges() {
  static const std::vector<College> colleges = read_scorecard(kCollegeScorecardCsv.text, kCollegeScorecardCsv.file_name);
  return colleges;
}

std::vector<const College*> find_colleges(std::string_view text, const std::vector<College>& colleges) {
  std::vector<const College*> out;
  const std::string wanted = lower(text);
  // An empty string is found in every name, so without this a blank search would return the whole
  // list.
  if (wanted.empty()) return out;
  // A two-letter text that is a state of the data finds that state's
  // institutions only (not every name holding the two letters).
  if (wanted.size() == 2) {
    for (const College& c : colleges) {
      if (lower(c.state) == wanted) out.push_back(&c);
    }
    // Two letters that match no state fall through to the search of names and cities.
    if (!out.empty()) return out;
  }
  // The part must already be in lower case; just the record's side is lowered here.
  const auto holds = [](const College& c, const std::string& part) {
    return lower(c.name).find(part) != std::string::npos || lower(c.city).find(part) != std::string::npos;
  };
  // "name, ST" or "name ST": the rest of the text in that state.
  const std::size_t cut = wanted.find_last_of(" ,");
  // A difference of 3 means exactly two characters follow the separator. "springfield, il" has 15
  // characters and its last separator at 12, so the state is "il" and the rest "springfield,",
  // whose comma is then stripped.
  if (cut != std::string::npos && cut > 0 && wanted.size() - cut == 3) {
    const std::string state = wanted.substr(cut + 1);
    std::string rest = wanted.substr(0, cut);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == ',')) rest.pop_back();
    for (const College& c : colleges) {
      if (!rest.empty() && lower(c.state) == state && holds(c, rest)) out.push_back(&c);
    }
    // Nothing found means the last two letters may be part of a name, so the whole text is tried
    // next.
    if (!out.empty()) return out;
  }
  for (const College& c : colleges) {
    if (holds(c, wanted)) out.push_back(&c);
  }
  return out;
}

}  // namespace zor::aid
