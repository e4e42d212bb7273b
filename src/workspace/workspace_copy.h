#pragma once

// Moving a workspace into another (a planner's SQLite file into the firm's
// database, and back): every family with every revision, its times, notes
// and record files, written in one transaction on the target and read back
// afterwards to compare the bytes.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "workspace/workspace.h"

namespace zor::workspace {

struct CopyCounts {
  std::int64_t families = 0;
  std::int64_t revisions = 0;
  std::int64_t record_files = 0;  // families with their record files
  // What reading the target back found equal to the source, byte for byte.
  std::int64_t families_checked = 0;
  std::int64_t revisions_checked = 0;
  // A firm's standing of the families (both ends firm databases): what was
  // carried and read back, and the owners and shares left out because TO has
  // no account of that name (or --owner gave the families another owner).
  bool source_has_standing = false;
  bool target_keeps_standing = false;
  std::int64_t owners = 0, shares = 0, trail_entries = 0;
  std::int64_t owners_left = 0, shares_left = 0;
};

// Copies every family of `from` into `to`. Between two firm databases a
// family's owner, sharing (by account name) and audit trail go with it.
// Without `merge` the families keep
// their numbers and a target that holds families is refused (conflict);
// with `merge` they are added under the target's next numbers. A check that
// finds a difference throws WorkspaceError (storage).
CopyCounts copy_workspace(const Store& from, Store& to, bool merge);

}  // namespace zor::workspace
