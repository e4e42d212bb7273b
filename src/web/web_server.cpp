#include "web/web_server.h"

#include <httplib.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/export_case.h"
#include "app/family_texts.h"
#include "app/plan_defaults.h"
#include "app/report_case.h"
#include "app/settings.h"
#include "base/run_error.h"
#include "base/terminal_text.h"
#include "clientreport/client_report.h"
#include "input/input_files.h"
#include "planfile/plan_document.h"
#include "planfile/plan_limits.h"
#include "planning/summary_forms.h"
#include "platform/posix_platform.h"
#include "recordfiles/plan_files.h"
#include "textcodes/entered_text.h"
#include "web/access_policy.h"
#include "web/api_error.h"
#include "web/aid_answers.h"
#include "web/api_mix.h"
#include "web/api_plan.h"
#include "web/connection_front.h"
#include "web/family_events.h"
#include "web/family_overview.h"
#include "web/firm_gate.h"
#include "web/handouts_zip.h"
#include "web/planning_answers.h"
#include "web/planning_gate.h"
#include "web/risk_gate.h"

namespace zor::web {

namespace {

using workspace::Family;
using workspace::Revision;
using Workspace = workspace::Store;
using workspace::WorkspaceError;
using Json = nlohmann::ordered_json;

// Answered before a token or a sign-in: whether this server signs planners in.
constexpr const char* kAccessPath = "/api/access";

// The page is the server's own: its scripts, styles and requests come from
// here and nowhere else, and no other site may frame it.
const httplib::Headers& security_headers() {
  // Built once, on the first call, and handed to the library as default headers, so handlers need
  // not add them. With no-store a browser keeps no copy of a family's plan in its cache.
  static const httplib::Headers headers = {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
       "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

// Text that cannot be shown as it is (a stored row written before its
// check, the bytes a parser quotes) is shown with U+FFFD: an answer never
// fails for the text it carries.
void answer_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// A 503 comes from a busy workspace or a full risk gate, both of which pass with time, so the
// client is told to try again after a second. Other statuses get no such header, since repeating
// the same request would not help.
void answer_error(httplib::Response& res, const ApiError& error) {
  answer_json(res, error.status(), error.answer());
  if (error.status() == 503) res.set_header("Retry-After", "1");
}

ApiError api_error_of(const WorkspaceError& e) {
  switch (e.kind()) {
    case WorkspaceError::Kind::not_found: return ApiError(404, "", e.what());
    case WorkspaceError::Kind::conflict:
      return ApiError(409, "base_revision", e.what(), Json{{"current_revision", e.current_revision()}});
    case WorkspaceError::Kind::busy: return ApiError(503, "", e.what());
    case WorkspaceError::Kind::disk_full: return ApiError(507, "", e.what());
    case WorkspaceError::Kind::read_only: return ApiError(507, "", e.what());
    default: return ApiError(500, "", e.what());
  }
}

// ---------------------------------------------------------------------------
// Reading a request into a validated value.

std::optional<std::string> header(const httplib::Request& req, const char* name) {
  // Keeps an absent header apart from one sent empty, which get_header_value() alone would give as
  // the same empty string.
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// The route's pattern lets only digits through, but the number can still be 0 or too large for 64
// bits, where stoll throws. Both end in the same 404 as an unknown path: no family or revision can
// have such a number.
std::int64_t path_number(const httplib::Request& req, std::size_t index) {
  try {
    const std::int64_t n = std::stoll(req.matches[index].str());
    if (n >= 1) return n;
  } catch (const std::exception&) {
  }
  throw ApiError(404, "", "there is no such family or revision");
}

// The body's text as it may be read: UTF-8, a byte order mark in front
// passed over. What it holds is read under the plan texts' limits.
std::string_view readable_body(std::string_view text) {
  text = without_byte_order_mark(text);
  if (!is_utf8(text)) throw ApiError(400, "", "the body is not UTF-8 text");
  return text;
}

// A JSON body holding fields and perhaps a plan (one level down, at
// "plan"): readable, JSON within the limits, every key once in its object.
PlanJson body_object(const httplib::Request& req) {
  PlanJson body = request_json(readable_body(req.body), 1);
  if (!body.is_object()) throw ApiError(400, "", "the body is a JSON object");
  return body;
}

// A plan text in the body, TOML or JSON (the plan document's reader tells
// them apart and holds them to the plan texts' limits).
std::string_view plan_body(const httplib::Request& req) { return readable_body(req.body); }

// A misspelt field would otherwise be ignored and the client would believe it was stored. The
// first unknown key is named as the error's field.
void refuse_unknown_fields(const PlanJson& body, std::initializer_list<std::string_view> known) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) throw ApiError(400, it.key(), "unknown field");
  }
}

// A family's name or notes, read as every front end reads them; `field`
// is where the body holds it.
template <class Read>
std::string read_family_text(const PlanJson& value, const std::string& field, Read&& read) {
  if (!value.is_string()) throw ApiError(400, field, "expected a string");
  try {
    return read(value.get<std::string>());
  } catch (const app::SettingError& e) {
    throw ApiError(400, field, e.reason());
  }
}
std::string read_name(const PlanJson& value, const std::string& field) {
  return read_family_text(value, field, app::family_name_setting);
}
std::string read_notes(const PlanJson& value, const std::string& field) {
  return read_family_text(value, field, app::family_notes_setting);
}

std::int64_t read_revision(const PlanJson& body, const std::string& field) {
  const auto it = body.find(field);
  if (it == body.end()) throw ApiError(400, field, "missing: the revision the change is based on");
  // The type is tested before get(), which would turn 2.5 into 2 without complaint. A number
  // written as 3.0 is a float to the JSON library and is refused as well.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 1) {
    throw ApiError(400, field, "expected a revision number (a whole number from 1)");
  }
  return it->get<std::int64_t>();
}

// The plan starts as an empty object, not as null, so a family created without one still has a
// document that can be checked and stored.
struct NewFamily {
  std::string name;
  std::string notes;
  PlanJson plan = PlanJson::object();
  std::vector<planning::PlanCheck> checks;  // its warnings
};

// A field left out of the request stays empty here and means "leave as it is", which differs from
// a field given as an empty string.
struct FamilyChange {
  std::optional<std::string> name;
  std::optional<std::string> notes;
};

// The revision the client last saw travels with the plan, so that the workspace can tell a save
// based on an older one.
struct PlanSave {
  std::int64_t base_revision = 0;
  PlanJson plan;
};

// ---------------------------------------------------------------------------


Json family_json(const Family& f) {
  return Json{{"id", f.id},           {"name", f.name},     {"notes", f.notes}, {"created_at", f.created_at},
              {"updated_at", f.updated_at}, {"revision", f.revision}};
}

Json revision_json(const Revision& r) { return Json{{"number", r.number}, {"saved_at", r.saved_at}, {"note", r.note}}; }

// A stored plan as JSON. A row that cannot be read (damaged on the disk)
// is that request's 500 alone, and said in the log.
Json stored_plan(std::int64_t family_id, const Revision& r) {
  try {
    return Json::parse(r.document);
  } catch (const nlohmann::json::exception&) {
    const std::string what =
        "revision " + std::to_string(r.number) + " of family " + std::to_string(family_id) + " is damaged in the workspace";
    std::cerr << "zorweb: " << what << "\n";
    throw ApiError(500, "", what + ": its plan cannot be read");
  }
}

Json plan_answer(std::int64_t family_id, const Revision& r) {
  return Json{{"family_id", family_id},
              {"revision", r.number},
              {"saved_at", r.saved_at},
              {"note", r.note},
              {"plan", stored_plan(family_id, r)}};
}

struct ImportedFamily {
  std::string name;
  std::string notes;
  PlanJson plan;
  std::optional<workspace::RecordFiles> record_files;
  std::vector<planning::PlanCheck> checks;  // its warnings
  bool same_plan_asked = false;  // imported even when a family has the same plan
};

// An answer with the plan's warnings ("warnings": [...]).
Json with_warnings(Json answer, const std::vector<planning::PlanCheck>& checks) {
  // checks_json gives errors and warnings together. Only the warnings are taken, since this goes
  // with plans that have passed their check.
  answer["warnings"] = checks_json(checks)["warnings"];
  return answer;
}

// The parameters of the request's URL alone. (The library also reads a
// body sent as a form into the request's parameters: a plan text sent with
// curl's default content type would be taken for parameters.)
QueryParameters query_of(const httplib::Request& req) {
  QueryParameters parameters;
  const auto mark = req.target.find('?');
  if (mark != std::string::npos) httplib::detail::parse_query_text(req.target.substr(mark + 1), parameters);
  return parameters;
}

// `date`, read as every front end reads the setting.
CalendarDate date_setting(const std::string& text) {
  try {
    return app::date_setting(text);
  } catch (const app::SettingError& e) {
    throw ApiError(400, e.setting(), "expected " + e.reason());
  }
}

std::optional<CalendarDate> date_of(const QueryParameters& parameters) {
  const auto it = parameters.find("date");
  if (it == parameters.end()) return std::nullopt;
  return date_setting(it->second);
}

std::optional<CalendarDate> date_param(const httplib::Request& req) {
  if (!req.has_param("date")) return std::nullopt;
  return date_setting(req.get_param_value("date"));
}

// Both texts are taken by value and lowered in place, byte by byte. The lambda takes unsigned char
// because tolower is undefined for negative values, which a plain char above 127 may have.
bool same_name(std::string a, std::string b) {
  std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return a == b;
}

// A refusal of the plan on a date: the answer says which date.
ApiError with_date(const ApiError& e, CalendarDate date) {
  Json extra = e.extra();
  extra["date"] = iso_date_text(date);
  return ApiError(e.status(), e.field(), e.reason(), extra);
}

// The risk options with the defaults of this machine filled in.
RiskGateLimits risk_gate_limits_of(const RiskOptions& options) {
  // hardware_concurrency() may return 0 when the count is not known; the limits then come out as
  // one thread. On 16 cores they are 8 threads together and 4 a run.
  RiskGateLimits limits = risk_gate_limits_for(std::thread::hardware_concurrency());
  if (options.threads > 0) {
    limits.threads = options.threads;
    // Lowers the default for one run along with the total: with --threads-like settings of 2 on 16
    // cores, a run gets 2 and not 4. A value given for one run replaces this below, and the gate's
    // constructor cuts it to the total if it is larger.
    limits.threads_per_run = std::min(limits.threads_per_run, options.threads);
  }
  if (options.threads_per_run > 0) limits.threads_per_run = options.threads_per_run;
  limits.waiting = options.waiting;
  limits.longest_wait = options.longest_wait;
  return limits;
}

// A limit of 0 paths would leave no run possible, so it is raised to 1.
RiskBounds risk_bounds_of(const RiskOptions& options) {
  RiskBounds bounds;
  bounds.max_paths = std::max<std::uint64_t>(1, options.max_paths);
  return bounds;
}

// The cores this process may run on (as taskset or a container's CPU set
// leaves it), else the machine's.
int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// The planning limits with the default of this machine filled in: as many
// plans worked out at once as there are cores the server may use, at least
// two. More would only share the same cores, each request's work taking
// longer and the answers coming in no better order.
PlanningLimits planning_limits_of(PlanningLimits limits) {
  if (limits.slots <= 0) limits.slots = std::max(2, usable_cores());
  return limits;
}

// For answers that the planning layer has already written as JSON text: they go out as they are,
// without being parsed and written again.
void answer_planning_json(httplib::Response& res, const std::string& json) {
  res.status = 200;
  res.set_content(json, "application/json");
}

// The library's server with the front in place of its own accept loop: the
// library parses each request the front has read (its head bounded, its
// body whole and decoded), routes it and writes the answer.
class Listener : public httplib::Server {
 public:
  // The library listens with a backlog of 5 (a constant of its build): a
  // burst of new connections beyond that waits for the client's SYN to be
  // sent again, a second later. The socket it bound listens again with a
  // backlog that takes a busy page's connections at once.
  void widen_backlog() {
    const auto socket = svr_sock_.load();
    if (socket != INVALID_SOCKET) ::listen(socket, SOMAXCONN);
  }
  int listening_socket() const { return static_cast<int>(svr_sock_.load()); }
  void close_listening() {
    const auto socket = svr_sock_.exchange(INVALID_SOCKET);
    if (socket != INVALID_SOCKET) ::close(socket);
  }
  // One request of the front: whether its connection stays open.
  bool answer(httplib::Stream& stream, bool last) {
    bool closed = false;
    return process_request(stream, last, closed, nullptr) && !closed;
  }
};

const char* status_text(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// A refusal of the front as the API answers errors, and the connection
// closed after it.
std::string refusal_answer(int status, const std::string& reason) {
  const std::string body = ApiError(status, "", reason).answer().dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + status_text(status) + "\r\n";
  for (const auto& [name, value] : security_headers()) text += name + ": " + value + "\r\n";
  if (status == 503) text += "Retry-After: 1\r\n";
  text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n";
  return text + body;
}

}  // namespace

class WebServer::Impl {
 public:
  Impl(Workspace& workspace, ServerOptions options)
      : workspace_(workspace),
        options_(std::move(options)),
        policy_(options_.host, 0, options_.token),
        risk_bounds_(risk_bounds_of(options_.risk)),
        risk_gate_(risk_gate_limits_of(options_.risk)),
        planning_(planning_limits_of(options_.planning)) {
    if (options_.firm) firm_ = std::make_unique<FirmGate>(*options_.firm);
    server_.set_payload_max_length(kMaxBodyBytes);
    // What the answers' Keep-Alive header says: the front's idle time.
    server_.set_keep_alive_timeout(
        std::max<time_t>(1, static_cast<time_t>(std::chrono::ceil<std::chrono::seconds>(options_.edge.idle).count())));
    // Answers go out at once, not after the peer's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(options_.edge.requests_per_connection);
    server_.set_default_headers(security_headers());
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      try {
        policy_.check(req.method, header(req, "Host"), header(req, "Origin"), header(req, kTokenHeader),
                      !firm_ && req.path != kAccessPath &&
                          (req.path.starts_with("/api/") || !options_.files.count(req.path)));
        if (firm_ && req.path.starts_with("/api/")) firm_->check(req);
        // The path and the query's parameters, as decoded, are text.
        if (!is_utf8(req.path)) throw ApiError(400, "", "the path is not UTF-8 text");
        for (const auto& [name, value] : req.params) {
          if (!is_utf8(name) || !is_utf8(value)) throw ApiError(400, name, "the parameter is not UTF-8 text");
        }
      } catch (const ApiError& e) {
        answer_error(res, e);
        return httplib::Server::HandlerResponse::Handled;
      } catch (const WorkspaceError& e) {
        answer_error(res, api_error_of(e));
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      std::string reason = "the request cannot be answered";
      if (res.status == 404) reason = "there is no such path";
      if (res.status == 405) reason = "the path does not take this method";
      if (res.status == 413) reason = "the request body is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
      if (res.status == 414) reason = "the request's path is too long";
      answer_json(res, res.status, ApiError(res.status, "", reason).answer());
      return httplib::Server::HandlerResponse::Handled;
    }));
    server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
      std::string what = "unknown";
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      std::cerr << "zorweb: " << terminal_text(req.method + " " + req.path + ": " + what) << "\n";
      answer_json(res, 500, ApiError(500, "", "the server failed on this request: " + what).answer());
    });
    routes();
  }

  ~Impl() { workspace_.hear_notices({}); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  int bind() {
    const int port = options_.port == 0 ? server_.bind_to_any_port(options_.host)
                                        : (server_.bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port < 0) throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    server_.widen_backlog();
    policy_ = AccessPolicy(options_.host, port, options_.token);
    front_ = std::make_unique<ConnectionFront>(
        server_.listening_socket(), options_.edge,
        [this](httplib::Stream& stream, bool last) { return server_.answer(stream, last); }, refusal_answer);
    if (stop_asked_.load()) front_->stop();
    // The other servers' changes, to this server's open pages.
    workspace_.hear_notices([this](const workspace::FamilyNotice& notice) { send_family_event(*front_, notice); });
    return port;
  }

  void run() {
    // Past the stop's bound, what still waits for a plan's work is answered.
    if (front_) front_->run([this] { planning_.close(); });
    workspace_.hear_notices({});
    server_.close_listening();
  }
  void stop() {
    stop_asked_.store(true);
    if (front_) front_->stop();
  }
  const ServerOptions& options() const { return options_; }
  RiskOptions risk_options() const {
    RiskOptions risk = options_.risk;
    risk.max_paths = risk_bounds_.max_paths;
    risk.threads = risk_gate_.limits().threads;
    risk.threads_per_run = risk_gate_.limits().threads_per_run;
    risk.waiting = risk_gate_.limits().waiting;
    return risk;
  }

 private:
  CalendarDate today() const {
    if (options_.today) return options_.today();
    return app::today();
  }

  // A plan to store checked as of today (a child given by age is checked
  // so; the document keeps the age), within the planning deadline.
  CheckedDocument checked_in_time(const PlanJson& plan, const std::string& prefix) const {
    return planning_.run([plan, date = today(), prefix] { return checked_document(plan, date, prefix); });
  }

  // Every API handler: an ApiError or a workspace error becomes its answer.
  template <class Handler>
  httplib::Server::Handler handle(Handler handler) {
    return handle_function([this, handler](const httplib::Request& req, httplib::Response& res) {
      (this->*handler)(req, res);
    });
  }

  httplib::Server::Handler handle_function(FirmGate::Handler handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      try {
        // The account a change is written by, with the change.
        std::optional<workspace::AuthorScope> author;
        if (firm_) {
          if (auto who = firm_->author(req)) author.emplace(std::move(*who));
        }
        handler(req, res);
        if (firm_) firm_->audit(req, res);
      } catch (const ApiError& e) {
        answer_error(res, e);
      } catch (const WorkspaceError& e) {
        answer_error(res, api_error_of(e));
      }
    };
  }

  void routes() {
    const std::string family = R"(/api/families/(\d+))";
    server_.Get("/api/families", handle(&Impl::list_families));
    server_.Post("/api/families", handle(&Impl::create_family));
    server_.Get(family, handle(&Impl::get_family));
    server_.Patch(family, handle(&Impl::change_family));
    server_.Delete(family, handle(&Impl::delete_family));
    server_.Get(family + "/plan", handle(&Impl::get_plan));
    server_.Put(family + "/plan", handle(&Impl::save_plan));
    server_.Get(family + "/revisions", handle(&Impl::list_revisions));
    server_.Get(family + R"(/revisions/(\d+))", handle(&Impl::get_revision));
    server_.Post(family + R"(/revisions/(\d+)/restore)", handle(&Impl::restore_revision));
    server_.Post("/api/import", handle(&Impl::import_family));
    server_.Get(family + R"(/export/(plan\.toml|zor\.mst|children\.zor|funding\.zor))", handle(&Impl::export_file));
    server_.Get(family + R"(/export/numbers\.(csv|json))", handle(&Impl::export_numbers));
    server_.Post(R"(/api/export/numbers\.(csv|json))", handle(&Impl::plan_numbers));
    server_.Get(family + "/report/printer", handle(&Impl::report_printer));
    server_.Get(family + "/report/pages", handle(&Impl::report_pages));
    server_.Get(family + "/report/pdf", handle(&Impl::report_pdf));
    server_.Post("/api/check", handle(&Impl::check_text));
    server_.Get(family + "/check", handle(&Impl::check_revision));
    server_.Get(family + "/summary", handle(&Impl::family_summary));
    server_.Get(family + "/solve", handle(&Impl::family_solve));
    server_.Get(family + "/risk", handle(&Impl::family_risk));
    server_.Post("/api/summary", handle(&Impl::plan_summary));
    server_.Post("/api/solve", handle(&Impl::plan_solve));
    server_.Post("/api/risk", handle(&Impl::plan_risk));
    server_.Get(family + "/compare", handle(&Impl::family_compare));
    server_.Post("/api/compare", handle(&Impl::plan_compare));
    server_.Get("/api/presets", handle(&Impl::presets));
    server_.Get("/api/defaults", handle(&Impl::plan_defaults));
    server_.Get("/api/overview", handle(&Impl::overview));
    server_.Post(family + "/handout", handle(&Impl::record_handout));
    server_.Get("/api/handouts.zip", handle(&Impl::handouts_zip));
    server_.Get("/api/limits", handle(&Impl::limits));
    server_.Get("/api/colleges", handle(&Impl::colleges));
    server_.Get(family + "/aid", handle(&Impl::family_aid));
    server_.Post("/api/aid", handle(&Impl::plan_aid));
    server_.Get("/api/events", handle(&Impl::family_events));
    // Before a token or a sign-in: how this server is entered.
    server_.Get(kAccessPath, [this](const httplib::Request&, httplib::Response& res) {
      answer_json(res, 200, Json{{"sign_in", firm_ != nullptr}});
    });
    if (firm_) {
      firm_->add_routes(server_, [this](FirmGate::Handler h) { return handle_function(std::move(h)); });
      server_.Get(R"(/client/[0-9a-f]{64})", handle(&Impl::client_handout));
    }
    for (const auto& [path, file] : options_.files) {
      server_.Get(path, [&file = file](const httplib::Request&, httplib::Response& res) {
        res.set_content(file.bytes, file.content_type);
      });
    }
  }

  // --- families -------------------------------------------------------------

  void list_families(const httplib::Request& req, httplib::Response& res) {
    Json list = Json::array();
    std::vector<Family> families = workspace_.list_families(req.get_param_value("name"));
    if (firm_) families = firm_->visible(req, std::move(families));
    for (const Family& f : families) list.push_back(family_json(f));
    answer_json(res, 200, Json{{"families", list}});
  }

  NewFamily read_new_family(const PlanJson& body) const {
    refuse_unknown_fields(body, {"name", "notes", "plan"});
    NewFamily family;
    if (!body.contains("name")) throw ApiError(400, "name", "a family needs a name");
    family.name = read_name(body["name"], "name");
    if (body.contains("notes")) family.notes = read_notes(body["notes"], "notes");
    // A family made without a plan starts from the published rates.
    family.plan = body.contains("plan") ? body["plan"] : new_family_plan();
    family.checks = checked_in_time(family.plan, "plan").checked.checks;
    return family;
  }

  static PlanJson new_family_plan() {
    return PlanJson{{"family", PlanJson::parse(app::defaults({"json"}).json())["family"]}};
  }

  // The rates a new plan starts from and where they come from.
  void plan_defaults(const httplib::Request& req, httplib::Response& res) {
    refuse_unknown_parameters(query_of(req), {});
    answer_planning_json(res, app::defaults({"json"}).json());
  }

  void create_family(const httplib::Request& req, httplib::Response& res) {
    const NewFamily family = read_new_family(body_object(req));
    // What is stored is the plan as the client sent it, written out again as JSON, and not the
    // checked form. The last argument becomes the note of the first revision.
    const Family created = workspace_.create_family(family.name, family.notes, family.plan.dump(), "created");
    answer_json(res, 201, with_warnings(family_json(created), family.checks));
  }

  void get_family(const httplib::Request& req, httplib::Response& res) {
    answer_json(res, 200, family_json(workspace_.family(path_number(req, 1))));
  }

  void change_family(const httplib::Request& req, httplib::Response& res) {
    const PlanJson body = body_object(req);
    refuse_unknown_fields(body, {"name", "notes"});
    FamilyChange change;
    if (body.contains("name")) change.name = read_name(body["name"], "name");
    if (body.contains("notes")) change.notes = read_notes(body["notes"], "notes");
    if (!change.name && !change.notes) throw ApiError(400, "", "nothing to change: give a name or notes");
    const std::int64_t id = path_number(req, 1);
    answer_json(res, 200, family_json(workspace_.update_family(id, change.name, change.notes)));
    tell_open_pages(id, "renamed", workspace_.current_plan(id).number);
  }

  void delete_family(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    // Who saw the family is known only while it is there.
    std::vector<std::int64_t> audience = audience_of(id);
    workspace_.delete_family(id);
    res.status = 204;
    tell_open_pages(workspace::FamilyNotice{id, "deleted", 0, std::move(audience)});
  }

  std::vector<std::int64_t> audience_of(std::int64_t id) const {
    return firm_ ? firm_->audience(id) : std::vector<std::int64_t>{};
  }

  // The family's open pages hear of a change made here, on this server and
  // on the others on the same database (a deleted family's revision is 0).
  void tell_open_pages(std::int64_t id, const char* change, std::int64_t revision) {
    tell_open_pages(workspace::FamilyNotice{id, change, revision, audience_of(id)});
  }
  void tell_open_pages(const workspace::FamilyNotice& notice) {
    if (front_) send_family_event(*front_, notice);
    // The change is made; a notice the other servers miss is said in the log.
    try {
      workspace_.announce(notice);
    } catch (const std::exception& e) {
      std::cerr << "zorweb: the other servers missed the notice of family " << notice.family_id << ": "
                << terminal_text(e.what()) << "\n";
    }
  }

  // The stream of the families' changes; its first event says it is open.
  void family_events(const httplib::Request& req, httplib::Response& res) {
    answer_family_events(req, res, Json{{"change", "open"}}, firm_ ? firm_->events_topic(req) : kFamilyEventsTopic);
  }

  // --- plans and revisions --------------------------------------------------

  void get_plan(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    answer_json(res, 200, plan_answer(id, workspace_.current_plan(id)));
  }

  void save_plan(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    const PlanJson body = body_object(req);
    refuse_unknown_fields(body, {"base_revision", "plan"});
    PlanSave save;
    save.base_revision = read_revision(body, "base_revision");
    if (!body.contains("plan")) throw ApiError(400, "plan", "missing: the plan to save");
    save.plan = body["plan"];
    // A child given by age is checked as of today; the document keeps the age.
    const CheckedDocument checked = checked_in_time(save.plan, "plan");
    const Revision saved = workspace_.save_plan(id, save.base_revision, save.plan.dump(), "saved");
    answer_json(res, 200, with_warnings(plan_answer(id, saved), checked.checked.checks));
    tell_open_pages(id, "saved", saved.number);
  }

  void list_revisions(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    Json list = Json::array();
    for (const Revision& r : workspace_.list_revisions(id)) list.push_back(revision_json(r));
    answer_json(res, 200, Json{{"family_id", id}, {"revisions", list}});
  }

  void get_revision(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    answer_json(res, 200, plan_answer(id, workspace_.revision(id, path_number(req, 2))));
  }

  // Restoring saves the old revision's document as a new revision, based on
  // the current one: the history keeps everything in between.
  void restore_revision(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    const std::int64_t number = path_number(req, 2);
    const PlanJson body = body_object(req);
    refuse_unknown_fields(body, {"base_revision"});
    const std::int64_t base = read_revision(body, "base_revision");
    const Revision old = workspace_.revision(id, number);
    const CheckedDocument checked = checked_in_time(stored_plan(id, old), "plan");
    const Revision saved = workspace_.save_plan(id, base, old.document, "restored from revision " + std::to_string(number));
    answer_json(res, 200, with_warnings(plan_answer(id, saved), checked.checked.checks));
    tell_open_pages(id, "restored", saved.number);
  }

  // --- import and export ----------------------------------------------------

  ImportedFamily read_import(const httplib::Request& req) const {
    if (!req.is_multipart_form_data()) {
      throw ApiError(400, "", "an import is a multipart/form-data upload of the record files or a TOML plan");
    }
    ImportedFamily imported;
    std::optional<std::string> toml_text, master, children, funding;
    std::string toml_name;
    for (const auto& [part, data] : req.files) {
      if (data.filename.empty() && part == "name") {
        imported.name = read_name(PlanJson(data.content), "name");
        continue;
      }
      if (data.filename.empty() && part == "notes") {
        imported.notes = read_notes(PlanJson(data.content), "notes");
        continue;
      }
      if (data.filename.empty() && part == "same_plan") {
        if (data.content != "import") throw ApiError(400, "same_plan", "expected import");
        imported.same_plan_asked = true;
        continue;
      }
      // An uploaded file is known by its file name (the record files' names
      // in any case, as DOS wrote them), else by its part's name.
      const std::string file = data.filename.empty() ? part : data.filename;
      if (same_name(file, kMasterFileName)) {
        master = data.content;
      } else if (same_name(file, kChildrenFileName)) {
        children = data.content;
      } else if (same_name(file, kFundingFileName)) {
        funding = data.content;
      } else if (file.size() > 5 && same_name(file.substr(file.size() - 5), ".toml")) {
        if (toml_text) throw ApiError(400, "files", "more than one TOML plan");
        toml_text = data.content;
        toml_name = file.substr(0, file.size() - 5);
      } else {
        throw ApiError(400, "files", "not a file of a plan: " + file);
      }
    }
    const bool records = master || children || funding;
    if (records && toml_text) throw ApiError(400, "files", "either the record files or a TOML plan, not both");
    if (!records && !toml_text) {
      throw ApiError(400, "files", "no plan: upload zor.mst, children.zor and funding.zor, or a TOML plan");
    }
    if (toml_text) {
      imported.plan = plan_json_of_toml(*toml_text, "files." + toml_name + ".toml");
      if (imported.name.empty()) imported.name = read_name(PlanJson(toml_name), "name");
    } else {
      // A file left out reads as empty, as the report program reads it.
      const PlanFiles files{master.value_or(""), children.value_or(""), funding.value_or("")};
      imported.plan = plan_json_of(document_of(readable_plan(files)));
      imported.record_files = workspace::RecordFiles{files.master, files.children, files.funding};
      if (imported.name.empty()) imported.name = "Imported family";
    }
    imported.checks = checked_in_time(imported.plan, "files").checked.checks;
    return imported;
  }

  void import_family(const httplib::Request& req, httplib::Response& res) {
    const ImportedFamily imported = read_import(req);
    // The same plan imported twice is most often a mistake: the page asks,
    // and imports it when told to (same_plan=import), as a copy to change.
    if (!imported.same_plan_asked) {
      for (const Family& existing : seen_families(req)) {
        if (same_plan(PlanJson::parse(workspace_.current_plan(existing.id).document), imported.plan)) {
          throw ApiError(409, "files",
                         "the plan is the same as that of family " + std::to_string(existing.id) + " (" +
                             existing.name + ")",
                         Json{{"same_as", {{"id", existing.id}, {"name", existing.name}}}});
        }
      }
    }
    const Family created = workspace_.create_family(imported.name, imported.notes, imported.plan.dump(), "imported",
                                                    imported.record_files);
    answer_json(res, 201, with_warnings(family_json(created), imported.checks));
  }

  // zorplan show's reading of record files; what it refuses is a 400.
  Plan readable_plan(const PlanFiles& files) const {
    try {
      return recordfiles::readable_plan(files);
    } catch (const RunError& e) {
      throw ApiError(400, "files", std::string("the report program cannot read these files: ") + e.what());
    } catch (const PlanError& e) {
      throw ApiError(400, "files", e.what());
    }
  }

  // The revision asked for (the current one by default) and the date its
  // plan is taken on (today by default).
  struct RevisionAsked {
    Revision revision;
    CalendarDate date;
  };

  // The date and the number are validated here, but the plan is not checked, so check_revision can
  // use this for plans with errors. A revision that does not exist is left to the workspace to
  // report.
  RevisionAsked revision_asked(const httplib::Request& req) const {
    const std::int64_t id = path_number(req, 1);
    RevisionAsked out;
    out.date = date_param(req).value_or(today());
    if (req.has_param("revision")) {
      const std::string text = req.get_param_value("revision");
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      // from_chars stops at the first character that is no digit and still reports success, so the
      // end is compared too: "12x" would otherwise read as 12. Bad text, an overflow and an empty
      // value become 0 and share the refusal below.
      if (error != std::errc() || end != text.data() + text.size()) number = 0;
      if (number < 1) throw ApiError(400, "revision", "expected a revision number (a whole number from 1)");
      out.revision = workspace_.revision(id, number);
    } else {
      out.revision = workspace_.current_plan(id);
    }
    return out;
  }

  // The plan of the revision asked for, checked as of the date. A plan with
  // errors on that date is 422.
  struct CheckedRevision {
    Revision revision;
    CalendarDate date;
    CheckedDocument plan;
  };

  CheckedRevision checked_revision(const httplib::Request& req) const {
    const RevisionAsked asked = revision_asked(req);
    return checked(path_number(req, 1), asked.revision, asked.date);
  }

  CheckedRevision checked(std::int64_t id, const Revision& revision, CalendarDate date) const {
    CheckedRevision out{revision, date, {}};
    out.plan = planning_.run([stored = stored_plan(id, out.revision), date = out.date] {
      try {
        return checked_document(stored, date, "plan", 422);
      } catch (const ApiError& e) {
        throw with_date(e, date);
      }
    });
    return out;
  }

  // That plan encoded through the one encoder, keeping the unused bytes of
  // the files it was imported from.
  struct EncodedRevision {
    Revision revision;
    CalendarDate date;
    CheckedDocument plan;
    PlanFiles files;
  };

  EncodedRevision encoded_revision(const httplib::Request& req) const {
    CheckedRevision checked = checked_revision(req);
    return encoded(path_number(req, 1), std::move(checked));
  }

  EncodedRevision encoded(std::int64_t id, CheckedRevision checked) const {
    EncodedRevision out{std::move(checked.revision), checked.date, std::move(checked.plan), {}};
    const auto record_files = workspace_.record_files(id);
    const PlanFiles existing =
        record_files ? PlanFiles{record_files->master, record_files->children, record_files->funding} : PlanFiles{};
    out.files = encode_plan(out.plan.checked.plan, record_files ? &existing : nullptr);
    return out;
  }

  // Used where the body has no place for the revision's number. When the request named none, this
  // tells the client which one was current.
  static void name_revision(httplib::Response& res, const Revision& revision) {
    res.set_header("X-Zorweb-Revision", std::to_string(revision.number));
  }

  // The route's pattern admits four names, so the last branch can only be funding.zor, and the
  // name can go into the header as it is. The plan is checked and encoded for plan.toml too, so a
  // plan with errors on the date is not exported in either form.
  void export_file(const httplib::Request& req, httplib::Response& res) {
    const EncodedRevision encoded = encoded_revision(req);
    const std::string file = req.matches[2].str();
    res.set_header("Content-Disposition", "attachment; filename=\"" + file + "\"");
    name_revision(res, encoded.revision);
    if (file == "plan.toml") {
      // The plan as the planner wrote it: a child given by age keeps its age.
      res.set_content(write_plan_document(encoded.plan.document), "application/toml; charset=utf-8");
    } else if (file == kMasterFileName) {
      res.set_content(encoded.files.master, "application/octet-stream");
    } else if (file == kChildrenFileName) {
      res.set_content(encoded.files.children, "application/octet-stream");
    } else {
      res.set_content(encoded.files.funding, "application/octet-stream");
    }
  }

  // The model's numbers as `zorplan export` writes them, for the year of
  // the date. A refusal of the model is 422 at `field` (the plan).
  void answer_numbers(httplib::Response& res, const PlanFiles& files, CalendarDate date, bool csv,
                      const std::string& field) const {
    std::string numbers;
    try {
      numbers = app::export_numbers(files, {date, csv ? "csv" : "json"}).form(csv ? "csv" : "json");
    } catch (const RunError& e) {
      throw ApiError(422, field, std::string("the model refuses the plan: ") + e.what(),
                     Json{{"date", iso_date_text(date)}});
    }
    res.set_header("Content-Disposition", std::string("attachment; filename=\"numbers.") + (csv ? "csv" : "json") + "\"");
    res.set_content(numbers, csv ? "text/csv; charset=utf-8" : "application/json");
  }

  void export_numbers(const httplib::Request& req, httplib::Response& res) {
    const EncodedRevision encoded = encoded_revision(req);
    name_revision(res, encoded.revision);
    answer_numbers(res, encoded.files, encoded.date, req.matches[2].str() == "csv", "plan");
  }

  // The same numbers of the plan in the body (nothing stored: the page's
  // yearly charts follow the planner's typing), encoded through the one
  // encoder as a family created with that plan would be.
  void plan_numbers(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date"});
    // The body is the plan itself, so the parameters are taken from the URL and passed along.
    // Errors have an empty field for the same reason: there is no "plan" field around it.
    const CheckedBody checked = checked_body(req, parameters);
    answer_numbers(res, encode_plan(checked.plan.checked.plan), checked.date, req.matches[1].str() == "csv", "");
  }

  app::ExactReport exact_report(const EncodedRevision& encoded) const {
    app::ExactReport report = app::exact_report(encoded.files, {encoded.date});
    // The checks ran the same report on the same plan: a refusal here is
    // the server's fault, not the plan's.
    if (report.refused) throw std::runtime_error("the report refused a checked plan: " + report.refusal);
    return report;
  }

  void report_printer(const httplib::Request& req, httplib::Response& res) {
    const EncodedRevision encoded = encoded_revision(req);
    const app::ExactReport report = exact_report(encoded);
    res.set_header("Content-Disposition", "attachment; filename=\"report.prn\"");
    name_revision(res, encoded.revision);
    res.set_content(report.printer_bytes, "application/octet-stream");
  }

  void report_pages(const httplib::Request& req, httplib::Response& res) {
    const EncodedRevision encoded = encoded_revision(req);
    const app::ExactReport report = exact_report(encoded);
    answer_json(res, 200,
                Json{{"family_id", path_number(req, 1)},
                     {"revision", encoded.revision.number},
                     {"date", iso_date_text(encoded.date)},
                     {"pages", report.page_texts()}});
  }

  // The report's pages as zorprint renders the printer bytes.
  void report_pdf(const httplib::Request& req, httplib::Response& res) {
    const app::ReportRequest request = request_of(query_of(req), app::report_request);
    const EncodedRevision encoded = encoded_revision(req);
    const app::ExactReport report = exact_report(encoded);
    res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
    name_revision(res, encoded.revision);
    res.set_content(report.pdf(request.paper), "application/pdf");
  }

  // A client's link: the handout of the one revision it was made for (the
  // client report: the family's figures, scenarios and chances, then the
  // exact report's pages), as of today, on letter paper.
  void client_handout(const httplib::Request& req, httplib::Response& res) {
    const workspace::ClientLink link = firm_->client_link(req);
    const Revision revision = workspace_.revision(link.family_id, link.revision);
    const CalendarDate date = today();
    clientreport::ReportOptions options;
    options.date = date;
    options.fallback_family_name = workspace_.family(link.family_id).name;
    const clientreport::ClientReport handout =
        planning_.run([stored = stored_plan(link.family_id, revision), date, &options] {
          try {
            return clientreport::make_client_report(checked_document(stored, date, "plan", 422).document, options);
          } catch (const clientreport::ClientReportError& e) {
            throw ApiError(422, "plan", e.what());
          }
        });
    res.set_header("Content-Disposition", "inline; filename=\"handout.pdf\"");
    name_revision(res, revision);
    res.set_content(handout.pdf, "application/pdf");
    firm_->record_client_view(link);
  }

  // --- checks -----------------------------------------------------------------

  // A plan document in the body, TOML or JSON (by its first character, as
  // zorplan check reads a file): its errors and warnings as of the date.
  void check_text(const httplib::Request& req, httplib::Response& res) {
    const CalendarDate date = date_param(req).value_or(today());
    Json answer{{"date", iso_date_text(date)}};
    const Json checks = checks_json(
        planning_.run([text = std::string(plan_body(req)), date] { return checks_of_text(text, date); }));
    answer["errors"] = checks["errors"];
    answer["warnings"] = checks["warnings"];
    answer_json(res, 200, answer);
  }

  void check_revision(const httplib::Request& req, httplib::Response& res) {
    const RevisionAsked asked = revision_asked(req);
    Json answer{{"family_id", path_number(req, 1)},
                {"revision", asked.revision.number},
                {"date", iso_date_text(asked.date)}};
    const Json checks = checks_json(planning_.run(
        [text = asked.revision.document, date = asked.date] { return checks_of_text(text, date); }));
    answer["errors"] = checks["errors"];
    answer["warnings"] = checks["warnings"];
    answer_json(res, 200, answer);
  }

  // --- the planning layer's answers -------------------------------------------
  //
  // Each for a stored family (its current revision or ?revision=N) and for
  // a plan document in the body (TOML or JSON, nothing stored: the page
  // asks while the planner types), on ?date=. The answers are the JSON of
  // `zorplan summary`, `compare`, `solve` and `risk` with `--format json`.

  // The plan in the body, checked as of ?date=; with errors, 422.
  struct CheckedBody {
    CalendarDate date;
    CheckedDocument plan;
  };

  CheckedBody checked_body(const httplib::Request& req, const QueryParameters& parameters) const {
    const CalendarDate date = date_of(parameters).value_or(today());
    return {date, planning_.run([text = std::string(plan_body(req)), date] {
              try {
                return checked_text(text, date, 422);
              } catch (const ApiError& e) {
                throw with_date(e, date);
              }
            })};
  }

  // The answer of the plan in the body, checked on the request's date,
  // worked out with its reading and checks in one planning work:
  // answer(plan, request) gives the JSON.
  template <class Request, class Answer>
  std::string body_answer(const httplib::Request& req, const Request& request, Answer answer) const {
    return planning_.run([text = std::string(plan_body(req)), request, answer] {
      try {
        return answer(checked_text(text, request.date, 422), request);
      } catch (const ApiError& e) {
        throw with_date(e, request.date);
      }
    });
  }

  // The same for the revision asked for, named in the answer's header.
  template <class Request, class Answer>
  std::string revision_answer(const httplib::Request& req, httplib::Response& res, const Request& request,
                              Answer answer) const {
    const RevisionAsked asked = revision_asked(req);
    name_revision(res, asked.revision);
    return planning_.run([stored = stored_plan(path_number(req, 1), asked.revision), request, answer] {
      try {
        return answer(checked_document(stored, request.date, "plan", 422), request);
      } catch (const ApiError& e) {
        throw with_date(e, request.date);
      }
    });
  }

  // The use case's request of the query, on ?date= (the server's today by
  // default).
  template <class Parse>
  auto request_of(const QueryParameters& parameters, Parse&& parse) const
      -> decltype(parse(app::NamedSettings(), CalendarDate())) {
    return api_request(parameters, today(), std::forward<Parse>(parse));
  }

  static std::string summary_of(const CheckedDocument& plan, const app::SummaryRequest& request) {
    return summary_answer(plan.document, plan.checked.plan, request);
  }

  static std::string solve_of(const CheckedDocument& plan, const app::SolveRequest& request) {
    return solve_answer(plan.document, plan.checked.plan, request);
  }

  void family_summary(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"revision", "date"});
    answer_planning_json(res, revision_answer(req, res, request_of(parameters, app::summary_request), summary_of));
  }

  void plan_summary(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date"});
    answer_planning_json(res, body_answer(req, request_of(parameters, app::summary_request), summary_of));
  }

  void family_compare(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"revision", "date"});
    answer_planning_json(res, revision_answer(req, res, request_of(parameters, app::compare_request),
                                              [](const CheckedDocument& plan, const app::CompareRequest& request) {
                                                return compare_answer(plan, request, "plan");
                                              }));
  }

  void plan_compare(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date"});
    answer_planning_json(res, body_answer(req, request_of(parameters, app::compare_request),
                                          [](const CheckedDocument& plan, const app::CompareRequest& request) {
                                            return compare_answer(plan, request, "");
                                          }));
  }

  // The named colleges a child's costs may come from, and the plan's aid.
  void colleges(const httplib::Request& req, httplib::Response& res) {
    answer_planning_json(res, colleges_answer(query_of(req), today()));
  }
  void family_aid(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"revision", "date"});
    answer_planning_json(res, revision_answer(req, res, request_of(parameters, app::plan_aid_request), aid_answer));
  }
  void plan_aid(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date"});
    answer_planning_json(res, body_answer(req, request_of(parameters, app::plan_aid_request), aid_answer));
  }

  // The school-type presets a child's costs may come from, their costs
  // grown to the year of ?date= (today by default).
  void presets(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date"});
    answer_planning_json(res, presets_answer(request_of(parameters, app::presets_request)));
  }

  // How many children, cost groups, deposit years and scenarios a plan
  // holds, and what the letters of its choices mean.
  void limits(const httplib::Request& req, httplib::Response& res) {
    refuse_unknown_parameters(query_of(req), {});
    nlohmann::ordered_json limits = planfile::plan_limits_json();
    limits["choices"] = planning::choice_meanings_json();
    limits["mix_profiles"] = mix_profiles_json();
    answer_planning_json(res, limits.dump(2) + "\n");
  }

  void family_solve(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"revision", "date", "child", "from", "to"});
    answer_planning_json(res, revision_answer(req, res, request_of(parameters, app::solve_request), solve_of));
  }

  void plan_solve(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date", "child", "from", "to"});
    answer_planning_json(res, body_answer(req, request_of(parameters, app::solve_request), solve_of));
  }

  void family_risk(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters,
                              {"revision", "date", "paths", "seed", "target", "mode", "solve_deposits", "from", "to", "scenario",
                               "with_deposits"});
    const app::RiskRequest request = risk_request_of(parameters);
    const CheckedRevision checked = checked_revision(req);
    name_revision(res, checked.revision);
    answer_risk(res, checked.plan, request);
  }

  void plan_risk(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters,
                              {"date", "paths", "seed", "target", "mode", "solve_deposits", "from", "to", "scenario",
                               "with_deposits"});
    const app::RiskRequest request = risk_request_of(parameters);
    const CheckedBody checked = checked_body(req, parameters);
    answer_risk(res, checked.plan, request);
  }

  app::RiskRequest risk_request_of(const QueryParameters& parameters) const {
    return risk_request(parameters, today(), risk_bounds_);
  }

  // --- the overview of all families ----------------------------------------

  // Every family, the last changed first, with its current revision's
  // figures on ?date= (each revision's worked out once a date), when that
  // revision was saved and the family's last handout: a family saved since
  // its handout is marked changed.
  void overview(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"date"});
    const app::OverviewRequest asked = request_of(parameters, app::overview_request);
    std::map<std::int64_t, workspace::HandoutMade> handouts;
    for (const workspace::HandoutMade& made : workspace_.handouts()) handouts[made.family_id] = made;
    Json list = Json::array();
    for (const Family& family : seen_families(req)) {
      Revision current;
      try {
        current = workspace_.current_plan(family.id);
      } catch (const WorkspaceError& e) {
        if (e.kind() == WorkspaceError::Kind::not_found) continue;  // deleted meanwhile
        throw;
      }
      std::optional<PlanJson> figures = overview_cache_.find(family.id, current.number, asked.date);
      if (!figures) {
        figures = overview_figures_in_time(stored_plan(family.id, current), asked);
        overview_cache_.put(family.id, current.number, asked.date, *figures);
      }
      Json row{{"id", family.id}, {"name", family.name}, {"revision", current.number}, {"saved_at", current.saved_at}};
      row.update(*figures);
      const auto made = handouts.find(family.id);
      row["handout"] = made == handouts.end()
                           ? Json(nullptr)
                           : Json{{"revision", made->second.revision}, {"made_at", made->second.made_at}};
      row["changed_since_handout"] = made != handouts.end() && current.number > made->second.revision;
      list.push_back(row);
    }
    answer_json(res, 200, Json{{"date", iso_date_text(asked.date)}, {"families", list}});
  }

  // Every family the request may see: on a firm's server its account's own
  // and those shared with it, else all of them.
  std::vector<Family> seen_families(const httplib::Request& req) const {
    std::vector<Family> families = workspace_.list_families();
    if (firm_) families = firm_->visible(req, std::move(families));
    return families;
  }

  // A revision's figures: a planning work, its risk run through the gate.
  PlanJson overview_figures_in_time(const PlanJson& stored, app::OverviewRequest asked) {
    std::optional<RiskGate::Pass> pass;
    try {
      pass.emplace(risk_gate_.enter());
    } catch (const RiskGate::Full& e) {
      throw ApiError(503, "", std::string(e.what()) + "; ask again in a second");
    }
    asked.threads = pass->threads();
    asked.most_paths = risk_bounds_.max_paths;
    return planning_.run([stored, asked] { return overview_figures(stored, asked); });
  }

  // Notes that the family's handout of a revision (the current one unless
  // the body says) was made: the overview marks the family when it changes
  // after it.
  void record_handout(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t id = path_number(req, 1);
    const PlanJson body = body_object(req);
    refuse_unknown_fields(body, {"revision"});
    const Revision current = workspace_.current_plan(id);
    const std::int64_t revision = body.contains("revision") ? read_revision(body, "revision") : current.number;
    if (revision > current.number) {
      throw ApiError(400, "revision", "the family has no revision " + std::to_string(revision) + " yet");
    }
    workspace_.record_handout(id, revision);
    answer_json(res, 200, Json{{"family_id", id}, {"revision", revision}});
  }

  // The handouts of every family (or of ?families=1,3) on ?date= as one
  // zip, on ?paper= (letter or a4), each family's handout recorded as made
  // of its current revision. A family whose handout cannot be made is left
  // out, named in the zip's failed.txt; X-Zorweb-Handouts-Failed counts them.
  void handouts_zip(const httplib::Request& req, httplib::Response& res) {
    const QueryParameters parameters = query_of(req);
    refuse_unknown_parameters(parameters, {"families", "date", "paper"});
    const CalendarDate date = date_of(parameters).value_or(today());
    const std::string paper = req.has_param("paper") ? req.get_param_value("paper") : "letter";
    if (paper != "letter" && paper != "a4") throw ApiError(400, "paper", "expected letter or a4");
    // On a firm's server only the families the account sees, named among
    // those.
    const std::vector<Family> all = seen_families(req);
    std::vector<Family> chosen;
    if (req.has_param("families") && !req.get_param_value("families").empty()) {
      const std::string list = req.get_param_value("families");
      std::size_t at = 0;
      while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(list.data() + at, list.data() + comma, id);
        if (error != std::errc() || end != list.data() + comma || id < 1) {
          throw ApiError(400, "families", "expected family numbers separated by commas, such as 1,3");
        }
        if (std::none_of(chosen.begin(), chosen.end(), [id](const Family& f) { return f.id == id; })) {
          const auto seen = std::find_if(all.begin(), all.end(), [id](const Family& f) { return f.id == id; });
          if (seen == all.end()) throw ApiError(404, "families", "there is no family " + std::to_string(id));
          chosen.push_back(*seen);
        }
        at = comma + 1;
      }
    } else {
      chosen = all;
      std::sort(chosen.begin(), chosen.end(), [](const Family& a, const Family& b) { return a.id < b.id; });
    }
    std::vector<HandoutFamily> asked;
    std::vector<std::int64_t> revisions;
    for (const Family& family : chosen) {
      HandoutFamily one{family.id, family.name, std::nullopt, ""};
      const Revision current = workspace_.current_plan(family.id);
      revisions.push_back(current.number);
      try {
        one.document = planning_.run([stored = stored_plan(family.id, current), date] {
                         return checked_document(stored, date, "plan", 422);
                       }).document;
      } catch (const ApiError& e) {
        one.refused = (e.field().empty() ? "" : e.field() + ": ") + e.reason();
      }
      asked.push_back(std::move(one));
    }
    HandoutsZip zip = web::handouts_zip(asked, all, date, paper == "a4");
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (std::find(zip.written.begin(), zip.written.end(), asked[i].id) != zip.written.end()) {
        workspace_.record_handout(asked[i].id, revisions[i]);
      }
    }
    res.set_header("Content-Disposition", "attachment; filename=\"handouts.zip\"");
    res.set_header("X-Zorweb-Handouts-Failed", std::to_string(zip.failures.size()));
    res.set_content(std::move(zip.bytes), "application/zip");
  }

  // The run waits at the gate for its turn and its threads: risk runs
  // together take a bounded share of the cores, and a bounded number wait.
  void answer_risk(httplib::Response& res, const CheckedDocument& plan, const app::RiskRequest& request) {
    app::RiskRun run = risk_run(plan.document, plan.checked.plan, request, risk_bounds_);
    if (run.paths_capped) res.set_header("X-Zorweb-Paths-Capped", std::to_string(*run.paths_capped));
    std::optional<RiskGate::Pass> pass;
    try {
      pass.emplace(risk_gate_.enter());
    } catch (const RiskGate::Full& e) {
      throw ApiError(503, "", std::string(e.what()) + "; ask again in a second");
    }
    run.settings.workers = pass->threads();
    answer_planning_json(res, risk_answer(run, request.date));
  }

  Workspace& workspace_;
  ServerOptions options_;
  AccessPolicy policy_;
  RiskBounds risk_bounds_;
  RiskGate risk_gate_;
  mutable PlanningGate planning_;
  OverviewCache overview_cache_;
  Listener server_;
  std::unique_ptr<ConnectionFront> front_;
  std::atomic<bool> stop_asked_{false};
  std::unique_ptr<FirmGate> firm_;
};

WebServer::WebServer(Workspace& workspace, ServerOptions options)
    : impl_(std::make_unique<Impl>(workspace, std::move(options))) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header does
// not have.
WebServer::~WebServer() = default;

// Keeps the port for url_to_open(), which therefore gives a usable address only after this.
int WebServer::bind() {
  port_ = impl_->bind();
  return port_;
}

void WebServer::run() { impl_->run(); }
void WebServer::stop() { impl_->stop(); }
RiskOptions WebServer::risk_options() const { return impl_->risk_options(); }

std::string WebServer::url_to_open() const {
  std::string host = impl_->options().host;
  if (host == "0.0.0.0" || host == "::" || host == "[::]") host = "localhost";
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const std::string page = "http://" + host + ":" + std::to_string(port_) + "/";
  return impl_->options().firm ? page : page + "#token=" + impl_->options().token;
}

}  // namespace zor::web
