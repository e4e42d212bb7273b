#include "web/entry_text.h"

#include <algorithm>
#include <vector>

#include "textcodes/cp437.h"

namespace zor::web {

bool is_utf8(std::string_view text) {
  // The code page's decoder takes any lead and continuation bytes; a text
  // is well formed when its characters are in range and encode back to the
  // same bytes (an overlong form does not).
  const auto characters = tools::decode_utf8(text);
  if (!characters) return false;
  std::string again;
  again.reserve(text.size());
  for (const char32_t c : *characters) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    tools::append_utf8(again, c);
  }
  return again == text;
}

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::size_t nesting_depth(std::string_view text, std::size_t most) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  char quote = 0;        // the string's quote while in one
  bool escaped = false;  // after a backslash in a "..." string
  bool comment = false;  // after a TOML # up to the line's end
  for (const char c : text) {
    if (comment) {
      comment = c != '\n';
    } else if (quote != 0) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\' && quote == '"') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#') {
      comment = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > most) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

nlohmann::ordered_json json_with_keys_once(std::string_view text, std::string* repeated) {
  repeated->clear();
  // The keys met so far in each object that is open.
  std::vector<std::vector<std::string>> keys;
  const auto each_key = [&](int, nlohmann::json::parse_event_t event, nlohmann::ordered_json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) keys.emplace_back();
    if (event == Event::object_end && !keys.empty()) keys.pop_back();
    if (event == Event::key && !keys.empty()) {
      const std::string key = parsed.get<std::string>();
      auto& seen = keys.back();
      if (std::find(seen.begin(), seen.end(), key) != seen.end() && repeated->empty()) *repeated = key;
      seen.push_back(key);
    }
    return true;
  };
  return nlohmann::ordered_json::parse(text, each_key, false);
}

namespace {

// `subject` is "a name holds" or "notes hold".
std::string text_refusal(std::string_view text, const std::string& subject, bool line_ends) {
  const auto characters = tools::decode_utf8(text);
  if (!characters || !is_utf8(text)) return subject + " UTF-8 text only";
  for (const char32_t c : *characters) {
    if (c < 32 || c == 127) {
      if (line_ends && (c == '\n' || c == '\t')) continue;
      return subject + (line_ends ? " no control characters other than line ends and tabs" : " no control characters");
    }
    if (c >= 128 && !tools::cp437_byte(c)) {
      std::string shown;
      tools::append_utf8(shown, c);
      return subject + " only characters of the record files' code page 437, not \"" + shown + "\"";
    }
  }
  return "";
}

}  // namespace

std::string name_refusal(std::string_view name) { return text_refusal(name, "a name holds", false); }
std::string notes_refusal(std::string_view notes) { return text_refusal(notes, "notes hold", true); }

}  // namespace zor::web
