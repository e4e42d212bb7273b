#pragma once

// A family's name and notes as every front end takes them: the API's
// `name` and `notes` fields (create, rename, import) and `zorweb import
// --name/--notes`. One reader each, with the same limits and the same
// reasons, refused as a SettingError naming `name` or `notes`.

#include <cstddef>
#include <string>
#include <string_view>

namespace zor::app {

// The most characters (not bytes) a family's name and its notes hold.
inline constexpr std::size_t kMostNameCharacters = 100;
inline constexpr std::size_t kMostNotesCharacters = 10000;

// `name`: the text without the blanks around it; 1 to 100 characters, one
// line of text the record files' code page has.
std::string family_name_setting(std::string_view text);

// `notes`: lines of text the record files' code page has (tabs and line
// ends allowed), at most 10000 characters; kept as given.
std::string family_notes_setting(std::string_view text);

}  // namespace zor::app
