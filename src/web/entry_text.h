#pragma once

// Text as it enters the server, checked before anything is done with it: a
// request's text is UTF-8, a family's name and notes hold only characters
// the record files' code page can store (and no control characters), and a
// plan text nests its arrays and tables no deeper than a plan does.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace zor::web {

// Nesting a plan document never needs: a plan is four levels deep.
inline constexpr std::size_t kMaxPlanNesting = 32;

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF (what the JSON writer takes).
bool is_utf8(std::string_view text);

// The text without a UTF-8 byte order mark in front.
std::string_view without_byte_order_mark(std::string_view text);

// How deep a JSON or TOML text nests its [ ] and { } (outside strings and
// comments); counted up to just past `most`, so that a deep text costs no
// more than a shallow one.
std::size_t nesting_depth(std::string_view text, std::size_t most = kMaxPlanNesting);

// The JSON text parsed (discarded when it is not JSON), and in `repeated`
// the first key that stands twice in one of its objects (the parser would
// keep the last silently); empty when none does.
nlohmann::ordered_json json_with_keys_once(std::string_view text, std::string* repeated);

// The reason a family's name or notes cannot be taken, empty when they can:
// UTF-8 whose characters code page 437 has; no control characters (notes
// may hold line ends and tabs).
std::string name_refusal(std::string_view name);
std::string notes_refusal(std::string_view notes);

}  // namespace zor::web
