#pragma once

// Numbers as people type them, given as text in a plan: each typed text,
// the field it is typed into, and the value it reads as or the words it is
// refused with. The plan file tests read them as TOML and as JSON, the API
// tests send them to the server; one small plan holds every field.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zortest {

struct TypedNumberCase {
  std::string field;  // the path of the field, as messages give it
  std::string typed;  // UTF-8
  std::optional<double> value;
  // Refused: the end of the message (the reader's reason, or the record
  // files' limit in the encoder's words).
  std::string refusal;
  bool by_encoder = false;  // read, then refused by the record files' encoder
};

inline constexpr const char* kTypedRate = "family.inflation_rate";
inline constexpr const char* kTypedCost = "children[1].cost_groups[1].present_cost";
inline constexpr const char* kTypedYears = "children[1].cost_groups[1].years";
inline constexpr const char* kTypedDeposit = "children[1].annual_deposits[1]";

// U+2009 thin space, U+00A0 no-break space, U+202F narrow no-break space.
inline const std::string kThin = "\u2009";
inline const std::string kNoBreak = "\u00A0";
inline const std::string kNarrow = "\u202F";

inline std::vector<TypedNumberCase> typed_number_cases() {
  const std::string over_5 = " does not fit in 5 characters: the record files keep whole dollars up to 99,999; "
                             "above that a round amount such as 120000";
  return {
      // Percent signs where a percent is asked.
      {kTypedRate, "5%", 5, ""},
      {kTypedRate, "5 %", 5, ""},
      {kTypedRate, " 6.5 % ", 6.5, ""},
      {kTypedRate, "5" + kNarrow + "%", 5, ""},
      {kTypedRate, "4.25", 4.25, ""},
      {kTypedRate, "$5", std::nullopt,
       "\"$5\" has a dollar sign, but this value is not an amount of money: write the number alone"},
      {kTypedRate, "5 percent", std::nullopt, "expected a percent such as 5, 6.5 or 5 %, found \"5 percent\""},
      {kTypedRate, "5%%", std::nullopt, "expected a percent such as 5, 6.5 or 5 %, found \"5%%\""},
      // Dollar signs and thousands separators where money is asked.
      {kTypedCost, "$25,850", 25850, ""},
      {kTypedCost, "25,850", 25850, ""},
      {kTypedCost, "25 850", 25850, ""},
      {kTypedCost, "25" + kThin + "850", 25850, ""},
      {kTypedCost, "25" + kNoBreak + "850", 25850, ""},
      {kTypedCost, "25" + kNarrow + "850", 25850, ""},
      {kTypedCost, "$ 9,000", 9000, ""},
      {kTypedCost, "$999.50", 999.5, ""},
      {kTypedCost, "25.85", 25.85, ""},
      {kTypedCost, "25.850", std::nullopt,
       "\"25.850\" is unclear: 25 dollars and 85 cents, or 25,850 dollars? For 25,850 write 25850; for dollars and "
       "cents write two digits after the point, e.g. 25.85"},
      {kTypedCost, "9.050", std::nullopt,
       "\"9.050\" is unclear: 9 dollars and 5 cents, or 9,050 dollars? For 9,050 write 9050; for dollars and cents "
       "write two digits after the point, e.g. 9.05"},
      {kTypedCost, "25.853", std::nullopt,
       "\"25.853\" is unclear: 25.853 dollars, or 25,853 dollars? For 25,853 write 25853; for dollars and cents "
       "write two digits after the point"},
      {kTypedCost, "25,85", std::nullopt,
       "\"25,85\": thousands go in groups of three, e.g. 25,850 or 25 850; for a decimal part write a point: 25.85"},
      {kTypedCost, "2,58,500", std::nullopt, "\"2,58,500\": thousands go in groups of three, e.g. 25,850 or 25 850"},
      {kTypedCost, "25, 850", std::nullopt, "\"25, 850\": thousands go in groups of three, e.g. 25,850 or 25 850"},
      {kTypedCost, "1.250.000", std::nullopt,
       "\"1.250.000\" has more than one point; write thousands without a point, e.g. 1250000 or 1,250,000, and a "
       "point only before the decimal part"},
      {kTypedCost, "5%", std::nullopt,
       "\"5%\" has a percent sign, but this value is not a percent: write the number alone"},
      {kTypedCost, "twenty", std::nullopt, "expected an amount such as 25850, 25,850 or $25,850, found \"twenty\""},
      // What was typed is shown without its control characters, and cut when long.
      {kTypedCost, "9\x1b[2J", std::nullopt,
       "expected an amount such as 25850, 25,850 or $25,850, found \"9\\u001B[2J\""},
      {kTypedCost, std::string(50, '7') + "x", std::nullopt,
       "expected an amount such as 25850, 25,850 or $25,850, found \"" + std::string(40, '7') + "...\""},
      // Thousands never start with 0.
      {kTypedCost, "0.125", 0.125, ""},
      // A cost below 0, typed or as a number.
      {kTypedCost, "-5", std::nullopt, "a cost cannot be below 0, found -5"},
      {kTypedCost, "-$25,850", std::nullopt, "a cost cannot be below 0, found -25850"},
      // Read, then beyond what the record files keep in 5 characters.
      {kTypedCost, "25850.50", std::nullopt, "present cost 25850.5" + over_5 + " (the nearest that fits is 25850)",
       true},
      {kTypedCost, "123456", std::nullopt, "present cost 123456" + over_5 + " (the nearest that fits is 123000)",
       true},
      {kTypedCost, "120,000", 120000, ""},
      // Deposits are amounts too.
      {kTypedDeposit, "$1,200", 1200, ""},
      {kTypedDeposit, "-1 200", -1200, ""},
      // A whole number given as text.
      {kTypedYears, "4", 4, ""},
      {kTypedYears, " 3 ", 3, ""},
      {kTypedYears, "4.5", std::nullopt, "expected a whole number, found \"4.5\""},
      {kTypedYears, "$4", std::nullopt,
       "\"$4\" has a dollar sign, but this value is not an amount of money: write the number alone"},
  };
}

// The plan that holds every field of the table, one of them `typed` (as
// text) and the others at plain values: as JSON.
inline nlohmann::ordered_json typed_number_plan(const std::string& field, const nlohmann::ordered_json& typed) {
  using Json = nlohmann::ordered_json;
  const auto at = [&](const char* name, Json plain) { return field == name ? typed : plain; };
  return Json{{"family", {{"inflation_rate", at(kTypedRate, 5)}}},
              {"children",
               {{{"name", "Mira"},
                 {"school_start_year", 2031},
                 {"annual_deposits", {at(kTypedDeposit, 1000), 1000}},
                 {"cost_groups", {{{"present_cost", at(kTypedCost, 9000)}, {"years", at(kTypedYears, 4)}}}}}}}};
}

}  // namespace zortest
