#pragma once

// A zorweb server in the test's own process, for settings the program does
// not take from its command line (short deadlines, the page's files): on a
// workspace file of the test, a free loopback port, serving on a thread of
// its own until the end of the scope.

#include <functional>
#include <thread>

#include "support/process.h"
#include "web/web_server.h"
#include "workspace/workspace.h"

namespace zortest {

inline constexpr const char* kInProcessToken = "a-token-for-this-test-only";

class InProcessServer {
 public:
  // `adjust` changes the options (the token and the companion tools set).
  explicit InProcessServer(const std::function<void(zor::web::ServerOptions&)>& adjust = {})
      : workspace_(dir_.file("ws.sqlite")), server_(workspace_, options(adjust)) {
    port_ = server_.bind();
    serving_ = std::thread([this] { server_.run(); });
  }
  ~InProcessServer() {
    server_.stop();
    serving_.join();
  }
  InProcessServer(const InProcessServer&) = delete;
  InProcessServer& operator=(const InProcessServer&) = delete;

  int port() const { return port_; }
  zor::web::WebServer& server() { return server_; }

 private:
  static zor::web::ServerOptions options(const std::function<void(zor::web::ServerOptions&)>& adjust) {
    zor::web::ServerOptions options;
    options.token = kInProcessToken;
      if (adjust) adjust(options);
    return options;
  }

  TempDir dir_;
  zor::workspace::Workspace workspace_;
  zor::web::WebServer server_;
  int port_ = 0;
  std::thread serving_;
};

}  // namespace zortest
