/*
 * Turns a line the TOML parser refused, with the parser's description, into one sentence on how to
 * write it. The line's value is first stripped of quoted contents and comment, then tried against
 * number patterns, the parser's wording and, last, text without quotes. The first test that fits
 * gives the hint, so their order matters, and an empty string means none fits. A separate test
 * tells whether two neighbouring list values look like one number split at its comma.
 */
#include "planfile/toml_hints.h"

#include <cctype>
#include <regex>

namespace zor::planfile {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The value part of a "key = value" line (all of it when there is no "="),
// with the contents of quoted texts and a trailing comment blanked out, so
// that what stands in a text is not taken for a number.
std::string value_part(std::string_view line) {
  std::string out;
  char quote = 0;
  bool escaped = false;
  for (char c : line) {
    if (quote) {
      // Only double-quoted text has escapes, so a backslash before a closing single quote does not
      // keep the text open.
      if (escaped) {
        escaped = false;
      } else if (c == '\\' && quote == '"') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
        out += c;
        continue;
      }
      out += ' ';
      continue;
    }
    if (c == '#') break;
    if (c == '"' || c == '\'') quote = c;
    out += c;
  }
  // An = inside a quoted key is already a blank here, so the first one left ends the key.
  const auto equals = out.find('=');
  return equals == std::string::npos ? out : out.substr(equals + 1);
}

// Empty when nothing matches; each pattern here takes at least one digit, so callers can read
// empty as no match.
std::string first_match(const std::string& text, const std::regex& pattern, int group = 0) {
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return {};
  return match[group].str();
}

}  // namespace

std::string syntax_hint(std::string_view line, std::string_view description) {
  const std::string value = value_part(line);
  // Group 2 leaves out the characters on either side, which are matched only to make sure the
  // number is whole.
  static const std::regex thousands(R"((^|[^0-9.])([0-9]{1,3}(,[0-9]{3})+)([^0-9]|$))");
  static const std::regex decimal_comma(R"([0-9]+,[0-9]+)");
  static const std::regex blank_in_number(R"([0-9]+ +[0-9]+)");
  static const std::regex leading_zero(R"((^|[^0-9._])(0[0-9_]+))");

  // Tried before the decimal comma, whose pattern also fits 25,850 and would turn it into 25.850.
  // Here it gives 25850 or 25_850, while 12,5 lacks a group of three digits and falls through.
  if (const std::string n = first_match(value, thousands, 2); !n.empty()) {
    std::string plain, underscored;
    for (char c : n) {
      plain += c == ',' ? "" : std::string(1, c);
      underscored += c == ',' ? '_' : c;
    }
    return "write " + n + " as " + plain + " or " + underscored +
           ": in TOML a comma ends a value (in a list it separates two values)";
  }
  if (const std::string n = first_match(value, decimal_comma); !n.empty()) {
    std::string point = n;
    point[point.find(',')] = '.';
    return "write a decimal point, " + point + ", not " + n;
  }
  if (contains(value, "%")) return "write a rate without the percent sign, 5 means 5 %, or in quotes: \"5 %\"";
  if (contains(value, "$")) return "write an amount without the dollar sign, 12000, or in quotes: \"$12,000\"";
  if (contains(value, "\xE2\x82\xAC") || contains(value, "\xC2\xA3")) {
    return "write an amount in dollars without a currency sign: 12000, not $12000";
  }
  // The parser must have complained of the zero, since the pattern alone also fits the 07 in
  // 2024-07-01.
  if (contains(description, "leading zero")) {
    const std::string n = first_match(value, leading_zero, 2);
    // The last character stays, so 007 becomes 7 and 00 becomes 0.
    std::string without = n;
    while (without.size() > 1 && (without[0] == '0' || without[0] == '_')) without.erase(0, 1);
    return n.empty() ? "write a number without leading zeros: 7, not 07"
                     : "write " + n + " without leading zeros: " + without;
  }
  if (const std::string n = first_match(value, blank_in_number); !n.empty()) {
    std::string joined;
    for (char c : n) {
      if (c != ' ') joined += c;
    }
    return "write " + n + " without blanks: " + joined;
  }
  if (contains(description, "control characters") || contains(description, "unterminated")) {
    return "a text is missing its closing quote \"";
  }
  // Comes before the general redefinition test, which the same description would also pass.
  if (contains(description, "cannot redefine existing array") && contains(description, "as table")) {
    return "each child starts with a [[children]] line, with two brackets on each side";
  }
  if (contains(description, "cannot redefine existing")) {
    return "a key or table is given twice; each child starts with its own [[children]] line";
  }
  if (contains(description, "expected '='")) return "each line of a table is key = value";
  // A value that begins with a letter and is none of TOML's words: text
  // without its quotes.
  std::size_t first = value.find_first_not_of(" \t");
  // The cast matters for bytes above 127, which isalpha may not be given as negative values.
  if (first != std::string::npos && std::isalpha(static_cast<unsigned char>(value[first]))) {
    const std::string_view word = std::string_view(value).substr(first);
    if (!word.starts_with("true") && !word.starts_with("false") && !word.starts_with("inf") &&
        !word.starts_with("nan")) {
      return "text goes in double quotes, e.g. name = \"Nell\"; a choice is \"Y\" or \"N\"";
    }
  }
  return {};
}

bool looks_like_thousands(std::string_view first, std::string_view between, std::string_view second) {
  const auto digits = [](std::string_view t) {
    for (char c : t) {
      if (c < '0' || c > '9') return false;
    }
    return !t.empty();
  };
  // 12,000 passes; 0,500 and 1000,500 do not, nor does a comma followed by a blank. digits refuses
  // empty text, so first[0] is read only when it exists.
  return between == "," && digits(first) && first.size() <= 3 && first[0] != '0' && digits(second) &&
         second.size() == 3;
}

}  // namespace zor::planfile
