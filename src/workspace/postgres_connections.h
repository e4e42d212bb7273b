#pragma once

// The connections of a PostgreSQL workspace, shared by its stores (the
// families, the firm's accounts): statements with bound values, a pool of
// open connections, one transaction on a leased connection, and the kind
// of a failed statement as a WorkspaceError.

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "workspace/postgres_store.h"
#include "workspace/workspace.h"

namespace zor::workspace::pg {

// A statement's value: text, bytes (sent as binary), or NULL.
struct Value {
  std::optional<std::string> text;
  bool binary = false;
};
inline Value text(std::string s) { return Value{std::move(s), false}; }
inline Value number(std::int64_t n) { return Value{std::to_string(n), false}; }
inline Value bytes(const std::string& b) { return Value{b, true}; }
inline Value null_unless(const std::optional<std::string>& s) { return Value{s, false}; }

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

inline std::string cell(const Result& r, int row, int column) {
  return std::string(PQgetvalue(r.get(), row, column), static_cast<std::size_t>(PQgetlength(r.get(), row, column)));
}
inline std::int64_t cell_number(const Result& r, int row, int column) { return std::stoll(cell(r, row, column)); }

// The kind of a failed statement, from its SQLSTATE: a connection that is
// gone, a lock waited on too long or a transaction the database broke off
// are worth a retry (busy); a full disk is told apart.
[[noreturn]] inline void throw_database_error(PGconn* conn, const PGresult* result, const std::string& where) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string code = state ? state : "";
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  const std::string prefix = where + ": ";
  if (PQstatus(conn) == CONNECTION_BAD || code.starts_with("08") || code.starts_with("57P")) {
    throw WorkspaceError(WorkspaceError::Kind::busy, prefix + "the database cannot be reached (" + message + "); try again");
  }
  if (code == "40001" || code == "40P01" || code == "55P03" || code == "57014") {
    throw WorkspaceError(WorkspaceError::Kind::busy, prefix + "the workspace is busy with another server's change; try again");
  }
  if (code == "53100") throw WorkspaceError(WorkspaceError::Kind::disk_full, prefix + "the disk is full; nothing was saved");
  throw WorkspaceError(WorkspaceError::Kind::storage, prefix + message);
}

// The open connections to the database: a request takes one for the time of
// its work and gives it back. A connection found broken (the database was
// restarted, the network cut) is dropped with every idle one, which are then
// likely broken too, and the next request connects anew.
class Connections {
 public:
  Connections(std::string address, std::string where) : address_(std::move(address)), where_(std::move(where)) {}
  ~Connections() {
    for (PGconn* conn : idle_) PQfinish(conn);
  }

  class Lease {
   public:
    Lease(Connections& pool, PGconn* conn) : pool_(pool), conn_(conn) {}
    ~Lease() { pool_.give_back(conn_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Runs one statement with its values bound; a failure throws.
    Result run(const char* sql, const std::vector<Value>& values = {}, bool binary_result = false) {
      std::vector<const char*> texts;
      std::vector<int> lengths, formats;
      for (const Value& v : values) {
        // A text value goes as a C string: a NUL in it would cut it short
        // unseen, and the database's text cannot hold one anyway.
        if (v.text && !v.binary && v.text->find('\0') != std::string::npos) {
          throw WorkspaceError(WorkspaceError::Kind::storage, pool_.where_ + ": a text holds a NUL character, which the database "
                                                             "cannot keep; nothing was written");
        }
        texts.push_back(v.text ? v.text->data() : nullptr);
        lengths.push_back(v.text ? static_cast<int>(v.text->size()) : 0);
        formats.push_back(v.binary ? 1 : 0);
      }
      Result result(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, texts.data(), lengths.data(),
                                 formats.data(), binary_result ? 1 : 0));
      const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw_database_error(conn_, result.get(), pool_.where_);
      }
      return result;
    }
    // Constant statements without values (the schema's steps), several at once.
    void run_script(const char* sql) {
      Result result(PQexec(conn_, sql));
      if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw_database_error(conn_, result.get(), pool_.where_);
      }
    }

   private:
    Connections& pool_;
    PGconn* conn_;
  };

  const std::string& where() const { return where_; }

  Lease take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        PGconn* conn = idle_.back();
        idle_.pop_back();
        return Lease(*this, conn);
      }
    }
    return Lease(*this, open());
  }

  PGconn* open() const {
    PGconn* conn = PQconnectdb(address_.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
      std::string message = conn ? PQerrorMessage(conn) : "out of memory";
      PQfinish(conn);
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      throw WorkspaceError(WorkspaceError::Kind::busy, where_ + ": the database cannot be reached (" + message + "); try again");
    }
    PQsetClientEncoding(conn, "UTF8");
    Result set(PQexecParams(conn, "SELECT set_config('lock_timeout', $1, false)", 1, nullptr,
                            std::vector<const char*>{kLockTimeout.c_str()}.data(), nullptr, nullptr, 0));
    if (!set || PQresultStatus(set.get()) != PGRES_TUPLES_OK) {
      const Result failed = std::move(set);
      try {
        throw_database_error(conn, failed.get(), where_);
      } catch (...) {
        PQfinish(conn);
        throw;
      }
    }
    return conn;
  }

 private:
  void give_back(PGconn* conn) {
    if (PQstatus(conn) != CONNECTION_OK) {
      PQfinish(conn);
      std::lock_guard lock(mutex_);
      for (PGconn* idle : idle_) PQfinish(idle);
      idle_.clear();
      return;
    }
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
      // A transaction left open (its rollback failed): not reused.
      PQfinish(conn);
      return;
    }
    std::lock_guard lock(mutex_);
    if (idle_.size() < 16) {
      idle_.push_back(conn);
    } else {
      PQfinish(conn);
    }
  }

  const std::string kLockTimeout = std::to_string(PostgresStore::kLockTimeoutMs) + "ms";
  std::string address_;
  std::string where_;
  std::mutex mutex_;
  std::vector<PGconn*> idle_;
};

// One transaction on a leased connection, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connections::Lease& db, const char* begin = "BEGIN") : db_(db) {
    db_.run(begin);
  }
  ~Transaction() {
    if (!done_) {
      try {
        db_.run("ROLLBACK");
      } catch (const WorkspaceError&) {
        // The connection is then dropped when given back.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    db_.run("COMMIT");
    done_ = true;
  }

 private:
  Connections::Lease& db_;
  bool done_ = false;
};

}  // namespace zor::workspace::pg
