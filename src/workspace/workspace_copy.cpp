/*
 * Copies families from one store into another, then reads both again and compares them. The
 * target's put_families runs a callback that streams the source into its sink, and the numbers it
 * returns are matched to the source by position. Both passes over the source must therefore give
 * the families in the same order. A mismatch throws, so the counts reach the caller only when
 * every comparison held.
 */
#include "workspace/workspace_copy.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace zor::workspace {

namespace {

bool same_family(const Family& a, const Family& b) {
  // The family's number is left out, since a merge gives it a new one in the target.
  return a.name == b.name && a.notes == b.notes && a.created_at == b.created_at && a.updated_at == b.updated_at &&
         a.revision == b.revision;
}

bool same_revision(const Revision& a, const Revision& b) {
  return a.number == b.number && a.saved_at == b.saved_at && a.note == b.note && a.document == b.document;
}

bool same_files(const std::optional<RecordFiles>& a, const std::optional<RecordFiles>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Past the line above, both are present or both absent, so an empty a means two absent sets,
  // which count as equal.
  return !a || (a->master == b->master && a->children == b->children && a->funding == b->funding);
}

[[noreturn]] void differs(const Store& to, std::int64_t id, const std::string& what) {
  throw WorkspaceError(WorkspaceError::Kind::storage,
                       to.where() + ": family " + std::to_string(id) + " " + what + " differs from the copied one");
}

// Reads the families' standing back from `to` (the copy's numbers in
// order): the trail whole, the owners and shares as far as `to` has their
// accounts.
void check_standing(const Store& from, const Store& to, const std::vector<std::int64_t>& numbers, CopyCounts& counts) {
  std::map<std::int64_t, FirmStanding> kept;
  to.each_family([&](const FamilyCopy& f) {
    if (f.standing) kept.emplace(f.family.id, *f.standing);
  });
  // An empty copy counts as keeping standing, because there was nothing to lose.
  counts.target_keeps_standing = !kept.empty() || numbers.empty();
  if (!counts.target_keeps_standing) return;
  std::size_t next = 0;
  from.each_family([&](const FamilyCopy& source) {
    if (next >= numbers.size() || !source.standing) return;
    const std::int64_t id = numbers[next++];
    const FirmStanding& was = *source.standing;
    const auto found = kept.find(id);
    if (found == kept.end()) differs(to, id, "(its standing)");
    const FirmStanding& now = found->second;
    // The target's trail may be longer: only its first entries, as many as the source has, must
    // match in order.
    if (now.trail.size() < was.trail.size()) differs(to, id, "(its audit trail)");
    for (std::size_t e = 0; e < was.trail.size(); ++e) {
      const TrailEntry& a = was.trail[e];
      const TrailEntry& b = now.trail[e];
      if (a.at != b.at || a.account != b.account || a.action != b.action || a.detail != b.detail) {
        differs(to, id, "(its audit trail)");
      }
    }
    counts.trail_entries += static_cast<std::int64_t>(was.trail.size());
    // A family without an owner in the source adds to neither count; a missing or different owner
    // in the target adds to owners_left and does not throw.
    if (was.owner) ++(now.owner == was.owner ? counts.owners : counts.owners_left);
    for (const std::string& name : was.shared_with) {
      // A share also counts as kept when that account is now the family's owner in the target.
      const bool kept_share = std::find(now.shared_with.begin(), now.shared_with.end(), name) != now.shared_with.end() ||
                              now.owner == name;
      ++(kept_share ? counts.shares : counts.shares_left);
    }
  });
}

}  // namespace

CopyCounts copy_workspace(const Store& from, Store& to, bool merge) {
  if (from.where() == to.where()) {
    throw WorkspaceError(WorkspaceError::Kind::conflict, to.where() + ": a workspace is not copied into itself");
  }
  CopyCounts counts;
  const std::vector<std::int64_t> numbers = to.put_families(
      [&](const FamilySink& put) {
        from.each_family([&](const FamilyCopy& family) {
          put(family);
          if (family.standing) counts.source_has_standing = true;
          ++counts.families;
          counts.revisions += static_cast<std::int64_t>(family.revisions.size());
          if (family.record_files) ++counts.record_files;
        });
      },
      !merge);

  // Read back through the target's own reading: each family, each revision
  // with its document, the record files.
  std::size_t next = 0;
  from.each_family([&](const FamilyCopy& source) {
    // The source now gives more families than were written; the message carries the source's
    // number, as no target number exists.
    if (next >= numbers.size()) differs(to, source.family.id, "(missing)");
    const std::int64_t id = numbers[next++];
    if (!same_family(to.family(id), source.family)) differs(to, id, "(name, notes, times or revision)");
    const std::vector<Revision> listed = to.list_revisions(id);
    // The loop below walks the source's revisions only, so an extra one in the target shows up
    // just here.
    if (listed.size() != source.revisions.size()) differs(to, id, "(the number of revisions)");
    for (const Revision& revision : source.revisions) {
      if (!same_revision(to.revision(id, revision.number), revision)) {
        differs(to, id, "revision " + std::to_string(revision.number));
      }
      ++counts.revisions_checked;
    }
    if (!same_files(to.record_files(id), source.record_files)) differs(to, id, "(record files)");
    ++counts.families_checked;
  });
  if (counts.source_has_standing) check_standing(from, to, numbers, counts);
  // Fewer families came on the second read: with 3 numbers and 2 families, next stops at 2.
  if (next != numbers.size()) {
    throw WorkspaceError(WorkspaceError::Kind::storage,
                         from.where() + ": changed while it was copied; compare the two workspaces");
  }
  return counts;
}

}  // namespace zor::workspace
