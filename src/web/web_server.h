#pragma once

// zorweb's HTTP server: the JSON API over a workspace, behind the access
// policy, and the page's built-in files. Every answer carries a
// Content-Security-Policy, X-Content-Type-Options: nosniff and no CORS
// grant; bodies above kMaxBodyBytes are refused with 413; every error is
// answered as JSON with the field and the reason.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/calendar_date.h"
#include "workspace/workspace.h"

namespace zor::web {

inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

// A file of the page, built into the program: served at its path to GET.
struct BuiltInFile {
  std::string content_type;
  std::string bytes;
};
using BuiltInFiles = std::map<std::string, BuiltInFile>;

struct ServerOptions {
  std::string host = "127.0.0.1";  // the address to listen on
  int port = 0;                    // 0: a free port
  std::string token;               // the API's token (never empty)
  BuiltInFiles files;              // the page's files, by path ("/", "/app.js")
  // "Today" for reports and plan checks; the local date when not set.
  std::function<CalendarDate()> today;
};

class WebServer {
 public:
  WebServer(workspace::Workspace& workspace, ServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the address; returns the port. Throws std::runtime_error when the
  // address cannot be bound.
  int bind();
  // Serves until stop(); the requests in flight are answered before it
  // returns.
  void run();
  // May be called from any thread (a signal's thread among them).
  void stop();

  int port() const { return port_; }
  // The address to open, with the token in the fragment (which the browser
  // keeps to itself: it is sent to no server and written to no log).
  std::string url_to_open() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace zor::web
