/*
 * Runs a program with fork and execv, using files in a temporary directory for its input and
 * captured output. Since these are files and not pipes, the parent can simply wait: neither side
 * can block on a full pipe. The files are read after the child has ended and before the directory
 * is removed on return.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zortest {

std::string file_bytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string; no error is raised.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and the string then holds
  // the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zortest-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code is used because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const TempDir capture;
  const std::string out_path = capture.file("out"), err_path = capture.file("err"), in_path = capture.file("in");
  put_file(in_path, options.stdin_bytes);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open(options.stdin_null ? "/dev/null" : in_path.c_str(), O_RDONLY);
    const int out = options.stdout_fd >= 0 ? options.stdout_fd : ::open(out_path.c_str(), O_WRONLY | O_CREAT, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT, 0600);
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test process.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // This comes before execv, so a relative program path is resolved against the new directory.
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) ::_exit(126);
    // The groups must change before the user, because after setuid the process no longer has the
    // right to change them. The redirections are already open, so the new user needs no access to
    // the capture files.
    if (options.user >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.group)) != 0 ||
                              ::setuid(static_cast<uid_t>(options.user)) != 0)) {
      ::_exit(125);
    }
    std::vector<char*> args;
    // The pointers refer to the strings of argv, which outlive the call. argv[0] must be a path,
    // as execv does not search PATH.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // waitpid returns -1 when a signal interrupts it, so it is called again.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProcessResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = file_bytes(out_path);
  result.err = file_bytes(err_path);
  return result;
}

}  // namespace zortest
