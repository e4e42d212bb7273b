/*
 * Starts one private PostgreSQL server for the test program and runs PostgreSQL's own command-line
 * programs against it. The first call of shared() finds the programs, makes the folder, runs
 * initdb and start(), and stores the server only once it runs; later calls return that same
 * outcome. Each program goes through run_tool(), which needs bin_, folder_ and the user's ids set
 * beforehand. Failures while starting leave their text in reason(), while sql() and
 * fresh_database() throw.
 */
#include "support/postgres_server.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "support/process.h"

namespace zortest {

namespace {

namespace fs = std::filesystem;

std::string& reason() {
  static std::string text;
  return text;
}

// The newest PostgreSQL's programs of the Debian layout.
std::string postgres_programs() {
  std::vector<fs::path> found;
  std::error_code error;
  // With the error code, a missing folder gives an empty loop instead of an exception, and
  // shared() then reports that there is no initdb.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  }
  if (found.empty()) return {};
  // The version is the name of the folder above bin, compared as a number: 9 sorts before 16,
  // while as text "16" would sort before "9".
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back().string();
}

std::unique_ptr<PostgresServer>& the_server() {
  static std::unique_ptr<PostgresServer> server;
  return server;
}

}  // namespace

bool PostgresServer::run_tool(const std::string& tool, const std::vector<std::string>& args,
                              std::string* output) const {
  std::vector<std::string> argv{bin_ + "/" + tool};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.working_directory = folder_;
  options.stdin_null = true;
  options.user = user_;
  options.group = group_;
  const ProcessResult result = run_process(argv, options);
  // Standard error follows the whole of standard output; the two are not interleaved.
  if (output) *output = result.out + result.err;
  return result.exit_status == 0;
}

PostgresServer* PostgresServer::shared() {
  static bool tried = false;
  if (tried) return the_server().get();
  // Set before the attempt, so that a failure is remembered too and later tests do not repeat it.
  tried = true;
  std::unique_ptr<PostgresServer> server(new PostgresServer());
  server->bin_ = postgres_programs();
  if (server->bin_.empty()) {
    reason() = "no initdb under /usr/lib/postgresql/*/bin (Debian's postgresql package)";
    return nullptr;
  }
  // A fresh folder under /tmp, which the server's user can enter even when
  // the tests run from a folder only their owner may.
  std::string folder = "/tmp/zortest-pg-XXXXXX";
  // mkdtemp fills in the X's in place and makes the folder with mode 0700, so under root nobody
  // could not enter it without the chown below.
  if (!::mkdtemp(folder.data())) {
    reason() = "cannot make a folder under /tmp";
    return nullptr;
  }
  server->folder_ = folder;
  if (::geteuid() == 0) {
    // The server refuses to run as root.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
      reason() = "the tests run as root and there is no user nobody to run the server";
      fs::remove_all(folder);
      return nullptr;
    }
    server->user_ = static_cast<int>(nobody->pw_uid);
    server->group_ = static_cast<int>(nobody->pw_gid);
    if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      reason() = "cannot give " + folder + " to nobody";
      fs::remove_all(folder);
      return nullptr;
    }
  }
  std::string output;
  // The role zortest created here is the one that address() and fresh_database() name.
  if (!server->run_tool("initdb", {"-D", folder + "/data", "-U", "zortest", "--auth=trust", "-E", "UTF8",
                                   "--locale=C", "-N"},
                        &output)) {
    reason() = "initdb failed: " + output;
    fs::remove_all(folder);
    return nullptr;
  }
  server->start();
  // start() has already put its reason in place.
  if (!server->running_) {
    fs::remove_all(folder);
    return nullptr;
  }
  the_server() = std::move(server);
  return the_server().get();
}

const std::string& PostgresServer::why_not() { return reason(); }

void PostgresServer::start() {
  std::string output;
  // Only the socket in the folder; fsync off, the tests' data is thrown away.
  running_ = run_tool("pg_ctl", {"-D", folder_ + "/data", "-l", folder_ + "/log", "-w", "-t", "60", "-o",
                                 "-k " + folder_ + " -c listen_addresses='' -F -c max_connections=200", "start"},
                      &output);
  if (!running_) reason() = "pg_ctl start failed: " + output;
}

void PostgresServer::stop() {
  if (!running_) return;
  run_tool("pg_ctl", {"-D", folder_ + "/data", "-w", "-m", "fast", "stop"});
  running_ = false;
}

PostgresServer::~PostgresServer() {
  // An immediate stop skips the orderly shutdown, as the data is deleted next.
  if (running_) run_tool("pg_ctl", {"-D", folder_ + "/data", "-w", "-m", "immediate", "stop"});
  std::error_code error;
  fs::remove_all(folder_, error);
}

std::string PostgresServer::address(const std::string& name) const {
  // libpq takes a host that begins with a slash as the folder of the Unix socket.
  return "host=" + folder_ + " user=zortest dbname=" + name;
}

std::string PostgresServer::sql(const std::string& address, const std::string& statement) const {
  std::string output;
  // Each row ends with a line feed, so "select 1" returns "1\n".
  if (!run_tool("psql", {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", address, "-c", statement}, &output)) {
    throw std::runtime_error("psql failed: " + output);
  }
  return output;
}

std::string PostgresServer::fresh_database() {
  // Process 4711 gets workspace_4711_1, then workspace_4711_2.
  const std::string name = "workspace_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
  std::string output;
  if (!run_tool("createdb", {"-h", folder_, "-U", "zortest", name}, &output)) {
    throw std::runtime_error("createdb failed: " + output);
  }
  return address(name);
}

}  // namespace zortest
