#pragma once

// Runs of the built zorrep program for the hardening tests, with what the
// shared process helper does not arrange: a limit on the size of the files
// it writes (a printer that fails at byte k), an ordinary user instead of
// root (permissions that hold), and its standard error read through a pipe
// so that neither limit touches it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/plan.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace zortest {

struct ProgramOptions {
  std::string working_directory;
  std::string stdin_bytes;  // then the end of the input
  // The program's files may not grow beyond this many bytes; a write beyond
  // it fails (EFBIG) instead of ending the program.
  std::optional<long> file_size_limit;
  // Run as the user "nobody" (only when the tests run as root).
  bool as_nobody = false;
};

struct ProgramRun {
  int exit_status = -1;
  int signal = 0;
  std::string err;
};

inline constexpr uid_t kNobody = 65534;

inline ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
  int in_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(in_pipe[1]);
    ::close(err_pipe[0]);
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) ::_exit(126);
    if (options.as_nobody && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
    if (options.file_size_limit) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(err_pipe[1]);
  std::signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  while (written < options.stdin_bytes.size()) {
    const ssize_t w = ::write(in_pipe[1], options.stdin_bytes.data() + written, options.stdin_bytes.size() - written);
    if (w <= 0) break;
    written += static_cast<std::size_t>(w);
  }
  ::close(in_pipe[1]);
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

inline void write_plan_files(const TempDir& dir, const zor::Plan& plan) {
  const zor::PlanFiles files = zor::encode_plan(plan);
  put_file(dir.file("zor.mst"), files.master);
  put_file(dir.file("children.zor"), files.children);
  put_file(dir.file("funding.zor"), files.funding);
}

// A main program that leaves started.txt behind when it runs.
inline std::string marking_main_program(const TempDir& dir) {
  const std::string path = dir.file("main-program.sh");
  put_file(path, "#!/bin/sh\necho started > started.txt\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace zortest
