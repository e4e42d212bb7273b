#pragma once

// The published costs of named colleges: the College Scorecard's
// institution figures (data/college-scorecard-institutions.csv, built into
// the program), found by part of a name, a city or a state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aid/award_year.h"

namespace zor::aid {

// Average net price by the family's income band (after grants).
struct NetPriceBand {
  const char* label;  // "0-30,000"
  std::optional<Dollars> net_price;
};

struct College {
  std::string unit_id;
  std::string name;
  std::string city;
  std::string state;
  int control = 0;  // 1 public, 2 private nonprofit, 3 private for-profit
  int predominant_degree = 0;  // 2 associate's, 3 bachelor's
  std::optional<Dollars> tuition_in_state;
  std::optional<Dollars> tuition_out_of_state;
  std::optional<Dollars> room_board_on_campus;
  std::optional<Dollars> room_board_off_campus;
  std::optional<Dollars> books_supplies;
  std::optional<Dollars> cost_of_attendance;
  std::optional<Dollars> average_net_price;
  std::vector<NetPriceBand> net_price_by_income;  // five bands, lowest first
};

// The data's reference years: tuition, room and board and books are of the
// first, the cost of attendance and the net prices of the second.
inline constexpr std::string_view kCostsReferenceYear = "2021-22";
inline constexpr std::string_view kNetPriceReferenceYear = "2020-21";

// Every institution of the built-in file, in its order.
const std::vector<College>& scorecard_colleges();
std::vector<College> read_scorecard(std::string_view csv_text, const std::string& file_name);

// The institutions of the state where the text is a state's two-letter
// code, else those whose name or city holds the text (letter case aside).
// A text that ends in a state's code after a blank or a comma
// ("springfield, IL", "state university oh") finds those of the rest that
// are in that state.
std::vector<const College*> find_colleges(std::string_view text, const std::vector<College>& colleges);

}  // namespace zor::aid
