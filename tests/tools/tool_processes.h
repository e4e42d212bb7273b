#pragma once

// Running the built tools in the ways the file tests need beyond
// run_process: with standard descriptors closed or redirected by a shell, as
// an unprivileged user when the tests run as root, in the background to be
// killed, and next to a FIFO's reader or writer.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tool_runs.h"

namespace zortest {

// The program run through /bin/sh with `redirections` applied to it (for
// example "<&- >&-" or "< folder" or ">/dev/full"); `prefix` runs first in
// the same shell (for example "umask 027;").
inline ProcessResult run_redirected(const std::vector<std::string>& argv, const std::string& redirections,
                                    const ProcessOptions& options = {}, const std::string& prefix = "") {
  std::vector<std::string> shell = {"/bin/sh", "-c", prefix + " exec \"$@\" " + redirections, "sh"};
  shell.insert(shell.end(), argv.begin(), argv.end());
  return run_process(shell, options);
}

inline bool running_as_root() { return ::geteuid() == 0; }

// The user and group the tests drop to when they run as root, so that
// permission checks hold.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

// Why kUnprivilegedUser cannot reach `path` (a folder on the way that it
// may not enter), or "" when it can.
inline std::string closed_to_unprivileged(const std::filesystem::path& path) {
  for (std::filesystem::path p = std::filesystem::absolute(path);; p = p.parent_path()) {
    struct stat info {};
    if (::stat(p.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return p.string() + " is closed to other users, so a run as another user cannot reach " + path.string();
    }
    if (p == p.parent_path()) return "";
  }
}

// Runs argv as kUnprivilegedUser (the caller makes the folders it needs
// open to that user); the result as run_process gives it. The program runs
// from a copy in a fresh temporary folder open to that user: the build tree
// may lie in a folder that only its owner may enter (a clone in root's home).
inline ProcessResult run_unprivileged(const std::vector<std::string>& argv) {
  const TempDir reachable;
  const std::filesystem::path program = std::filesystem::path(reachable.path()) / "bin" /
                                        std::filesystem::path(argv.at(0)).filename();
  std::filesystem::create_directory(program.parent_path());
  std::filesystem::copy_file(argv.at(0), program);
  ::chmod(reachable.path().c_str(), 0755);
  ::chmod(program.parent_path().c_str(), 0755);
  ::chmod(program.c_str(), 0755);
  std::vector<std::string> copied = argv;
  copied.at(0) = program.string();
  ProcessOptions options;
  options.stdin_null = true;
  options.user = static_cast<int>(kUnprivilegedUser);
  options.group = static_cast<int>(kUnprivilegedGroup);
  return run_process(copied, options);
}

// Starts argv in the background with standard input /dev/null and its
// output discarded, `environment` added to the tests' own (NAME=VALUE).
inline pid_t start_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (const auto& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The wait status of a started process.
inline int wait_process(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

// A FIFO's other end, served while a program runs: what a reader got, or a
// writer that writes `bytes` and closes.
inline std::future<std::string> read_fifo_in_background(const std::string& fifo) {
  return std::async(std::launch::async, [fifo] { return file_bytes(fifo); });
}
inline std::future<void> write_fifo_in_background(const std::string& fifo, std::string bytes) {
  return std::async(std::launch::async, [fifo, bytes] {
    std::ofstream out(fifo, std::ios::binary);
    out << bytes;
  });
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zortest
