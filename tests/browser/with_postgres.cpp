// Runs a browser test against a PostgreSQL server of its own: starts one
// (tests/support/postgres_server.h), makes a fresh database, runs the
// command with its connection string in ZORTEST_DATABASE, and stops the
// server at the end. Where no server can start, says why and exits 77,
// which CTest counts as skipped.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "support/postgres_server.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zortest_with_postgres COMMAND [ARGUMENT...]\n";
    return 2;
  }
  zortest::PostgresServer* server = zortest::PostgresServer::shared();
  if (!server) {
    std::cout << "skipped: no PostgreSQL server here: " << zortest::PostgresServer::why_not() << "\n";
    return 77;
  }
  ::setenv("ZORTEST_DATABASE", server->fresh_database().c_str(), 1);
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
