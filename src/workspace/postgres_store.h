#pragma once

// The workspace in a PostgreSQL database, for a firm whose servers share one
// database: the same families, revisions and record files as the SQLite
// file, the same schema version and errors. A stale save is refused by the
// database itself (a conditional update in the save's transaction), so two
// servers on one database cannot both write on the same revision.

#include <memory>
#include <mutex>
#include <string>

#include "workspace/workspace.h"

namespace zor::workspace {

namespace pg {
class Connections;
class NoticeChannel;
}

class PostgresStore : public Store {
 public:
  // How long a statement waits for another server's lock on a row before the
  // request is answered busy.
  static constexpr int kLockTimeoutMs = 5000;

  // Connects with a libpq connection string or URI, makes the schema in an
  // empty database and brings an older one up to this one. A database of a
  // newer schema, or one holding another program's tables, is refused and not
  // written to; a database that cannot be reached is `busy`.
  explicit PostgresStore(std::string address);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  std::string where() const override;
  bool created() const override { return created_; }

  std::vector<Family> list_families(std::string_view name_contains = {}) const override;
  Family family(std::int64_t id) const override;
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

  int schema_version() const override;
  void record_handout(std::int64_t family_id, std::int64_t revision) override;
  std::vector<HandoutMade> handouts() const override;

  void each_family(const FamilySink& take) const override;
  // Within an AuthorScope, the author's account owns each family copied and
  // the trail says it was copied, in the same transaction.
  std::vector<std::int64_t> put_families(const FamilySource& source, bool keep_numbers) override;

  // A notice goes out on the database's channel (NOTIFY) and is heard by
  // every server listening on it but this one.
  void announce(const FamilyNotice& notice) override;
  void hear_notices(NoticeListener listener) override;

  // The pool of connections to the database, which the firm's accounts
  // (firm_directory.h) share.
  pg::Connections& connections() const { return *connections_; }

 private:
  std::string address_;
  bool created_ = false;
  std::unique_ptr<pg::Connections> connections_;
  std::string origin_;  // this server's word on its notices
  std::mutex notices_mutex_;
  std::unique_ptr<pg::NoticeChannel> notices_;
};

}  // namespace zor::workspace
