/*
 * Turns the text of named settings into checked values, and words the error when a text will not
 * do. The typed readers rest on two helpers, whole_in for whole numbers and choice_setting for
 * fixed names; both throw a SettingError that holds the setting's name and what was expected.
 * date_in and choice_in add the fallback for a setting that is absent. A setting that is present
 * but wrong throws and never takes the fallback.
 */
#include "app/settings.h"

#include <charconv>
#include <optional>

#include "input/input_files.h"
#include "platform/posix_platform.h"

namespace zor::app {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The whole text as a number of type T, nothing when any of it is not.
template <class T>
std::optional<T> number_of(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character that does not fit, so the end must be
  // checked too: 12x would otherwise read as 12. It skips no leading blanks and takes no plus
  // sign, and a number too large for T comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Both bounds are allowed values. A text that is no number and a number out of range give the same
// message, which states the range.
template <class T>
T whole_in(std::string_view setting, std::string_view text, T lowest, T highest) {
  const std::optional<T> value = number_of<T>(text);
  if (!value || *value < lowest || *value > highest) {
    throw SettingError(std::string(setting), "a whole number from " + std::to_string(lowest) + " to " +
                                                 std::to_string(highest) + ", not " + quoted(text));
  }
  return *value;
}

}  // namespace

// The base class is built first, from strings that are still whole; only then are they moved into
// the members.
SettingError::SettingError(std::string setting, std::string reason)
    : std::runtime_error(setting + ": " + reason), setting_(std::move(setting)), reason_(std::move(reason)) {}

CalendarDate today() {
  SystemClock clock;
  return clock.today();
}

CalendarDate date_setting(std::string_view text) {
  const std::optional<CalendarDate> parsed = parse_date(text);
  if (!parsed) throw SettingError("date", "an existing date YYYY-MM-DD, not " + quoted(text));
  return *parsed;
}

std::int64_t whole_setting(std::string_view setting, std::string_view text, std::int64_t lowest,
                           std::int64_t highest) {
  return whole_in<std::int64_t>(setting, text, lowest, highest);
}

// Separate from whole_setting because the upper half of the 64-bit unsigned range, which a seed
// may use, does not fit a signed number. A minus sign is refused, not wrapped round.
std::uint64_t unsigned_setting(std::string_view setting, std::string_view text, std::uint64_t lowest,
                               std::uint64_t highest) {
  return whole_in<std::uint64_t>(setting, text, lowest, highest);
}

std::uint64_t paths_setting(std::string_view text, std::uint64_t most) {
  return unsigned_setting("paths", text, 1, most);
}

std::uint64_t seed_setting(std::string_view text) { return unsigned_setting("seed", text, 0, UINT64_MAX); }

int child_setting(std::string_view text) { return static_cast<int>(whole_setting("child", text, 1, kMaxChildren)); }

int year_setting(std::string_view setting, std::string_view text) {
  return static_cast<int>(whole_setting(setting, text, kFirstWindowYear, kLastWindowYear));
}

double target_setting(std::string_view text) {
  // With the sign, 90% is cut to 90 and divided to 0.9. Without it, 90 is refused for not being
  // below 1, so a forgotten sign cannot pass. A lone % leaves an empty text, which is no number.
  const bool percent = !text.empty() && text.back() == '%';
  const std::optional<double> number = number_of<double>(percent ? text.substr(0, text.size() - 1) : text);
  if (number) {
    const double value = percent ? *number / 100 : *number;
    // Both comparisons are false for a NaN, which from_chars can read, so it is refused as well.
    if (value > 0 && value < 1) return value;
  }
  throw SettingError("target", "a chance above 0 and below 1, such as 0.9 (or 90%), not " + quoted(text));
}

risk::MarketMode mode_setting(std::string_view text) {
  const std::string name = choice_setting("mode", text, {"lognormal", "historical"});
  // choice_setting has thrown for other names, so what is not historical here is lognormal.
  return name == "historical" ? risk::MarketMode::historical : risk::MarketMode::lognormal;
}

bool yes_no_setting(std::string_view setting, std::string_view text) {
  return choice_setting(setting, text, {"true", "false"}) == "true";
}

std::string choice_setting(std::string_view setting, std::string_view text,
                           const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // The match is exact, including case: JSON is refused where json is listed.
    if (text == name) return std::string(text);
  }
  throw SettingError(std::string(setting), listed(names) + ", not " + quoted(text));
}

CalendarDate date_in(const NamedSettings& settings, const CalendarDate& today) {
  return settings.read("date", date_setting).value_or(today);
}

// The fallback is returned as it is, without a check against names, so callers must pass one that
// is listed.
std::string choice_in(const NamedSettings& settings, std::string_view setting, const std::vector<std::string>& names,
                      const std::string& fallback) {
  return settings.read(setting, [&](std::string_view text) { return choice_setting(setting, text, names); })
      .value_or(fallback);
}

std::string listed(const std::vector<std::string>& names, const char* last_word) {
  std::string out;
  std::size_t i = 0;
  for (const std::string& name : names) {
    // The separator goes before each name but the first, and the last one gets the word instead of
    // a comma. With the word "or", three names read "text, json or csv" and two read "text or
    // json".
    if (i > 0) out += i + 1 == names.size() ? std::string(" ") + last_word + " " : ", ";
    out += name;
    ++i;
  }
  return out;
}

}  // namespace zor::app
