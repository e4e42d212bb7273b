#include "planfile/plan_limits.h"

#include <vector>

namespace zor::planfile {

namespace {

// The byte after a string that starts at `at` (a quote), or the text's end
// when it is not closed (the parser then says so).
std::size_t after_string(std::string_view text, std::size_t at) {
  const char quote = text[at];
  const bool basic = quote == '"';
  if (text.substr(at, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
    const std::string_view close = basic ? "\"\"\"" : "'''";
    std::size_t i = at + 3;
    while (i < text.size()) {
      if (basic && text[i] == '\\') {
        i += 2;
      } else if (text.substr(i, 3) == close) {
        i += 3;
        // Up to two quotes of the text may stand just before the closing three.
        for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
        return i;
      } else {
        ++i;
      }
    }
    return text.size();
  }
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != '\n') {
    if (basic && text[i] == '\\') {
      i += 2;
    } else if (text[i] == quote) {
      return i + 1;
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace

void refuse_depth(const std::string& path, SourcePlace place) {
  throw PlanLimitError(path, place, "depth",
                       "the text nests tables and lists (and dotted keys) more than " + std::to_string(kMostPlanDepth) +
                           " deep; a plan needs at most 7");
}

void refuse_values(const std::string& path, SourcePlace place) {
  throw PlanLimitError(path, place, "values",
                       "the text holds more than " + std::to_string(kMostPlanValues) + " values, more than any plan");
}

SourcePlace place_at(std::string_view text, std::size_t at) {
  SourcePlace place{1, 1};
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

// toml++ builds the whole tree before anything can look at it, and it
// recurses without bound into dotted keys and table headers
// ([a.a.a.....] half a million deep ends the process), so the text's bytes
// are scanned first: strings and comments skipped, the nesting of lists,
// inline tables and table headers followed, the dots of each key counted,
// and every value (each `=`, `,`, list and inline table) counted.
void check_toml_size(std::string_view text) {
  // The depth at each open list ('['), inline table ('{') or table header
  // ('h'), counted as JSON counts it: the top table is 1, each table of a
  // dotted key or header and each list or inline table 1 more.
  struct Open {
    char kind;
    int depth;
  };
  std::vector<Open> open;
  bool in_key = true;  // a key (or a table header) is being read
  int key_dots = 0;
  std::size_t values = 0;
  const auto base = [&] { return open.empty() ? 1 : open.back().depth; };
  const auto count_value = [&](std::size_t at) {
    if (++values > kMostPlanValues) refuse_values("", place_at(text, at));
  };
  const auto push = [&](char kind, std::size_t at) {
    // A table header's depth is that of its key's parts, counted at its dots.
    const int depth = kind == 'h' ? base() : base() + key_dots + 1;
    if (depth > kMostPlanDepth) refuse_depth("", place_at(text, at));
    open.push_back({kind, depth});
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = after_string(text, i);
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '\n') {
      if (open.empty()) {
        in_key = true;
        key_dots = 0;
      }
    } else if (in_key) {
      if (c == '.') {
        // A key's parts before its last are tables; a header's last is too.
        const bool header = !open.empty() && open.back().kind == 'h';
        if (base() + ++key_dots + (header ? 1 : 0) > kMostPlanDepth) refuse_depth("", place_at(text, i));
      } else if (c == '=') {
        in_key = false;
        count_value(i);
      } else if (c == '[' && (open.empty() || open.back().kind == 'h')) {
        push('h', i);
        count_value(i);
      } else if (c == ']' && !open.empty() && open.back().kind == 'h') {
        open.pop_back();
      } else if (c == '}' && !open.empty() && open.back().kind == '{') {
        open.pop_back();  // an empty inline table
        in_key = false;
      }
    } else if (c == '[' || c == '{') {
      push(c, i);
      count_value(i);
      if (c == '{') {
        in_key = true;
        key_dots = 0;
      }
    } else if ((c == ']' && !open.empty() && open.back().kind == '[') ||
               (c == '}' && !open.empty() && open.back().kind == '{')) {
      open.pop_back();
    } else if (c == ',') {
      count_value(i);
      if (!open.empty() && open.back().kind == '{') {
        in_key = true;
        key_dots = 0;
      }
    }
    ++i;
  }
}

void refuse_long_list(const std::string& path, SourcePlace place, const std::string& limit, std::size_t most,
                      const std::string& what) {
  throw PlanLimitError(path, place, limit, "at most " + std::to_string(most) + " " + what);
}

nlohmann::ordered_json plan_limits_json() {
  return {{"children", kMostPlanChildren},
          {"cost_groups", kMostCostGroups},
          {"plan_years", kMostDeposits},
          {"scenarios", kMostScenarios}};
}

}  // namespace zor::planfile
