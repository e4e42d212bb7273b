#pragma once

// The named settings a use case takes, read from their text the same way
// whether they come from zorplan's command line (--date 2026-03-05) or
// from a query of the workbench's HTTP API (?date=2026-03-05): one reader
// per kind of value, with the same defaults, limits and one message that
// names the setting.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "risk/market_paths.h"

namespace zor::app {

// A setting whose text is not a value it takes. `setting()` is its name
// (`date`, `target`, ...), `reason()` what it takes, ending in the text
// given: "an existing date YYYY-MM-DD, not \"2026-02-30\"". The command
// line says "--date needs " + reason; the API answers "expected " + reason
// at the field `date`.
class SettingError : public std::runtime_error {
 public:
  SettingError(std::string setting, std::string reason);
  const std::string& setting() const { return setting_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string setting_;
  std::string reason_;
};

// The most market paths one risk run takes on the command line.
inline constexpr std::uint64_t kMostPaths = 100000000;
// The most threads of a risk run and the most report jobs.
inline constexpr int kMostWorkers = 256;
// The years a deposit window may name before it is checked against the
// plan's own years.
inline constexpr int kFirstWindowYear = 1;
inline constexpr int kLastWindowYear = 9999;

// Today's local date: the default of every `date` setting.
CalendarDate today();

// `date`: an existing calendar date YYYY-MM-DD.
CalendarDate date_setting(std::string_view text);

// A whole number from `lowest` to `highest`, both included.
std::int64_t whole_setting(std::string_view setting, std::string_view text, std::int64_t lowest,
                           std::int64_t highest);
// The same over the whole range of an unsigned 64-bit number (`seed`).
std::uint64_t unsigned_setting(std::string_view setting, std::string_view text, std::uint64_t lowest,
                               std::uint64_t highest);

// `paths`: the number of market paths, 1 to `most`.
std::uint64_t paths_setting(std::string_view text, std::uint64_t most = kMostPaths);
// `seed`: any unsigned 64-bit number.
std::uint64_t seed_setting(std::string_view text);
// `child`: a child's number in file order, 1 to the most children a plan has.
int child_setting(std::string_view text);
// `from` / `to`: a year of a deposit window.
int year_setting(std::string_view setting, std::string_view text);

// `target`: a chance above 0 and below 1, as a fraction (0.9) or in percent
// with its sign (90%).
double target_setting(std::string_view text);

// `mode`: how the market paths are drawn, lognormal or historical.
risk::MarketMode mode_setting(std::string_view text);

// `solve_deposits` and the like: true or false.
bool yes_no_setting(std::string_view setting, std::string_view text);

// One of a few names (`format`: text, json, csv; `paper`: letter, a4); the
// text itself when it is one of them.
std::string choice_setting(std::string_view setting, std::string_view text, const std::vector<std::string>& names);

// The same read from a request's named settings, where a setting left out
// takes its default: `date` (`today`), and a choice among `names`.
CalendarDate date_in(const NamedSettings& settings, const CalendarDate& today);
std::string choice_in(const NamedSettings& settings, std::string_view setting, const std::vector<std::string>& names,
                      const std::string& fallback);

// "text, json or csv": the names as the messages list them.
std::string listed(const std::vector<std::string>& names, const char* last_word = "or");

}  // namespace zor::app
