#pragma once

// The three input files of a folder, read and written as a whole: what
// `zorplan write` and `zorplan show` do with the files.

#include <cstdint>
#include <filesystem>
#include <string>

#include "input/plan.h"

namespace zor::tools {

// The three files of the folder; a missing file reads as empty. `found`
// tells whether any of them exists.
PlanFiles read_plan_files(const std::filesystem::path& folder, bool* found = nullptr);

// Replaces the three files of the folder. Every file is first written in
// full beside its old one (NAME.zorplan-new, flushed to the disk) and only
// then renamed over it, so that each file is always either its old or its
// new content in full; when any new file cannot be written, none is renamed
// and the old files stay as they were. A file keeps its permission bits.
// Throws std::runtime_error naming the file.
void write_plan_files(const std::filesystem::path& folder, const PlanFiles& files);

// Writes one file the same way.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// Encodes the plan into the folder's files, keeping every byte of the old
// files that the plan does not set. Before anything is written the model is
// run on the new files as the report program would run them in
// `current_year`, so that a plan the report would refuse (more school years
// than the 51 plan years hold, a rate of -100 % or less, an amount beyond
// the single range) is refused here. Throws PlanError (a value that does not
// fit its field) or RunError (the model's refusal, naming the child); no
// file is touched then.
void write_plan(const std::filesystem::path& folder, const Plan& plan, std::int16_t current_year);

// The plan the folder's files hold, decoded as the report program decodes
// them, each number in its shortest decimal form that is stored as the same
// value (6.5 rather than 6.5000000000 of the stored single).
Plan read_plan(const std::filesystem::path& folder);
Plan readable_plan(const PlanFiles& files);

}  // namespace zor::tools
