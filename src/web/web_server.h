#pragma once

// zorweb's HTTP server: the JSON API over a workspace, behind the access
// policy, and the page's built-in files. Every answer carries a
// Content-Security-Policy, X-Content-Type-Options: nosniff and no CORS
// grant; bodies above kMaxBodyBytes are refused with 413; every error is
// answered as JSON with the field and the reason.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "web/planning_gate.h"
#include "web/request_reader.h"
#include "workspace/firm_directory.h"
#include "workspace/workspace.h"

namespace zor::web {

inline constexpr std::size_t kMaxBodyBytes = 1 << 20;
static_assert(RequestLimits{}.body_bytes == kMaxBodyBytes);

// A file of the page, built into the program: served at its path to GET.
struct BuiltInFile {
  std::string content_type;
  std::string bytes;
};
using BuiltInFiles = std::map<std::string, BuiltInFile>;

// The risk simulation's share of the server (risk_gate.h). A 0 takes the
// default from the number of cores: half of them in all, up to 4 a run.
struct RiskOptions {
  std::uint64_t max_paths = 100000;  // a request's paths at most
  int threads = 0;                   // of all risk runs together
  int threads_per_run = 0;           // of one run at most
  int waiting = 64;                  // requests waiting for their turn; beyond: 503
  std::chrono::milliseconds longest_wait{5000};  // waited longer: 503
};

struct ServerOptions {
  std::string host = "127.0.0.1";  // the address to listen on
  int port = 0;                    // 0: a free port
  std::string token;               // the API's token (never empty)
  BuiltInFiles files;              // the page's files, by path ("/", "/app.js")
  // "Today" for reports and plan checks; the local date when not set.
  std::function<CalendarDate()> today;
  RiskOptions risk;
  // The limits at the edge: request sizes and deadlines, connections.
  EdgeOptions edge;
  // The planning layer's work of one request (slots 0: one a core the
  // process may use).
  PlanningLimits planning{0};
  // A firm's accounts (web/firm_gate.h) in place of the token; none: the token.
  workspace::FirmDirectory* firm = nullptr;
};

class WebServer {
 public:
  WebServer(workspace::Store& workspace, ServerOptions options);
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
  // The risk options in effect (the defaults of this machine filled in).
  RiskOptions risk_options() const;
  // The address to open, with the token in the fragment (which the browser
  // keeps to itself: it is sent to no server and written to no log); with a
  // firm's accounts, the page's address alone (it asks to sign in).
  std::string url_to_open() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace zor::web
