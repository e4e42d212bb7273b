/*
 * Turns family names into file names. file_name_of cleans one name; handout_names counts the
 * cleaned names of all families by their clash key, then adds the number where a key occurs more
 * than once.
 */
#include "web/handout_files.h"

#include <cctype>
#include <map>

namespace zor::web {

namespace {

constexpr std::size_t kMostFileNameBytes = 120;

}  // namespace

std::string handout_clash_key(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string file_name_of(const std::string& family_name) {
  std::string name;
  for (const char c : family_name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unsafe = c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f || (name.empty() && c == '.');
    name += unsafe ? '_' : c;
  }
  // Blanks at either end are hard to see in a file name and some systems
  // drop them.
  const std::size_t first = name.find_first_not_of(' ');
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.size() > kMostFileNameBytes) {
    // Steps back while the first byte dropped continues a UTF-8 character: one filling bytes 119
    // and 120 moves the cut to 119.
    std::size_t cut = kMostFileNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? "family" : name;
}

std::vector<std::string> handout_names(const std::vector<workspace::Family>& all,
                                       const std::vector<workspace::Family>& chosen) {
  std::map<std::string, int> uses;
  for (const auto& family : all) ++uses[handout_clash_key(file_name_of(family.name))];
  std::vector<std::string> names;
  for (const auto& family : chosen) {
    names.push_back(file_name_of(family.name));
    // "Lee" with number 4 and "lee" with number 9 become "Lee-4" and "lee-9", even when only one
    // is chosen.
    if (uses[handout_clash_key(names.back())] > 1) names.back() += "-" + std::to_string(family.id);
  }
  return names;
}

}  // namespace zor::web
