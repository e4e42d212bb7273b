#pragma once

// The planner's workspace: one SQLite file holding the client families (name,
// notes), each family's plan document and every revision of it ever saved,
// and the record files a family was imported from (so that an export keeps
// the bytes a main program stored beside the plan).
//
// A plan document is kept as the text it was saved as (JSON); this layer
// does not read it. Every change is one transaction; a save names the
// revision it was based on and is refused when another save came first, also
// when that save came from another process on the same file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zor::workspace {

// What went wrong, for the caller to answer: a family or revision that is not
// there, a save based on an old revision, the file locked by another process
// beyond the wait, the disk full, a file from a newer program or one that is
// no workspace at all, any other storage failure.
class WorkspaceError : public std::runtime_error {
 public:
  enum class Kind { not_found, conflict, busy, disk_full, read_only, newer_schema, not_a_workspace, storage };
  WorkspaceError(Kind kind, const std::string& message, std::int64_t current_revision = 0)
      : std::runtime_error(message), kind_(kind), current_revision_(current_revision) {}
  Kind kind() const { return kind_; }
  // For a conflict: the family's revision now.
  std::int64_t current_revision() const { return current_revision_; }

 private:
  Kind kind_;
  std::int64_t current_revision_;
};

struct Family {
  std::int64_t id = 0;
  std::string name;
  std::string notes;
  std::string created_at;  // UTC, 2026-03-05T14:07:31.250Z
  std::string updated_at;  // the last rename, edit of the notes or save
  std::int64_t revision = 0;  // the plan's current revision
};

struct Revision {
  std::int64_t number = 0;  // 1, 2, ... per family
  std::string saved_at;
  std::string note;         // "created", "imported", "saved", "restored from revision 3"
  std::string document;     // the plan document as saved (empty in listings)
};

// The three record files' bytes as imported.
struct RecordFiles {
  std::string master, children, funding;
};

class Workspace {
 public:
  // The schema this program writes; a file of a higher version is refused.
  static constexpr int kSchemaVersion = 1;
  // How long a change waits for another process's change on the same file.
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens the workspace file, creating it (owner-only permissions) when it
  // does not exist, and brings an older schema up to this one (a file that
  // is up to date is not written to). A file of a newer schema, or a SQLite
  // file of another program, is refused with WorkspaceError and not written
  // to. A file this process cannot write (a read-only disk) is opened for
  // reading: every change then throws Kind::read_only. Another process
  // opening the file at the same time is waited for up to kBusyTimeoutMs.
  explicit Workspace(const std::filesystem::path& file);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::filesystem::path& file() const { return file_; }
  // True when this open made the schema (a new, empty workspace).
  bool created() const { return created_; }
  // True when the file is open for reading only.
  bool read_only() const { return read_only_; }

  // Newest first (by the last change); with `name_contains`, only the
  // families whose name holds that text (ignoring the case of ASCII letters).
  std::vector<Family> list_families(std::string_view name_contains = {}) const;
  Family family(std::int64_t id) const;
  // A new family with its plan document as revision 1; `record_files` when
  // it was imported from them. A name or notes that cannot be kept
  // (textcodes/entered_text.h: not UTF-8, a control character, a character
  // code page 437 lacks) throw EnteredTextError naming the field, here and
  // in update_family.
  Family create_family(const std::string& name, const std::string& notes, const std::string& document,
                       const std::string& note, const std::optional<RecordFiles>& record_files = std::nullopt);
  Family update_family(std::int64_t id, const std::optional<std::string>& name,
                       const std::optional<std::string>& notes);
  void delete_family(std::int64_t id);

  Revision current_plan(std::int64_t family_id) const;
  // Saves the document as the next revision when the family's revision is
  // still `base_revision`; otherwise throws a conflict carrying the current
  // revision, and nothing is written.
  Revision save_plan(std::int64_t family_id, std::int64_t base_revision, const std::string& document,
                     const std::string& note);
  // Newest first, without the documents.
  std::vector<Revision> list_revisions(std::int64_t family_id) const;
  Revision revision(std::int64_t family_id, std::int64_t number) const;
  std::optional<RecordFiles> record_files(std::int64_t family_id) const;

  // PRAGMA user_version of the file and what PRAGMA integrity_check says.
  int schema_version() const;
  std::string integrity_check() const;

 private:
  // Checks the file's schema and brings it up to date.
  void open_schema();
  class Connections;
  std::filesystem::path file_;
  bool created_ = false;
  bool read_only_ = false;
  std::unique_ptr<Connections> connections_;
  // The changes of this process queue here; SQLite's lock (with its busy
  // wait) is left to the changes of other processes on the file.
  std::mutex changes_;
};

// The time now as the workspace writes it.
std::string utc_timestamp();

}  // namespace zor::workspace
