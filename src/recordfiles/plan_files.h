#pragma once

// The three input files of a folder, read and written as a set: what
// `zorplan write`, `show` and `export` do with the files, and how the
// workbench reads imported ones. Every access takes
// the folder's lock and first undoes an interrupted write
// (platform/plan_file_set.h), so that it sees either the old or the new set.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "input/plan.h"

namespace zor::recordfiles {

// A plan that the report program would refuse: the message names the field
// and its limit.
class ReportRefusal : public std::runtime_error {
 public:
  explicit ReportRefusal(const std::string& message) : std::runtime_error(message) {}
};

// What the report program reads of the folder's files: record 1 of zor.mst,
// children.zor (at most 7 children) and the funding records of those
// children; the rest of a file is never read, however long it is. A missing
// file reads as empty; `found` tells whether any of them exists. A file that
// is not a regular file, cannot be read, or a children file of 8 or more
// children throws (FileError or PlanError), naming the file.
PlanFiles read_plan_files(const std::filesystem::path& folder, bool* found = nullptr);

// Encodes the plan into the folder's files, keeping every byte of the old
// files that the plan does not set (the funding records after the plan's
// children and the rest of zor.mst are copied from the old files as they
// are, without being read into memory). Before anything is written the plan
// is checked as the report program would run it in `current_year`: the
// screen colours it sets, and, when the analysis is printed, the model on
// the new files. Throws PlanError (a value that does not fit its field),
// ReportRefusal (a screen colour out of range), RunError (the model's
// refusal, naming the child) or FileError; the old files are then in place.
// The three files are replaced as one set (platform/plan_file_set.h).
void write_plan(const std::filesystem::path& folder, const Plan& plan, std::int16_t current_year);

// The plan the folder's files hold, decoded as the report program decodes
// them, each number in its shortest decimal form that is stored as the same
// value (6.5 rather than 6.5000000000 of the stored single), each name as
// the bytes stored in its field (so that writing it back keeps them).
Plan read_plan(const std::filesystem::path& folder);
Plan readable_plan(const PlanFiles& files);

// Throws RunError naming the file, the child (or the settings) and the field
// of the first number in the files that cannot be stored ("funding.zor:
// child 2 (Oskar): trust assets: Overflow"), as the report would decode it.
void check_fields_decode(const PlanFiles& files);

// Refuses, with ReportRefusal, what the report program's screen refuses in
// these files: a border or background colour outside 0 to 15, a foreground
// colour outside 0 to 31, and, when the analysis is printed, a status colour
// outside 0 to 31.
void check_screen_colours(const PlanFiles& files);

}  // namespace zor::recordfiles
