#pragma once

// The planner's workspace: the client families (name, notes), each family's
// plan document and every revision of it ever saved, and the record files a
// family was imported from (so that an export keeps the bytes a main program
// stored beside the plan). It is kept in one SQLite file (Workspace, the
// default) or in a PostgreSQL database shared by several servers
// (PostgresStore); both are a Store to the server.
//
// A plan document is kept as the text it was saved as (JSON); this layer
// does not read it. Every change is one transaction; a save names the
// revision it was based on and is refused when another save came first, also
// when that save came from another process on the same file or database.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// When a family's handout was last made, and of which revision.
struct HandoutMade {
  std::int64_t family_id = 0;
  std::int64_t revision = 0;
  std::string made_at;  // UTC
};

// The three record files' bytes as imported.
struct RecordFiles {
  std::string master, children, funding;
};

// One entry of a family's audit trail, as a copy carries it.
struct TrailEntry {
  std::string at, account, action, detail;
};

// How a family stands in a firm's database: its owner's and its sharers'
// account names (by name, as another database knows the same planners) and
// its audit trail, oldest first.
struct FirmStanding {
  std::optional<std::string> owner;
  std::vector<std::string> shared_with;
  std::vector<TrailEntry> trail;
};

// One family whole, as a copy between workspaces moves it: the family as it
// is, every revision with its document (oldest first), its record files,
// and its standing when the workspace is a firm's database.
struct FamilyCopy {
  Family family;
  std::vector<Revision> revisions;
  std::optional<RecordFiles> record_files;
  std::optional<FirmStanding> standing = std::nullopt;
};

// A copy's families one by one: a sink takes one, a source gives each of
// its families to the sink.
using FamilySink = std::function<void(const FamilyCopy&)>;
using FamilySource = std::function<void(const FamilySink&)>;

// A change of a family as the servers on one workspace tell each other:
// what changed ("saved", "renamed", ...), the plan's revision after it (0
// for a deletion), and the accounts besides those that see every family
// whose pages may hear of it.
struct FamilyNotice {
  std::int64_t family_id = 0;
  std::string change;
  std::int64_t revision = 0;
  std::vector<std::int64_t> audience;
};
using NoticeListener = std::function<void(const FamilyNotice&)>;

// Who makes the changes of this thread while the scope lasts. A store that
// keeps a firm's accounts writes, in each change's own transaction, the
// audit trail's entry of it and, for a new family, its owner: a change and
// its trail are kept together or not at all. Outside a scope (the command
// line, a server without accounts) a change has no trail.
struct ChangeAuthor {
  std::int64_t account_id = 0;
  std::string account;  // the name the trail shows
};
class AuthorScope {
 public:
  explicit AuthorScope(ChangeAuthor author);
  ~AuthorScope();
  AuthorScope(const AuthorScope&) = delete;
  AuthorScope& operator=(const AuthorScope&) = delete;
  // The author of the innermost scope of this thread, if any.
  static const ChangeAuthor* current();

 private:
  ChangeAuthor author_;
  const ChangeAuthor* outer_;
};

// What the server and the command line use of a workspace, whichever store
// keeps it. The methods keep their meaning and their errors in every store.
class Store {
 public:
  // The schema both stores write; a workspace of a higher version is refused.
  static constexpr int kSchemaVersion = 2;

  virtual ~Store() = default;
  // The file or the database, as it is shown to the planner.
  virtual std::string where() const = 0;
  // True when this open made the schema (a new, empty workspace).
  virtual bool created() const = 0;

  // Newest first (by the last change); with `name_contains`, only the
  // families whose name holds that text (ignoring the case of ASCII letters).
  virtual std::vector<Family> list_families(std::string_view name_contains = {}) const = 0;
  virtual Family family(std::int64_t id) const = 0;
  // A new family with its plan document as revision 1; `record_files` when
  // it was imported from them.
  virtual Family create_family(const std::string& name, const std::string& notes, const std::string& document,
                               const std::string& note,
                               const std::optional<RecordFiles>& record_files = std::nullopt) = 0;
  virtual Family update_family(std::int64_t id, const std::optional<std::string>& name,
                               const std::optional<std::string>& notes) = 0;
  virtual void delete_family(std::int64_t id) = 0;

  virtual Revision current_plan(std::int64_t family_id) const = 0;
  // Saves the document as the next revision when the family's revision is
  // still `base_revision`; otherwise throws a conflict carrying the current
  // revision, and nothing is written.
  virtual Revision save_plan(std::int64_t family_id, std::int64_t base_revision, const std::string& document,
                             const std::string& note) = 0;
  // Newest first, without the documents.
  virtual std::vector<Revision> list_revisions(std::int64_t family_id) const = 0;
  virtual Revision revision(std::int64_t family_id, std::int64_t number) const = 0;
  virtual std::optional<RecordFiles> record_files(std::int64_t family_id) const = 0;

  virtual int schema_version() const = 0;

  // Notes that the family's handout of `revision` was made now (the last
  // one counts); a family that is not there is not_found.
  virtual void record_handout(std::int64_t family_id, std::int64_t revision) = 0;
  // The last handout of every family that has one, by family number.
  virtual std::vector<HandoutMade> handouts() const = 0;

  // Every family whole, by number, read in one transaction (one moment).
  virtual void each_family(const FamilySink& take) const = 0;
  // Writes the families `source` gives, in one transaction: when anything
  // fails (also the source itself) nothing is written. With `keep_numbers`
  // each keeps its number, and a workspace that holds families already is
  // refused (conflict); otherwise each gets the next free number. Returns
  // the numbers given, in order.
  virtual std::vector<std::int64_t> put_families(const FamilySource& source, bool keep_numbers) = 0;

  // Tells the other servers on this workspace of a change made here. A
  // workspace file has no other servers to tell: each server's pages hear
  // of its own changes.
  virtual void announce(const FamilyNotice& notice) { static_cast<void>(notice); }
  // Hands the other servers' notices to `listener`, on a thread of the
  // store, until it is called again with an empty listener (which waits for
  // that thread) or the store is closed.
  virtual void hear_notices(NoticeListener listener) { static_cast<void>(listener); }
};

// A PostgreSQL address: a postgresql:// or postgres:// URI, or a libpq
// connection string (key=value words). Anything else is a workspace file.
bool is_database_address(std::string_view where);
// The store that `where` names, opened (and created or migrated).
std::unique_ptr<Store> open_store(const std::string& where);

class Workspace : public Store {
 public:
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
  std::string where() const override { return file_.string(); }
  // True when this open made the schema (a new, empty workspace).
  bool created() const override { return created_; }
  // True when the file is open for reading only.
  bool read_only() const { return read_only_; }

  // Newest first (by the last change); with `name_contains`, only the
  // families whose name holds that text (ignoring the case of ASCII letters).
  std::vector<Family> list_families(std::string_view name_contains = {}) const override;
  Family family(std::int64_t id) const override;
  // A new family with its plan document as revision 1; `record_files` when
  // it was imported from them. A name or notes that cannot be kept
  // (textcodes/entered_text.h: not UTF-8, a control character, a character
  // code page 437 lacks) throw EnteredTextError naming the field, here and
  // in update_family.
  Family create_family(const std::string& name, const std::string& notes, const std::string& document,
                       const std::string& note,
                       const std::optional<RecordFiles>& record_files = std::nullopt) override;
  Family update_family(std::int64_t id, const std::optional<std::string>& name,
                       const std::optional<std::string>& notes) override;
  void delete_family(std::int64_t id) override;

  Revision current_plan(std::int64_t family_id) const override;
  Revision save_plan(std::int64_t family_id, std::int64_t base_revision, const std::string& document,
                     const std::string& note) override;
  std::vector<Revision> list_revisions(std::int64_t family_id) const override;
  Revision revision(std::int64_t family_id, std::int64_t number) const override;
  std::optional<RecordFiles> record_files(std::int64_t family_id) const override;

  void record_handout(std::int64_t family_id, std::int64_t revision) override;
  std::vector<HandoutMade> handouts() const override;

  // PRAGMA user_version of the file and what PRAGMA integrity_check says.
  int schema_version() const override;
  std::string integrity_check() const;

  void each_family(const FamilySink& take) const override;
  std::vector<std::int64_t> put_families(const FamilySource& source, bool keep_numbers) override;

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
