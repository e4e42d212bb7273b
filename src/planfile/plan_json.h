#pragma once

// The JSON form of a plan: the same keys as the TOML form. A JSON text is
// turned into the tree that toml++ gives for a TOML text, so that one field
// walker reads both.

#include <toml++/toml.h>

#include <string_view>

namespace zor::planfile {

// The TOML tree of a JSON text whose top is an object. JSON's null, which
// TOML has no value for, and whole numbers beyond 64 bits are refused with
// their path. Throws PlanFileError.
toml::table toml_tree_of_json(std::string_view json_text);

}  // namespace zor::planfile
