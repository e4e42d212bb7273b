#pragma once

// Running a built program in a child process, for the tests of the whole
// program: its exit status, standard output and standard error.

#include <functional>
#include <string>
#include <vector>

namespace zortest {

struct ProcessResult {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;        // the ending signal, else 0
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string working_directory;  // empty: the test's own
  // Written to the program's standard input, which is then closed; with
  // stdin_null the program gets /dev/null instead.
  std::string stdin_bytes;
  bool stdin_null = false;
  // When set: standard output goes to this file descriptor instead of being
  // collected.
  int stdout_fd = -1;
  // Run as this user and group (only root can), so that permission checks
  // hold when the tests run as root; -1 keeps the tests' own.
  int user = -1;
  int group = -1;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string file_bytes(const std::string& path);
void put_file(const std::string& path, const std::string& bytes);

}  // namespace zortest
