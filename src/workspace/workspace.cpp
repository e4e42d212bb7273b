/*
 * Keeps families, their plan revisions, imported record files and last handouts in one SQLite
 * file. The constructor settles whether the file can be written and brings its schema up to date
 * before any other method runs. Each operation then borrows a connection from a pool, and SQLite's
 * exceptions leave as WorkspaceError. The methods that change families first queue on changes_ and
 * then open an IMMEDIATE transaction, which rolls back unless it reaches its commit. The end of
 * the file holds the per-thread record of who is making a change.
 */
#include "workspace/workspace.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstring>
#include <ctime>

#include "textcodes/entered_text.h"

namespace zor::workspace {

namespace {

// "ZORW": marks the file as a workspace, so that another program's SQLite
// file is not taken for one.
constexpr int kApplicationId = 0x5A4F5257;

// The schema, one step per version: step k brings version k to k + 1. A step
// is never changed once released; a new version adds a step.
const char* const kMigrations[] = {
    // 0 -> 1: families, their plan revisions, the record files of an import.
    R"sql(
      CREATE TABLE families (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        name TEXT NOT NULL,
        notes TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        revision INTEGER NOT NULL
      );
      CREATE INDEX families_by_change ON families (updated_at DESC, id DESC);
      CREATE TABLE revisions (
        family_id INTEGER NOT NULL REFERENCES families (id) ON DELETE CASCADE,
        number INTEGER NOT NULL,
        saved_at TEXT NOT NULL,
        note TEXT NOT NULL,
        document TEXT NOT NULL,
        PRIMARY KEY (family_id, number)
      ) WITHOUT ROWID;
      CREATE TABLE record_files (
        family_id INTEGER PRIMARY KEY REFERENCES families (id) ON DELETE CASCADE,
        master BLOB NOT NULL,
        children BLOB NOT NULL,
        funding BLOB NOT NULL
      );
    )sql",
    // 1 -> 2: the last handout made of each family.
    R"sql(
      CREATE TABLE handouts (
        family_id INTEGER PRIMARY KEY REFERENCES families (id) ON DELETE CASCADE,
        revision INTEGER NOT NULL,
        made_at TEXT NOT NULL
      );
    )sql",
};
// A step added without raising kSchemaVersion, or the reverse, does not compile; open_schema
// relies on this when it uses the version as an index.
static_assert(std::size(kMigrations) == Workspace::kSchemaVersion);

// Called from the catch blocks below and never returns, which is why methods with a result need no
// return after it. The kind tells the caller what to do: busy is worth a retry, while the others
// need the disk, the file or its permissions to change first.
[[noreturn]] void rethrow_as_workspace_error(const SQLite::Exception& e, const std::filesystem::path& file) {
  using Kind = WorkspaceError::Kind;
  const std::string where = file.string() + ": ";
  switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw WorkspaceError(Kind::busy, where + "the workspace is busy with another program's change; try again");
    case SQLITE_FULL:
      throw WorkspaceError(Kind::disk_full, where + "the disk is full; nothing was saved");
    case SQLITE_READONLY:
      throw WorkspaceError(Kind::read_only, where + "the workspace is open for reading only (a read-only disk or file); nothing was saved");
    case SQLITE_NOTADB:
      throw WorkspaceError(Kind::not_a_workspace, where + "this file is not a workspace (not a SQLite database)");
    default:
      if (e.getExtendedErrorCode() == SQLITE_IOERR_WRITE || e.getExtendedErrorCode() == SQLITE_IOERR_FSYNC) {
        // A write the file system refused; ENOSPC shows up here in some
        // journal modes.
        if (errno == ENOSPC || errno == EDQUOT) {
          throw WorkspaceError(Kind::disk_full, where + "the disk is full; nothing was saved");
        }
      }
      throw WorkspaceError(Kind::storage, where + e.what());
  }
}

// Makes LIKE's wildcards match themselves: "50%_a" becomes "50\%\_a". The query must name the
// backslash in its ESCAPE clause for this to work.
std::string escape_like(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Reads by position, so the order here and the order of the columns in kFamilyColumns must change
// together. The caller must already have stepped the statement onto a row.
Family family_of(SQLite::Statement& row) {
  Family f;
  f.id = row.getColumn(0).getInt64();
  f.name = row.getColumn(1).getString();
  f.notes = row.getColumn(2).getString();
  f.created_at = row.getColumn(3).getString();
  f.updated_at = row.getColumn(4).getString();
  f.revision = row.getColumn(5).getInt64();
  return f;
}

// Ends before any WHERE or ORDER BY, so that each caller appends its own.
constexpr const char* kFamilyColumns = "SELECT id, name, notes, created_at, updated_at, revision FROM families";

// Returns the error instead of throwing it, so the throw stands visibly at the caller. It is not a
// SQLite::Exception, so it passes the callers' catch blocks unchanged.
WorkspaceError no_family(std::int64_t id) {
  return WorkspaceError(WorkspaceError::Kind::not_found, "there is no family " + std::to_string(id));
}

}  // namespace

// The fields have a fixed width, largest unit first, so comparing two of these texts as strings
// compares their times; the ORDER BY on updated_at depends on it. For example, 1000000000123 ms
// after the epoch gives "2001-09-09T01:46:40.123Z".
std::string utc_timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills our own struct, where gmtime would share one buffer among the threads.
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// The open connections to the file: a request takes one for the time of its
// work and gives it back, so that readers run side by side (WAL) while the
// writers queue on SQLite's own lock.
class Workspace::Connections {
 public:
  // `read_only`: the file cannot be written; `immutable`: nor can anything
  // beside it (a read-only disk), so SQLite keeps its shared memory to itself.
  Connections(std::filesystem::path file, bool read_only, bool immutable)
      : file_(std::move(file)), read_only_(read_only), immutable_(immutable) {}

  // Holds one connection for a scope and returns it on every way out, exceptions included.
  // Statements and transactions on it must be declared after the lease, so that they are destroyed
  // while the connection is still held. The pool must outlive its leases.
  class Lease {
   public:
    Lease(Connections& pool, std::unique_ptr<SQLite::Database> db) : pool_(pool), db_(std::move(db)) {}
    ~Lease() { pool_.give_back(std::move(db_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SQLite::Database& operator*() { return *db_; }
    SQLite::Database* operator->() { return db_.get(); }

   private:
    Connections& pool_;
    std::unique_ptr<SQLite::Database> db_;
  };

  // Hands out the connection returned last, or a new one when none is idle. The number in use at
  // once has no limit here; give_back limits how many are kept.
  Lease take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto db = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(db));
      }
    }
    // Opened after the mutex is released, so a slow open holds up no other request.
    return Lease(*this, open());
  }

  std::unique_ptr<SQLite::Database> open() const {
    std::unique_ptr<SQLite::Database> db;
    if (immutable_) {
      // OPEN_URI is needed for SQLite to read the name as a URI and see the immutable parameter.
      // SQLite then takes no locks and looks for no changes, which fits a file nobody can write.
      db = std::make_unique<SQLite::Database>("file:" + uri_path(file_) + "?immutable=1",
                                              SQLite::OPEN_READONLY | SQLite::OPEN_URI, kBusyTimeoutMs);
    } else {
      db = std::make_unique<SQLite::Database>(file_, read_only_ ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE,
                                              kBusyTimeoutMs);
    }
    // SQLite keeps this setting per connection, not in the file. Without it the schema's ON DELETE
    // CASCADE would do nothing, and delete_family would leave revisions, record files and handouts
    // behind.
    db->exec("PRAGMA foreign_keys = ON");
    // A committed save survives a power cut as well as a killed process.
    db->exec("PRAGMA synchronous = FULL");
    return db;
  }

 private:
  void give_back(std::unique_ptr<SQLite::Database> db) {
    if (!db) return;
    std::lock_guard lock(mutex_);
    // At most 16 idle connections are kept; one beyond that is closed when `db` goes out of scope.
    if (idle_.size() < 16) idle_.push_back(std::move(db));
  }

  // The path in a file: URI, every byte outside the unreserved ones escaped.
  static std::string uri_path(const std::filesystem::path& file) {
    // A '?' or '#' in the name would end the URI's path and a '%' would start an escape, hence the
    // escaping: "/a b?.db" becomes "/a%20b%3F.db".
    const std::string path = std::filesystem::absolute(file).string();
    std::string out;
    // Taken as unsigned because isalnum is undefined for negative values, which the bytes of a
    // non-ASCII name could otherwise be. Such a character is escaped byte by byte.
    for (const unsigned char c : path) {
      if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else {
        // Room for '%', two hexadecimal digits and the closing NUL.
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        out += escaped;
      }
    }
    return out;
  }

  std::filesystem::path file_;
  bool read_only_;
  bool immutable_;
  std::mutex mutex_;
  // Guarded by mutex_. The three fields above that are not changed after construction, so open()
  // reads them without the lock.
  std::vector<std::unique_ptr<SQLite::Database>> idle_;
};

Workspace::Workspace(const std::filesystem::path& file) : file_(file) {
  // A new file is made by us, readable by its owner only: it holds the
  // families' finances. SQLite's -wal and -shm files take its permissions.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Kept at once, since the access() call below may overwrite errno.
  const int refusal = fd >= 0 ? 0 : errno;
  if (fd >= 0) {
    ::close(fd);
  } else if ((refusal == EROFS || refusal == EACCES) && ::access(file.c_str(), R_OK) == 0) {
    // The file exists and can be read but not written: it is served for reading, and open_schema
    // refuses it if its schema is not current.
    read_only_ = true;
  } else {
    throw WorkspaceError(WorkspaceError::Kind::storage, file.string() + ": cannot open: " + std::strerror(refusal));
  }
  // Only a read-only file system counts as immutable. A file closed to us by its permissions may
  // still be written by its owner, so SQLite has to go on locking and watching it.
  const bool immutable = refusal == EROFS;

  connections_ = std::make_unique<Connections>(file, read_only_, immutable);
  // Two programs opening a new file at once: the second waits for the
  // first's schema (SQLite does not wait for every lock it meets here).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  // Only SQLite's busy and locked errors are tried again, every 20 ms until the deadline. A
  // WorkspaceError from open_schema, such as a newer schema, leaves the constructor at once.
  // Repeating is harmless to the file because an unfinished migration is rolled back.
  for (;;) {
    try {
      open_schema();
      return;
    } catch (const SQLite::Exception& e) {
      const bool busy = e.getErrorCode() == SQLITE_BUSY || e.getErrorCode() == SQLITE_LOCKED;
      if (!busy || std::chrono::steady_clock::now() >= give_up) rethrow_as_workspace_error(e, file_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Decides from the version, the application id and the presence of tables whether the file is
// current, new, older or not ours, and runs the missing migration steps. It throws SQLite's own
// exceptions, unlike the other methods, because the constructor needs their codes to decide on a
// retry.
void Workspace::open_schema() {
  auto db = connections_->take();
  // Read before anything is written: a newer file, or another program's,
  // is left exactly as it is.
  // One statement, so one snapshot: another program making the schema at
  // this moment is seen before or after, never half way.
  SQLite::Statement state(*db,
                          "SELECT (SELECT user_version FROM pragma_user_version),"
                          " (SELECT application_id FROM pragma_application_id), (SELECT count(*) FROM sqlite_schema)");
  state.executeStep();
  const int version = state.getColumn(0).getInt();
  const int application = state.getColumn(1).getInt();
  const bool has_tables = state.getColumn(2).getInt() > 0;
  // Ends the statement's read, which would otherwise still be open on this connection when the
  // journal mode is changed and the migration begins.
  state.reset();
  if (version > kSchemaVersion) {
    throw WorkspaceError(WorkspaceError::Kind::newer_schema,
                         file_.string() + ": the workspace was written by a newer zorweb (schema version " +
                             std::to_string(version) + "; this one knows up to " + std::to_string(kSchemaVersion) +
                             "); it is left as it is");
  }
  // An id of 0 is accepted only without tables, as in the empty file the constructor has just
  // made. An id of 0 with tables, or any other foreign id, means another program's database.
  if (application != kApplicationId && (application != 0 || has_tables)) {
    throw WorkspaceError(WorkspaceError::Kind::not_a_workspace,
                         file_.string() + ": this SQLite file belongs to another program, not a workspace");
  }
  // A file that is up to date is only read.
  if (version == kSchemaVersion && application == kApplicationId) return;
  if (read_only_) {
    throw WorkspaceError(WorkspaceError::Kind::read_only,
                         file_.string() + ": the workspace needs its schema brought up to date, and it cannot be written");
  }
  // Stays outside the transaction, as SQLite cannot switch to WAL within one. The mode is stored
  // in the file, so later connections find it set.
  db->exec("PRAGMA journal_mode = WAL");

  SQLite::Transaction migration(*db, SQLite::TransactionBehavior::IMMEDIATE);
  // Read again under the write lock: another server may have migrated the
  // file since.
  int now = db->execAndGet("PRAGMA user_version").getInt();
  // Judged under the write lock: of two programs opening a new file together, the one that finds
  // version 0 here is the creator, and the other finds the schema done.
  created_ = now == 0;
  // A file at version 1 runs only kMigrations[1]; one that another program has just brought up to
  // date runs none.
  for (; now < kSchemaVersion; ++now) db->exec(kMigrations[now]);
  db->exec("PRAGMA application_id = " + std::to_string(kApplicationId));
  db->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  migration.commit();
}

// Defined here because Connections is complete only in this file, and destroying the pool needs
// its full type.
Workspace::~Workspace() = default;

// An empty `name_contains` makes the pattern "%%", which matches every name. LIKE ignores case for
// ASCII letters only. Families changed in the same millisecond are ordered by the higher number
// first, so the order is stable.
std::vector<Family> Workspace::list_families(std::string_view name_contains) const {
  try {
    auto db = connections_->take();
    SQLite::Statement query(*db, std::string(kFamilyColumns) +
                                     " WHERE name LIKE '%' || ?1 || '%' ESCAPE '\\'"
                                     " ORDER BY updated_at DESC, id DESC");
    query.bind(1, escape_like(name_contains));
    std::vector<Family> families;
    while (query.executeStep()) families.push_back(family_of(query));
    return families;
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

Family Workspace::family(std::int64_t id) const {
  try {
    auto db = connections_->take();
    SQLite::Statement query(*db, std::string(kFamilyColumns) + " WHERE id = ?1");
    query.bind(1, id);
    if (!query.executeStep()) throw no_family(id);
    return family_of(query);
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Writes the family, its revision 1 and any record files in one transaction, so a family is never
// seen without a plan. The texts are checked first, before a connection or a lock is taken.
Family Workspace::create_family(const std::string& name, const std::string& notes, const std::string& document,
                                const std::string& note, const std::optional<RecordFiles>& record_files) {
  check_entered_text("name", name, EnteredText::name);
  check_entered_text("notes", notes, EnteredText::notes);
  try {
    auto db = connections_->take();
    const std::string now = utc_timestamp();
    // Writers of this workspace wait here for each other, without a time limit, instead of using
    // up SQLite's busy timeout. Declared after the lease and before the transaction, it is
    // released after the transaction has ended and before the connection goes back.
    std::lock_guard queue(changes_);
    SQLite::Transaction change(*db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(*db,
                             "INSERT INTO families (name, notes, created_at, updated_at, revision)"
                             " VALUES (?1, ?2, ?3, ?3, 1)");
    insert.bind(1, name);
    insert.bind(2, notes);
    insert.bind(3, now);
    insert.exec();
    // Read right after the insert, as a later insert on this connection could change it. Inserts
    // on other connections do not affect it.
    const std::int64_t id = db->getLastInsertRowid();
    SQLite::Statement revision(*db,
                               "INSERT INTO revisions (family_id, number, saved_at, note, document)"
                               " VALUES (?1, 1, ?2, ?3, ?4)");
    revision.bind(1, id);
    revision.bind(2, now);
    revision.bind(3, note);
    revision.bind(4, document);
    revision.exec();
    // Without record files no row is written, and record_files() then returns nothing for this
    // family.
    if (record_files) {
      SQLite::Statement files(*db, "INSERT INTO record_files (family_id, master, children, funding)"
                                   " VALUES (?1, ?2, ?3, ?4)");
      files.bind(1, id);
      // Bound with pointer and length as a blob, so NUL bytes in a file are kept.
      files.bind(2, record_files->master.data(), static_cast<int>(record_files->master.size()));
      files.bind(3, record_files->children.data(), static_cast<int>(record_files->children.size()));
      files.bind(4, record_files->funding.data(), static_cast<int>(record_files->funding.size()));
      files.exec();
    }
    change.commit();
    return Family{id, name, notes, now, now, 1};
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Changes the name, the notes or both, and leaves the plan and its revision number alone.
// updated_at moves even when neither is given.
Family Workspace::update_family(std::int64_t id, const std::optional<std::string>& name,
                                const std::optional<std::string>& notes) {
  if (name) check_entered_text("name", *name, EnteredText::name);
  if (notes) check_entered_text("notes", *notes, EnteredText::notes);
  try {
    auto db = connections_->take();
    std::lock_guard queue(changes_);
    SQLite::Transaction change(*db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement update(*db,
                             "UPDATE families SET name = coalesce(?2, name), notes = coalesce(?3, notes),"
                             " updated_at = ?4 WHERE id = ?1");
    update.bind(1, id);
    // A value left unbound is NULL, and coalesce then keeps the stored one. An empty text is not
    // NULL: notes given as "" replace the old notes.
    if (name) update.bind(2, *name);
    if (notes) update.bind(3, *notes);
    update.bind(4, utc_timestamp());
    // exec() returns the number of rows changed, so 0 means there is no such family.
    if (update.exec() == 0) throw no_family(id);
    SQLite::Statement query(*db, std::string(kFamilyColumns) + " WHERE id = ?1");
    query.bind(1, id);
    // The row must be there, since the update above has just changed it in the same transaction.
    query.executeStep();
    Family family = family_of(query);
    query.reset();
    change.commit();
    return family;
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Deletes the row in families; the foreign keys remove its revisions, record files and handout.
// AUTOINCREMENT keeps SQLite from giving the number to a later family, so an old reference does
// not come to mean another one.
void Workspace::delete_family(std::int64_t id) {
  try {
    auto db = connections_->take();
    std::lock_guard queue(changes_);
    SQLite::Transaction change(*db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement remove(*db, "DELETE FROM families WHERE id = ?1");
    remove.bind(1, id);
    // The count covers the families row itself and not the rows removed by the cascade.
    if (remove.exec() == 0) throw no_family(id);
    change.commit();
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

Revision Workspace::current_plan(std::int64_t family_id) const {
  try {
    auto db = connections_->take();
    // One statement, so that the revision and its document are of one moment.
    SQLite::Statement query(*db,
                            "SELECT r.number, r.saved_at, r.note, r.document FROM families f"
                            " JOIN revisions r ON r.family_id = f.id AND r.number = f.revision WHERE f.id = ?1");
    query.bind(1, family_id);
    if (!query.executeStep()) throw no_family(family_id);
    return Revision{query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getString(),
                    query.getColumn(3).getString()};
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Adds a revision if the plan is still at the one the caller read. With the plan at 3, a save
// based on 3 writes revision 4; a second save based on 3 then finds 4 and is refused as a conflict
// that carries the 4, so the caller can tell what to read again.
Revision Workspace::save_plan(std::int64_t family_id, std::int64_t base_revision, const std::string& document,
                              const std::string& note) {
  try {
    auto db = connections_->take();
    // IMMEDIATE: the write lock is taken before the revision is read, so two
    // saves on the same base (from this server or another on the file)
    // cannot both pass the check.
    std::lock_guard queue(changes_);
    SQLite::Transaction change(*db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement current(*db, "SELECT revision FROM families WHERE id = ?1");
    current.bind(1, family_id);
    if (!current.executeStep()) throw no_family(family_id);
    const std::int64_t now_revision = current.getColumn(0).getInt64();
    // Finishes the read before the same connection writes and commits.
    current.reset();
    if (now_revision != base_revision) {
      throw WorkspaceError(WorkspaceError::Kind::conflict,
                           "the plan was saved as revision " + std::to_string(now_revision) +
                               " since revision " + std::to_string(base_revision) +
                               " was read; nothing was saved",
                           now_revision);
    }
    const std::int64_t number = now_revision + 1;
    // One time for both rows, so the family's updated_at equals its newest revision's saved_at
    // after a save.
    const std::string now = utc_timestamp();
    SQLite::Statement insert(*db,
                             "INSERT INTO revisions (family_id, number, saved_at, note, document)"
                             " VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, family_id);
    insert.bind(2, number);
    insert.bind(3, now);
    insert.bind(4, note);
    insert.bind(5, document);
    insert.exec();
    // Moves the family on to the row just inserted. Both belong to one transaction because
    // current_plan joins on this number and would find nothing if the two disagreed.
    SQLite::Statement update(*db, "UPDATE families SET revision = ?2, updated_at = ?3 WHERE id = ?1");
    update.bind(1, family_id);
    update.bind(2, number);
    update.bind(3, now);
    update.exec();
    change.commit();
    return Revision{number, now, note, document};
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Lists newest first and leaves each document empty, which spares loading every plan; revision()
// fetches a single one in full.
std::vector<Revision> Workspace::list_revisions(std::int64_t family_id) const {
  try {
    auto db = connections_->take();
    // Never committed: nothing was written, and the rollback at the end of the scope just ends the
    // snapshot.
    SQLite::Transaction reading(*db);  // the family and its revisions of one moment
    SQLite::Statement exists(*db, "SELECT 1 FROM families WHERE id = ?1");
    exists.bind(1, family_id);
    if (!exists.executeStep()) throw no_family(family_id);
    exists.reset();
    SQLite::Statement query(*db,
                            "SELECT number, saved_at, note FROM revisions WHERE family_id = ?1"
                            " ORDER BY number DESC");
    query.bind(1, family_id);
    std::vector<Revision> revisions;
    while (query.executeStep()) {
      revisions.push_back(
          Revision{query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getString(), {}});
    }
    return revisions;
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

Revision Workspace::revision(std::int64_t family_id, std::int64_t number) const {
  try {
    auto db = connections_->take();
    SQLite::Statement query(*db,
                            "SELECT number, saved_at, note, document FROM revisions"
                            " WHERE family_id = ?1 AND number = ?2");
    query.bind(1, family_id);
    query.bind(2, number);
    // The second query runs only on a miss, to tell an unknown family from a family without that
    // revision. Both are not_found, with different messages.
    if (!query.executeStep()) {
      query.reset();
      SQLite::Statement exists(*db, "SELECT 1 FROM families WHERE id = ?1");
      exists.bind(1, family_id);
      if (!exists.executeStep()) throw no_family(family_id);
      throw WorkspaceError(WorkspaceError::Kind::not_found, "family " + std::to_string(family_id) +
                                                                " has no revision " + std::to_string(number));
    }
    return Revision{query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getString(),
                    query.getColumn(3).getString()};
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Gives nothing both for a family made without record files and for a number that is no family;
// unlike the methods around it, it does not throw not_found.
std::optional<RecordFiles> Workspace::record_files(std::int64_t family_id) const {
  try {
    auto db = connections_->take();
    SQLite::Statement query(*db, "SELECT master, children, funding FROM record_files WHERE family_id = ?1");
    query.bind(1, family_id);
    if (!query.executeStep()) return std::nullopt;
    return RecordFiles{query.getColumn(0).getString(), query.getColumn(1).getString(),
                       query.getColumn(2).getString()};
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Keeps one row per family: a second handout overwrites the revision and time of the first. The
// family's updated_at is not touched, so the order of list_families stays the same.
void Workspace::record_handout(std::int64_t family_id, std::int64_t revision) {
  try {
    auto db = connections_->take();
    std::lock_guard queue(changes_);
    SQLite::Transaction change(*db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement exists(*db, "SELECT 1 FROM families WHERE id = ?1");
    exists.bind(1, family_id);
    // Asked first so that an unknown family is reported as not_found; the insert alone would break
    // the foreign key and surface as a storage error.
    if (!exists.executeStep()) throw no_family(family_id);
    exists.reset();
    SQLite::Statement put(*db,
                          "INSERT INTO handouts (family_id, revision, made_at) VALUES (?1, ?2, ?3)"
                          " ON CONFLICT (family_id) DO UPDATE SET revision = excluded.revision, made_at = excluded.made_at");
    put.bind(1, family_id);
    put.bind(2, revision);
    put.bind(3, utc_timestamp());
    put.exec();
    change.commit();
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Families that never had a handout are absent from the list.
std::vector<HandoutMade> Workspace::handouts() const {
  try {
    auto db = connections_->take();
    SQLite::Statement query(*db, "SELECT family_id, revision, made_at FROM handouts ORDER BY family_id");
    std::vector<HandoutMade> out;
    while (query.executeStep()) {
      out.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getInt64(), query.getColumn(2).getString()});
    }
    return out;
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Reads the number in the file, which can differ from kSchemaVersion if a newer program has
// migrated the file since it was opened.
int Workspace::schema_version() const {
  try {
    auto db = connections_->take();
    return db->execAndGet("PRAGMA user_version").getInt();
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

std::string Workspace::integrity_check() const {
  try {
    auto db = connections_->take();
    // SQLite answers with the single row "ok" when it finds no damage. Otherwise it gives a row
    // per problem, of which the first is returned.
    return db->execAndGet("PRAGMA integrity_check").getString();
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Hands over complete families by rising number, with one in memory at a time. The connection and
// its snapshot are held while `take` runs, so a slow receiver keeps both for longer; an exception
// from it ends the walk.
void Workspace::each_family(const FamilySink& take) const {
  try {
    auto db = connections_->take();
    SQLite::Transaction reading(*db);  // every family of one moment
    SQLite::Statement families(*db, std::string(kFamilyColumns) + " ORDER BY id");
    // Prepared once and used again for each family. SQLite refuses to bind a statement that is
    // still running, hence the resets in the loop.
    SQLite::Statement revisions(*db,
                                "SELECT number, saved_at, note, document FROM revisions WHERE family_id = ?1"
                                " ORDER BY number");
    SQLite::Statement files(*db, "SELECT master, children, funding FROM record_files WHERE family_id = ?1");
    while (families.executeStep()) {
      FamilyCopy copy{family_of(families), {}, std::nullopt};
      revisions.bind(1, copy.family.id);
      while (revisions.executeStep()) {
        copy.revisions.push_back(Revision{revisions.getColumn(0).getInt64(), revisions.getColumn(1).getString(),
                                          revisions.getColumn(2).getString(), revisions.getColumn(3).getString()});
      }
      revisions.reset();
      files.bind(1, copy.family.id);
      if (files.executeStep()) {
        copy.record_files =
            RecordFiles{files.getColumn(0).getString(), files.getColumn(1).getString(), files.getColumn(2).getString()};
      }
      files.reset();
      // The copy lives for this turn of the loop; a receiver that keeps a reference to it must
      // copy what it needs.
      take(copy);
    }
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

// Copies in every family the source hands over, or none: an exception from the source or a failed
// insert rolls all of them back. The source runs while changes_ and the write lock are held, so it
// must not call a writing method of this same workspace.
std::vector<std::int64_t> Workspace::put_families(const FamilySource& source, bool keep_numbers) {
  try {
    auto db = connections_->take();
    std::lock_guard queue(changes_);
    SQLite::Transaction change(*db, SQLite::TransactionBehavior::IMMEDIATE);
    // Numbers can be kept only in an empty workspace, where they cannot meet existing ones. The
    // count is taken under the write lock, so no family can be created between the check and the
    // inserts.
    if (keep_numbers && db->execAndGet("SELECT count(*) FROM families").getInt64() > 0) {
      throw WorkspaceError(WorkspaceError::Kind::conflict,
                           file_.string() + ": the workspace already holds families; nothing was copied");
    }
    SQLite::Statement insert(*db,
                             "INSERT INTO families (id, name, notes, created_at, updated_at, revision)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    SQLite::Statement revision(*db,
                               "INSERT INTO revisions (family_id, number, saved_at, note, document)"
                               " VALUES (?1, ?2, ?3, ?4, ?5)");
    SQLite::Statement files(*db,
                            "INSERT INTO record_files (family_id, master, children, funding)"
                            " VALUES (?1, ?2, ?3, ?4)");
    std::vector<std::int64_t> numbers;
    source([&](const FamilyCopy& given) {
      const FamilyCopy* copy = &given;
      const Family& f = copy->family;
      if (keep_numbers) {
        insert.bind(1, f.id);
      } else {
        insert.bind(1);  // NULL: the next free number
      }
      insert.bind(2, f.name);
      insert.bind(3, f.notes);
      insert.bind(4, f.created_at);
      insert.bind(5, f.updated_at);
      insert.bind(6, f.revision);
      insert.exec();
      insert.reset();
      // Right in both cases: a family given as 7 with its number kept yields 7, otherwise the
      // number SQLite chose. The revisions and files below must refer to this one, not to f.id.
      const std::int64_t id = db->getLastInsertRowid();
      // Revision numbers, times and notes are taken over as they are. The copy must include the
      // revision named by f.revision, or current_plan will not find a plan for the family.
      for (const Revision& r : copy->revisions) {
        revision.bind(1, id);
        revision.bind(2, r.number);
        revision.bind(3, r.saved_at);
        revision.bind(4, r.note);
        revision.bind(5, r.document);
        revision.exec();
        revision.reset();
      }
      if (copy->record_files) {
        const RecordFiles& rf = *copy->record_files;
        files.bind(1, id);
        files.bind(2, rf.master.data(), static_cast<int>(rf.master.size()));
        files.bind(3, rf.children.data(), static_cast<int>(rf.children.size()));
        files.bind(4, rf.funding.data(), static_cast<int>(rf.funding.size()));
        files.exec();
        files.reset();
      }
      // In the order the source gave the families, so a caller can match old numbers with new
      // ones.
      numbers.push_back(id);
    });
    change.commit();
    return numbers;
  } catch (const SQLite::Exception& e) {
    rethrow_as_workspace_error(e, file_);
  }
}

namespace {
// Points to the author of the innermost AuthorScope on this thread, or is null outside any scope.
// A thread started within a scope begins with null and needs a scope of its own.
thread_local const ChangeAuthor* current_author = nullptr;
}  // namespace

// Remembers the enclosing author before putting its own in place, so scopes can nest. The pointer
// leads into this object, which therefore has to stay where it is while the scope lasts.
AuthorScope::AuthorScope(ChangeAuthor author) : author_(std::move(author)), outer_(current_author) {
  current_author = &author_;
}
// Restores the outer author, which is right only if scopes end in the reverse order of their start
// and on the thread that made them, as local variables do.
AuthorScope::~AuthorScope() { current_author = outer_; }
// The pointer is valid while the scope that set it lives; code that needs the author for longer
// must copy it.
const ChangeAuthor* AuthorScope::current() { return current_author; }

}  // namespace zor::workspace
