#pragma once

// A zorweb server in its own process, for the tests: started on a loopback
// port with a workspace file of the test, its address and token read from
// what it prints, and a client that sends what the workbench page sends
// (the token, the page's Origin). Ended with SIGTERM (or SIGKILL) and waited
// for; every wait is bounded.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/tool_runs.h"

namespace zortest {

class WebServerProcess {
 public:
  // Starts `zorweb` with the arguments (a --workspace among them) and waits
  // up to 10 s for the address it prints. On failure, exit_status() and
  // error_output() tell why. `environment`: variables set (or, with an
  // empty value, unset) for the server.
  explicit WebServerProcess(std::vector<std::string> arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    err_path_ = err_dir_.file("stderr");
    const std::string binary = tool_binary("zorweb");
    arguments.insert(arguments.begin(), binary);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = ::open("/dev/null", O_RDONLY);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::dup2(in, STDIN_FILENO);
      for (const auto& [name, value] : environment) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      std::vector<char*> argv;
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_fd_ = out[0];
    read_until_address();
  }

  ~WebServerProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(10));
    }
    if (out_fd_ >= 0) ::close(out_fd_);
  }

  WebServerProcess(const WebServerProcess&) = delete;
  WebServerProcess& operator=(const WebServerProcess&) = delete;

  bool started() const { return port_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& output() const { return output_; }
  std::string error_output() const { return file_bytes(err_path_); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://" + host(); }

  // A client as the page is one: the token and the page's own Origin.
  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_connection_timeout(5);
    c->set_read_timeout(20);
    c->set_write_timeout(20);
    c->set_default_headers({{"X-Zorweb-Token", token_}, {"Origin", origin()}});
    return c;
  }

  // Sends the signal and waits (bounded) for the end: the exit status, or
  // -1 when it ended by a signal, or -2 when it did not end in time.
  int stop(int signal = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (waited_) return status_;
    ::kill(pid_, signal);
    return wait(limit);
  }

  int exit_status() {
    if (!waited_) wait(std::chrono::seconds(10));
    return status_;
  }

 private:
  void read_until_address() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // the server ended before printing its address
        output_.append(buffer, static_cast<std::size_t>(n));
        const auto open = output_.find("Open http://");
        if (open != std::string::npos && output_.find('\n', open) != std::string::npos) {
          const auto colon = output_.find(':', open + 12);
          port_ = std::stoi(output_.substr(colon + 1));
          const auto token = output_.find("#token=", open);
          token_ = output_.substr(token + 7, output_.find('\n', token) - token - 7);
          return;
        }
      }
    }
    // Not started: collect how it ended.
    wait(std::chrono::seconds(5));
  }

  int wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        waited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // What it printed after its address (e.g. "stopped").
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_fd_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  TempDir err_dir_;
  std::string err_path_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool waited_ = false;
  int status_ = -2;
  int port_ = 0;
  std::string token_;
  std::string output_;
};

// A test with a zorweb of its own on a fresh workspace file in its own
// folder, on a fixed date (`kDate` of the test's class, 2026-03-05 unless
// it says otherwise); start() again with more arguments restarts it.
template <const char* kDate>
class ServerOnDate : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(const std::vector<std::string>& more) {
    std::vector<std::string> arguments{"--workspace", dir.file("ws.sqlite"), "--date", kDate};
    arguments.insert(arguments.end(), more.begin(), more.end());
    server = std::make_unique<WebServerProcess>(arguments);
    ASSERT_TRUE(server->started()) << server->error_output();
    client = server->client();
  }

  TempDir dir;
  std::unique_ptr<WebServerProcess> server;
  std::unique_ptr<httplib::Client> client;
};

inline constexpr char kServerDate[] = "2026-03-05";
inline constexpr char kServerToday[] = "2027-01-04";

}  // namespace zortest
