#pragma once

// The workspace's two stores for tests that run each case against each: the
// SQLite file and a database on the program's PostgreSQL server
// (postgres_server.h). A case of the PostgreSQL store is skipped, saying
// why, where no server can start.

#include <gtest/gtest.h>

#include <string>

#include "support/postgres_server.h"
#include "support/process.h"

namespace zortest {

enum class Kept { sqlite_file, postgres };

// The test name's suffix of a store.
inline std::string kept_name(const ::testing::TestParamInfo<Kept>& info) {
  return info.param == Kept::postgres ? "PostgreSQL" : "SQLite";
}

// Where a new, empty workspace of the store is: a file in `dir`, or a fresh
// database's connection string. Empty when no PostgreSQL server can run
// here (the caller skips with why_not()).
inline std::string fresh_workspace(Kept kept, const TempDir& dir) {
  if (kept == Kept::sqlite_file) return dir.file("ws.sqlite");
  PostgresServer* server = PostgresServer::shared();
  return server == nullptr ? std::string() : server->fresh_database();
}

}  // namespace zortest

// In a SetUp: `address` becomes a fresh workspace of the test's store, or
// the test is skipped saying why there is no PostgreSQL server.
#define ZORTEST_FRESH_WORKSPACE(address, kept, dir)                                           \
  do {                                                                                        \
    (address) = ::zortest::fresh_workspace((kept), (dir));                                    \
    if ((address).empty()) {                                                                  \
      GTEST_SKIP() << "no PostgreSQL server here: " << ::zortest::PostgresServer::why_not(); \
    }                                                                                         \
  } while (false)
