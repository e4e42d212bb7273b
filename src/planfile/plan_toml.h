#pragma once

// The readable plan: a family's plan (zor::Plan) as commented TOML text, the
// form in which a user writes a plan and in which `zorplan show` prints one.
//
// Text fields (child name, school start year, choices, closing string) hold
// bytes. In the TOML text each byte is one character: 32 to 126 as ASCII,
// 128 to 255 as the code page 437 character of the byte, and control bytes
// as \u00XX escapes ("\u001B" is the escape byte).
//
// A key left out takes the value a new plan has (the defaults of
// zor::PlanSettings and zor::PlanChild); an unknown key is an error, so that
// a misspelt field is not silently ignored. Limits of the record fields
// (widths, 7 children, 51 deposit years) are checked by the encoder, which
// names the child, the field and the limit.

#include <stdexcept>
#include <string>
#include <string_view>

#include "input/plan.h"

namespace zor {

// A plan text that cannot be read: where (line, from 1; 0 when unknown),
// which child (from 1; 0 for the settings) and field, and what is wrong.
class PlanFileError : public std::runtime_error {
 public:
  PlanFileError(int line, int child, std::string field, const std::string& problem);

  int line() const { return line_; }
  int child() const { return child_; }
  // The key path within the child or the settings, e.g.
  // "cost_groups[2].years" or "settings.copies"; empty for a syntax error.
  const std::string& field() const { return field_; }

 private:
  int line_;
  int child_;
  std::string field_;
};

// Reads a plan from TOML text. Throws PlanFileError.
Plan read_plan_toml(std::string_view text);

// Writes the plan as TOML text, every field with a comment giving its
// meaning and unit. read_plan_toml(write_plan_toml(p)) gives p again.
std::string write_plan_toml(const Plan& plan);

// The sample plan of `zorplan new`: a made-up family of two children.
Plan sample_plan();

}  // namespace zor
