/*
 * Turns command-line text into dates and plan text, and reading errors and checks into single
 * message lines. Both line builders put the place through place_text and escape the finished line,
 * so the plan's name and the message are covered together.
 */
#include "zorplan/command_support.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "planning/terminal_text.h"

namespace zor::tools {

namespace {

std::string place_text(const SourcePlace& place) {
  if (place.line == 0) return "";
  return "line " + std::to_string(place.line) + (place.column > 0 ? ", column " + std::to_string(place.column) : "") +
         ": ";
}

}  // namespace

CalendarDate date_of(const std::string& text) {
  if (text.empty()) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so 125 and 0 become January 2025.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
  const std::optional<CalendarDate> parsed = parse_date(text);
  if (!parsed) throw UsageError("--date needs an existing date YYYY-MM-DD, not \"" + text + "\"");
  return *parsed;
}

std::string read_text(const std::string& name) {
  std::ostringstream text;
  if (name == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  text << in.rdbuf();
  return text.str();
}

std::string shown_name(const std::string& plan) { return plan == "-" ? "standard input" : plan; }

std::string read_error_line(const std::string& name, const PlanFileError& e) {
  return planning::terminal_text(name + ": " + place_text({e.line(), e.column()}) +
                                 "error: " + (e.path().empty() ? "" : e.path() + ": ") + e.reason());
}

std::string check_line(const std::string& name, const planning::PlanCheck& check) {
  // Column 0 makes place_text show the line alone.
  return planning::terminal_text(name + ": " + place_text({check.place.line, 0}) + planning::level_name(check.level) +
                                 ": " + check.message);
}

std::string counted(std::size_t n, const char* one, const char* many) {
  // Zero takes the plural: "0 errors".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace zor::tools
