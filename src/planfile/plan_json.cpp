#include "planfile/plan_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "planfile/plan_document.h"
#include "planfile/plan_limits.h"
#include "textcodes/entered_text.h"

namespace zor::planfile {

namespace {

using Json = nlohmann::ordered_json;

std::string key_path(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
// Counts from 1 in the path: the first entry of "children" is "children[1]".
std::string index_path(const std::string& path, std::size_t index_from_0) {
  return path + "[" + std::to_string(index_from_0 + 1) + "]";
}

toml::table table_of(const Json& object, const std::string& path);
toml::array array_of(const Json& array, const std::string& path);

// Adds the value with `add`, which takes any toml++ value type.
template <class Add>
void add_value(const Json& value, const std::string& path, Add&& add) {
  switch (value.type()) {
    case Json::value_t::object: add(table_of(value, path)); return;
    case Json::value_t::array: add(array_of(value, path)); return;
    case Json::value_t::string: add(value.get<std::string>()); return;
    case Json::value_t::boolean: add(value.get<bool>()); return;
    case Json::value_t::number_integer: add(value.get<std::int64_t>()); return;
    // The parser gives whole numbers without a minus sign this type, so a plain 5 comes through
    // here. TOML's whole numbers are signed: 9223372036854775808 is one too many, and the cast
    // below would not keep its value.
    case Json::value_t::number_unsigned: {
      const auto v = value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw PlanFileError(path, {}, "whole number out of range");
      }
      add(static_cast<std::int64_t>(v));
      return;
    }
    case Json::value_t::number_float: add(value.get<double>()); return;
    case Json::value_t::null: throw PlanFileError(path, {}, "null is not a value; leave the field out instead");
    default: throw PlanFileError(path, {}, "not a value of a plan");
  }
}

toml::table table_of(const Json& object, const std::string& path) {
  toml::table table;
  for (const auto& item : object.items()) {
    // Named, not bound: a lambda cannot capture a structured binding in clang's C++20.
    const std::string& key = item.key();
    add_value(item.value(), key_path(path, key), [&](auto&& node) { table.insert_or_assign(key, std::move(node)); });
  }
  return table;
}

toml::array array_of(const Json& array, const std::string& path) {
  toml::array out;
  for (std::size_t i = 0; i < array.size(); ++i) {
    add_value(array[i], index_path(path, i), [&](auto&& node) { out.push_back(std::move(node)); });
  }
  return out;
}

// Follows the parser's events to refuse, before the value is built: a
// nesting deeper than kMostPlanDepth, more than kMostPlanValues values, and
// a key given twice in one object (the JSON reader would keep the last one
// without a word). The path of each open object and list is kept for the
// message.
class JsonShape {
 public:
  explicit JsonShape(int outer_levels) : most_depth_(kMostPlanDepth + outer_levels) {}

  bool operator()(int depth, nlohmann::json::parse_event_t event, Json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        begin_value();
        if (depth + 1 > most_depth_) refuse_depth(path(), {});
        open_.push_back({event == Event::object_start, {}, {}, 0});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case Event::key: {
        Open& object = open_.back();
        object.key = parsed.get<std::string>();
        if (!object.keys.insert(object.key).second) {
          throw RepeatedKeyError(path(), {}, "the key \"" + object.key + "\" is given twice in one object");
        }
        break;
      }
      case Event::value: begin_value(); break;
    }
    return true;
  }

 private:
  struct Open {
    bool object;
    std::unordered_set<std::string> keys;
    std::string key;    // the object's key being read
    std::size_t items;  // the list's values so far
  };

  void begin_value() {
    if (!open_.empty() && !open_.back().object) ++open_.back().items;
    if (++values_ > kMostPlanValues) refuse_values(path(), {});
  }

  // The path of the value being read, as the field walker names it.
  std::string path() const {
    std::string out;
    for (const Open& o : open_) {
      if (o.object) {
        if (!o.key.empty()) out = key_path(out, o.key);
      } else if (o.items > 0) {
        out = index_path(out, o.items - 1);
      }
    }
    return out;
  }

  int most_depth_;
  std::vector<Open> open_;
  std::size_t values_ = 0;
};

}  // namespace

Json json_within_limits(std::string_view json_text, int outer_levels) {
  try {
    // A byte order mark is no part of the text.
    json_text = without_byte_order_mark(json_text);
    return Json::parse(json_text, JsonShape(outer_levels));
  } catch (const Json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ...": the reason is
    // what follows the place.
    std::string reason = e.what();
    const std::size_t column = reason.find(", column ");
    const std::size_t colon = column == std::string::npos ? std::string::npos : reason.find(": ", column);
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
    throw PlanFileError("", place_at(json_text, e.byte > 0 ? e.byte - 1 : 0), "the JSON text cannot be read: " + reason);
  } catch (const Json::exception& e) {
    // A number beyond the range of a double: "[json.exception.out_of_range.406] number overflow ...".
    std::string reason = e.what();
    const std::size_t bracket = reason.find("] ");
    if (bracket != std::string::npos) reason = reason.substr(bracket + 2);
    throw PlanFileError("", {}, "the JSON text cannot be read: " + reason);
  }
}

toml::table toml_tree_of_json(std::string_view json_text) {
  const Json root = json_within_limits(json_text);
  if (!root.is_object()) throw PlanFileError("", {}, "expected a JSON object { ... } holding the plan");
  return table_of(root, "");
}

}  // namespace zor::planfile
