#pragma once

// A real PostgreSQL server for the tests of the workspace's database store:
// made with initdb in a fresh folder under /tmp, listening only on a Unix
// socket in that folder (no TCP), run as an unprivileged user (nobody) when
// the tests run as root. One server per test program, started on first use
// and stopped at the program's end.

#include <string>
#include <vector>

namespace zortest {

class PostgresServer {
 public:
  // The program's server, or nullptr when it cannot start here (no
  // PostgreSQL binaries, initdb or the start failed); why_not() says why.
  static PostgresServer* shared();
  static const std::string& why_not();

  // A new, empty database of its own; returns its libpq connection string.
  std::string fresh_database();
  // The connection string of database `name`.
  std::string address(const std::string& name) const;
  // Runs one SQL statement (a constant of the test) through psql on the
  // database at `address`; returns what it prints (unaligned, tuples only).
  std::string sql(const std::string& address, const std::string& statement) const;
  // Stops the server (fast: the sessions are ended) and starts it again.
  void stop();
  void start();

  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

 private:
  PostgresServer() = default;
  bool run_tool(const std::string& tool, const std::vector<std::string>& args, std::string* output = nullptr) const;

  std::string bin_;     // the PostgreSQL programs' folder
  std::string folder_;  // the data folder, the socket and the log
  int user_ = -1, group_ = -1;
  bool running_ = false;
  int databases_ = 0;
};

}  // namespace zortest

// Skips the test, saying why, when no server can run here.
#define ZORTEST_NEED_POSTGRES()                                                            \
  do {                                                                                     \
    if (::zortest::PostgresServer::shared() == nullptr) {                                  \
      GTEST_SKIP() << "no PostgreSQL server here: " << ::zortest::PostgresServer::why_not(); \
    }                                                                                      \
  } while (false)
