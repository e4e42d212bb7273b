/*
 * Turns number text as people type it into a double, or into a sentence that says why it was
 * refused. The reading goes one way: every accepted kind of space becomes a plain blank, the signs
 * are peeled off the ends, the rest is split at the point, the groups of the whole part are
 * joined, and std::from_chars converts a number rebuilt from the digits. Each step relies on what
 * the earlier ones settled, so their order matters. A value is set only when the last step
 * succeeds; the whole-number reader then adds one test of its own.
 */
#include "planfile/typed_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zor::planfile {

namespace {

// Written by hand: the forms are few and fixed, and a locale's number
// reader (std::num_get, ICU) takes one locale's separators at a time and
// none of the signs; what it would accept must not depend on the machine's
// locale either.

// The text with each blank, thin space (U+2009), no-break space (U+00A0)
// and narrow no-break space (U+202F) as one ASCII blank; nothing when it
// holds another character beyond ASCII.
std::optional<std::string> with_plain_blanks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // A tab becomes a blank as well, so the later steps have one kind of space to look for. A
      // line feed stays as it is and fails the character test.
      out += c == '\t' ? ' ' : static_cast<char>(c);
    } else if (text.substr(i, 2) == "\xC2\xA0") {
      out += ' ';
      // The loop's own ++i adds one more: two bytes are passed here, three for the longer spaces
      // below.
      i += 1;
    } else if (text.substr(i, 3) == "\xE2\x80\x89" || text.substr(i, 3) == "\xE2\x80\xAF") {
      out += ' ';
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// True for an empty text too: "5." has an empty fraction and passes, while the group check tests
// the sizes for itself.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

const char* example_of(NumberUnit unit) {
  switch (unit) {
    case NumberUnit::percent: return "a percent such as 5, 6.5 or 5 %";
    case NumberUnit::money: return "an amount such as 25850, 25,850 or $25,850";
    case NumberUnit::plain: break;
  }
  return "a number such as 4 or 10,000";
}

// The value stays empty in a refusal, so a caller can tell the outcome from it alone.
TypedNumber refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

// The typed text in quotes for a message: control characters as \u00XX
// (a message reaches a terminal), and a long text cut after 40 bytes (at a
// character's start).
std::string quoted_text(std::string_view text) {
  constexpr std::size_t kMostShown = 40;
  std::string out = "\"";
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Stops only at a byte that starts a character: a three-byte character begun at byte 39 is
    // kept through byte 41, so the cut never splits one.
    if (i >= kMostShown && (c & 0xC0) != 0x80) break;
    if (c < 32 || c == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (i < text.size()) out += "...";
  return out + "\"";
}

}  // namespace

TypedNumber read_typed_number(std::string_view text, NumberUnit unit) {
  // Made from the text as typed, before its spaces are changed, so that a message shows what the
  // person wrote.
  const std::string quoted = quoted_text(text);
  const std::string unreadable = "expected " + std::string(example_of(unit)) + ", found " + quoted;
  const std::optional<std::string> plain = with_plain_blanks(text);
  if (!plain) return refused(unreadable);
  std::string_view rest = trimmed(*plain);

  bool percent_sign = false;
  if (!rest.empty() && rest.back() == '%') {
    percent_sign = true;
    rest = trimmed(rest.substr(0, rest.size() - 1));
  }
  bool negative = false;
  bool sign = false;
  bool dollar = false;
  // Takes at most one sign and one "$", in either order and with blanks between them. A second one
  // of either kind ends the loop and stays in rest, where the character test does not let it
  // through.
  while (!rest.empty()) {
    if (!sign && (rest.front() == '-' || rest.front() == '+')) {
      sign = true;
      negative = rest.front() == '-';
    } else if (!dollar && rest.front() == '$') {
      dollar = true;
    } else {
      break;
    }
    rest = trimmed(rest.substr(1));
  }
  // Tested ahead of the digits, so "abc%" for a plain number is refused for its sign and not as
  // unreadable.
  if (percent_sign && unit != NumberUnit::percent) {
    return refused(quoted + " has a percent sign, but this value is not a percent: write the number alone");
  }
  if (dollar && unit != NumberUnit::money) {
    return refused(quoted + " has a dollar sign, but this value is not an amount of money: write the number alone");
  }
  if (rest.empty()) return refused(unreadable);
  for (char c : rest) {
    if (!((c >= '0' && c <= '9') || c == ',' || c == ' ' || c == '.')) return refused(unreadable);
  }

  const std::size_t point = rest.find('.');
  if (point != std::string_view::npos && rest.find('.', point + 1) != std::string_view::npos) {
    return refused(quoted + " has more than one point; write thousands without a point, e.g. 1250000 or "
                            "1,250,000, and a point only before the decimal part");
  }
  // Without a point, point is npos and substr takes all of rest.
  const std::string_view whole_part = rest.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
  if (!all_digits(fraction)) {
    return refused(quoted + ": write the decimal part after the point as digits alone, e.g. 25850.75");
  }
  // A lone "." has neither part. ".5" and "5." go on and are read as 0.5 and 5.
  if (whole_part.empty() && fraction.empty()) return refused(unreadable);

  // The whole part: digits alone, or groups of three after a first group of
  // one to three digits, all separated by commas or all by blanks.
  std::string digits;
  const bool grouped = whole_part.find_first_of(", ") != std::string_view::npos;
  if (grouped) {
    const bool commas = whole_part.find(',') != std::string_view::npos;
    const bool blanks = whole_part.find(' ') != std::string_view::npos;
    const char separator = commas ? ',' : ' ';
    std::vector<std::string_view> groups;
    std::size_t from = 0;
    while (true) {
      const std::size_t at = whole_part.find(separator, from);
      groups.push_back(whole_part.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
    // With both separators present the loop does not run at all, and the text is refused.
    bool well_formed = !(commas && blanks);
    for (std::size_t g = 0; g < groups.size() && well_formed; ++g) {
      const std::size_t size = groups[g].size();
      // "1,250,000" gives the groups 1, 250 and 000, and digits ends as 1250000. "1,,000" fails on
      // its empty middle group, "1234,567" on its first group of four.
      well_formed = all_digits(groups[g]) && (g == 0 ? size >= 1 && size <= 3 : size == 3);
      digits += groups[g];
    }
    if (!well_formed) {
      // "25,5": a decimal comma, most likely.
      std::string decimal_point;
      if (commas && !blanks && groups.size() == 2 && point == std::string_view::npos) {
        decimal_point = "; for a decimal part write a point: " + std::string(groups[0]) + "." + std::string(groups[1]);
      }
      return refused(quoted + ": thousands go in groups of three, e.g. 25,850 or 25 850" + decimal_point);
    }
  } else {
    digits = whole_part;
  }

  // (Thousands never start with 0: "0.125" is an eighth of a dollar.)
  if (unit == NumberUnit::money && !grouped && whole_part.size() >= 1 && whole_part.size() <= 3 &&
      whole_part[0] != '0' && fraction.size() == 3) {
    // For "25.850" dollars is 25 and thousands 25850; the last digit is 0, so the message offers
    // 25 dollars and 85 cents beside 25,850 dollars. "25.855" is not a sum in whole cents and is
    // shown as 25.855 dollars.
    const std::string dollars(whole_part);
    // At most six digits get here, so std::stoll can neither fail nor overflow.
    const std::string thousands = std::to_string(std::stoll(dollars + std::string(fraction)));
    const bool cents = fraction[2] == '0';
    const std::string as_read =
        cents ? dollars + " dollars and " + std::to_string(std::stoi(std::string(fraction.substr(0, 2)))) + " cents"
              : dollars + "." + std::string(fraction) + " dollars";
    return refused(quoted + " is unclear: " + as_read + ", or " + dollars + "," + std::string(fraction) +
                   " dollars? For " + dollars + "," + std::string(fraction) + " write " + thousands +
                   "; for dollars and cents write two digits after the point" +
                   (cents ? ", e.g. " + dollars + "." + std::string(fraction.substr(0, 2)) : std::string()));
  }

  // Commas, blanks and a leading plus are gone by now: std::from_chars accepts none of them, and
  // it reads the point the same way in every locale.
  const std::string number = (negative ? "-" : "") + (digits.empty() ? std::string("0") : digits) +
                             (fraction.empty() ? std::string() : "." + std::string(fraction));
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Well-formed digits can still fail here, when the number is too large for a double.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return refused(unreadable);
  return {value, {}};
}

TypedNumber read_typed_whole(std::string_view text) {
  TypedNumber typed = read_typed_number(text, NumberUnit::plain);
  // A refusal from the plain reading keeps its own reason; only a value that was read is compared.
  // 4.5 truncates to 4, differs and is refused.
  if (typed.value && *typed.value != std::trunc(*typed.value)) {
    return refused("expected a whole number, found " + quoted_text(text));
  }
  return typed;
}

}  // namespace zor::planfile
