/*
 * Tests a printer stream against an ordered list of patterns and returns at the first failure it
 * finds. The checks text becomes a list, the stream becomes lines, and one pass over the list
 * moves forward through those lines, so no line is matched twice. A CHECK-NOT waits until the next
 * match, label or end of the list fixes the range it covers. Malformed checks text throws, while a
 * failed check comes back as text.
 */
#include "support/golden_checks.h"

#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/visible_blanks.h"

namespace zortest {

namespace {

enum class Kind { label, check, next, never, line };

struct Check {
  Kind kind;
  std::string pattern;  // blanks as bytes
  int number;           // of the checks text
};

std::vector<Check> read_checks(const std::string& text) {
  // The colon is part of each word, so CHECK: is not a prefix of CHECK-NEXT: and the order of the
  // entries does not matter.
  static const std::pair<const char*, Kind> kKinds[] = {
      {"CHECK-LABEL:", Kind::label}, {"CHECK-NEXT:", Kind::next}, {"CHECK-NOT:", Kind::never},
      {"CHECK-LINE:", Kind::line},   {"CHECK:", Kind::check},
  };
  std::vector<Check> checks;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    bool known = false;
    for (const auto& [word, kind] : kKinds) {
      const std::string prefix(word);
      if (line.rfind(prefix, 0) != 0) continue;
      std::string pattern = line.substr(prefix.size());
      // Only one blank after the colon is a separator; with two blanks before TOTAL, the second is
      // part of the pattern.
      if (!pattern.empty() && pattern[0] == ' ') pattern.erase(0, 1);
      checks.push_back({kind, blanks(pattern), number});
      known = true;
      break;
    }
    if (!known) throw std::runtime_error("checks line " + std::to_string(number) + ": not a check: " + line);
  }
  return checks;
}

// Whatever follows the last CR LF is a line too, even when empty: "A\r\n" gives A and an empty
// line, and an empty stream gives one empty line.
std::vector<std::string> printer_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find("\r\n", start);
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && line[0] == '\f') line.erase(0, 1);
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

bool holds(const std::string& line, const std::string& pattern) { return line.find(pattern) != std::string::npos; }

}  // namespace

std::string check_printer_lines(const std::string& checks_text, const std::string& printer_bytes) {
  const std::vector<Check> checks = read_checks(checks_text);
  const std::vector<std::string> lines = printer_lines(printer_bytes);
  const std::size_t count = lines.size();
  std::ostringstream failure;
  const auto fail = [&](const Check& check, const std::string& what, std::size_t around) {
    failure << "check on line " << check.number << " (" << shown(check.pattern) << "): " << what << "\n";
    const std::size_t from = around >= 3 ? around - 3 : 0;
    for (std::size_t i = from; i < count && i < around + 4; ++i) {
      failure << "  " << i + 1 << " |" << shown(lines[i]) << "|\n";
    }
    return failure.str();
  };

  // The block of the last label: its lines run from block_start up to the
  // next label's line (or the end).
  std::size_t position = 0;                   // the next line a check looks at
  std::optional<std::size_t> last_match;
  std::size_t block_end = count;
  std::vector<const Check*> pending_not;      // CHECK-NOTs waiting for the next match
  const auto next_label_line = [&](std::size_t check_index, std::size_t from) {
    for (std::size_t k = check_index + 1; k < checks.size(); ++k) {
      if (checks[k].kind != Kind::label) continue;
      for (std::size_t i = from; i < count; ++i) {
        if (holds(lines[i], checks[k].pattern)) return i;
      }
      return count;
    }
    return count;
  };
  // Has to run before last_match moves, because the range starts right after the old match. until
  // is exclusive, so the newly matched line may itself hold the forbidden pattern.
  const auto settle_nots = [&](std::size_t until) -> std::string {
    for (const Check* never : pending_not) {
      for (std::size_t i = last_match ? *last_match + 1 : position; i < until && i < count; ++i) {
        if (holds(lines[i], never->pattern)) return fail(*never, "found on line " + std::to_string(i + 1), i);
      }
    }
    pending_not.clear();
    return {};
  };

  for (std::size_t k = 0; k < checks.size(); ++k) {
    const Check& check = checks[k];
    switch (check.kind) {
      case Kind::label: {
        // block_end still describes the block that closes here, so the waiting CHECK-NOTs are
        // settled before it is replaced below.
        if (std::string f = settle_nots(block_end); !f.empty()) return f;
        std::size_t i = position;
        while (i < count && !holds(lines[i], check.pattern)) ++i;
        if (i == count) return fail(check, "no line from line " + std::to_string(position + 1) + " on holds it", position);
        last_match = i;
        position = i + 1;
        // Searching from position leaves out this label's own line, so two labels with the same
        // pattern get two different lines.
        block_end = next_label_line(k, position);
        break;
      }
      case Kind::check: {
        std::size_t i = position;
        while (i < block_end && !holds(lines[i], check.pattern)) ++i;
        if (i == block_end) return fail(check, "not found in its block", position);
        if (std::string f = settle_nots(i); !f.empty()) return f;
        last_match = i;
        position = i + 1;
        break;
      }
      case Kind::next:
      case Kind::line: {
        // Before anything has matched, the line to test is the first of the stream.
        const std::size_t i = last_match ? *last_match + 1 : 0;
        const bool ok = i < count && (check.kind == Kind::next ? holds(lines[i], check.pattern) : lines[i] == check.pattern);
        if (!ok) return fail(check, "not on line " + std::to_string(i + 1), i);
        // No line lies between the last match and this one, so the range is empty and the call
        // just drops the waiting CHECK-NOTs.
        if (std::string f = settle_nots(i); !f.empty()) return f;
        last_match = i;
        position = i + 1;
        break;
      }
      case Kind::never:
        // The pointer stays valid because checks is const and keeps its elements in place until
        // the function returns.
        pending_not.push_back(&check);
        break;
    }
  }
  return settle_nots(block_end);
}

}  // namespace zortest
