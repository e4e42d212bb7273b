/*
 * Decides whether a request may go on, writes down what it did, and answers the routes for
 * sessions, shares, audit trails and client links. needed_right turns method and path into a
 * demand, and check holds the cookie's session against it; audit reads a handler's finished answer
 * to name the deed. The handlers do not weigh the account's rights themselves, so check must have
 * passed before one runs. Sharing, linking and revoking record their own entries, which audited
 * passes over. Sessions, standings, links and entries are all reached through directory_, the
 * gate's one member.
 */
#include "web/firm_gate.h"

#include <iostream>
#include <regex>

#include "base/terminal_text.h"
#include "planning/number_forms.h"
#include "web/api_error.h"

namespace zor::web {

namespace {

using workspace::Account;
using workspace::Right;
using workspace::Role;
using workspace::Session;
using workspace::WorkspaceError;
using Json = nlohmann::ordered_json;

// Matches the whole path: "/api/families/12/plan" gives "12" in group 1 and "/plan" in group 2,
// and group 2 is empty for the family itself. Compiled once, at the first call.
const std::regex& family_path() {
  static const std::regex pattern(R"(/api/families/(\d+)(/.*)?)");
  return pattern;
}

std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// The value of one cookie in the request's Cookie header ("a=1; b=2").
// httplib reads no cookies; the header's form is simple enough to split.
std::optional<std::string> cookie(const httplib::Request& req, std::string_view name) {
  const auto value = header(req, "Cookie");
  if (!value) return std::nullopt;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    // The last pair has no ";" after it. Without this case npos + 1 would wrap to 0 and the loop
    // would start over on the same text for ever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The "=" right after the name keeps a longer name with the same beginning from matching, and
    // the size test makes that position exist. Looking for "b" in "a=1; b=2" passes over "a=1",
    // drops the blank and gives "2"; "b=" gives an empty value, not nothing.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// Digits too many for 64 bits make stoll throw, and the answer is then the same 404 as for a path
// without a number.
std::int64_t family_number(const httplib::Request& req) {
  std::smatch match;
  if (!std::regex_match(req.path, match, family_path())) throw ApiError(404, "", "there is no such family");
  try {
    return std::stoll(match[1].str());
  } catch (const std::exception&) {
    throw ApiError(404, "", "there is no such family");
  }
}

Json json_body(const httplib::Request& req) {
  Json body = Json::parse(req.body, nullptr, false);
  // The parse does not throw but gives a discarded value for text that is not JSON. Arrays and
  // bare values are refused as well, because the callers look fields up by name.
  if (body.is_discarded() || !body.is_object()) throw ApiError(400, "", "the body is a JSON object");
  return body;
}

std::string text_field(const Json& body, const char* field) {
  const auto it = body.find(field);
  // A missing field, one of another type and an empty string get the same refusal, so callers can
  // count on a text with at least one byte.
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw ApiError(400, field, "expected a string");
  }
  return it->get<std::string>();
}

Json account_json(const Account& a) { return Json{{"name", a.name}, {"role", std::string(role_name(a.role))}}; }

Json link_json(const workspace::ClientLink& l) {
  return Json{{"id", l.id}, {"revision", l.revision}, {"expires_at", l.expires_at}, {"revoked", l.revoked}};
}

std::string session_cookie(const httplib::Request& req, const std::string& value, bool ending) {
  std::string text = std::string(kSessionCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
  // A browser drops the cookie at once on Max-Age=0, provided name and path are those it was set
  // with; both uses build them here.
  if (ending) text += "; Max-Age=0";
  // Behind a proxy that serves the page over TLS, the cookie is never sent
  // in the clear.
  if (header(req, "X-Forwarded-Proto").value_or("") == "https") text += "; Secure";
  return text;
}

// What a family's request did, for the audit trail: the action and the
// detail the answer gives (the revision saved, the file exported).
struct Audited {
  std::string action;
  std::string detail;
};

// Gives nothing for a request that leaves no entry here. It judges by the method, the path and the
// answer alone, so it has to run after the handler has filled res.
std::optional<Audited> audited(const httplib::Request& req, const httplib::Response& res) {
  const std::string& m = req.method;
  const std::string& p = req.path;
  const Json body = Json::parse(res.body, nullptr, false);
  auto revision = [&] {
    // An answer that is not a JSON object, such as a PDF, was parsed as discarded and gives an
    // empty text here.
    return body.is_object() && body.contains("revision") ? "revision " + body["revision"].dump() : std::string();
  };
  static const std::regex restore(R"(/api/families/\d+/revisions/(\d+)/restore)");
  static const std::regex exported(R"(/api/families/\d+/(export/[^/]+|report/(pdf|printer)))");
  std::smatch match;
  if (m == "POST" && p == "/api/families") return Audited{"created", ""};
  if (m == "POST" && p == "/api/import") return Audited{"imported", ""};
  if (m == "PUT" && p.ends_with("/plan")) return Audited{"saved", revision()};
  if (m == "POST" && std::regex_match(p, match, restore)) {
    // Restoring revision 3 when the answer says 9 is written as "revision 3 as revision 9".
    return Audited{"restored", "revision " + match[1].str() + " as " + revision()};
  }
  if (m == "PATCH") return Audited{"changed", "name or notes"};
  // "/api/families/" is 14 characters long, so the search starts at the number and a slash found
  // there means something below the family. "/api/families/7" counts as a deletion,
  // "/api/families/7/links/5" does not.
  if (m == "DELETE" && std::regex_match(p, family_path()) && p.find('/', 14) == std::string::npos) {
    return Audited{"deleted", ""};
  }
  if (m == "GET" && std::regex_match(p, match, exported)) {
    // An exported file has no JSON to read the revision from, so it comes from the header:
    // "report/pdf, revision 3", or "report/pdf" alone without it.
    const std::string revision_header = res.get_header_value("X-Zorweb-Revision");
    return Audited{"exported", match[1].str() + (revision_header.empty() ? "" : ", revision " + revision_header)};
  }
  return std::nullopt;
}

}  // namespace

std::string audit_csv(const std::vector<workspace::AuditEntry>& entries) {
  using planning::csv_field;
  std::string csv = "at,account,action,family,detail\r\n";
  for (const workspace::AuditEntry& e : entries) {
    // An entry that concerns no family leaves its column empty, so every row keeps five columns.
    // The number needs no quoting; the text fields go through csv_field.
    csv += csv_field(e.at) + "," + csv_field(e.account) + "," + csv_field(e.action) + "," +
           (e.family_id ? std::to_string(*e.family_id) : std::string()) + "," + csv_field(e.detail) + "\r\n";
  }
  return csv;
}

// Nothing at all means no session is needed, while a result without a family means that any
// signed-in account will do. Sign-out is not among the exceptions, so it needs an open session and
// the request token.
std::optional<NeededRight> needed_right(const std::string& method, const std::string& path) {
  if (path == "/api/sign-in" || path == "/api/access" || path.starts_with("/client/")) return std::nullopt;
  NeededRight needed;
  if (path == "/api/audit.csv") {
    needed.administrator_only = true;
    return needed;
  }
  std::smatch match;
  if (!std::regex_match(path, match, family_path())) return needed;  // any account's
  try {
    needed.family_id = std::stoll(match[1].str());
  } catch (const std::exception&) {
    needed.family_id = 0;  // no family has it: 404
  }
  const std::string rest = match[2].str();
  // Tested before the method rules below, which would otherwise ask only Right::read for listing
  // the links and Right::change for revoking one. Only reading the shares is open to an account
  // that may merely read.
  if (rest.starts_with("/shares") || rest.starts_with("/links")) {
    needed.right = method == "GET" && rest.starts_with("/shares") ? Right::read : Right::share;
  } else if (method == "DELETE" && rest.empty()) {
    needed.right = Right::remove;
  } else if (method == "GET" || method == "HEAD") {
    needed.right = Right::read;
  } else {
    needed.right = Right::change;
  }
  return needed;
}

// Asks the directory anew at each call and keeps nothing, so a session that ends while a request
// is under way makes the next call throw 401.
Session FirmGate::signed_in(const httplib::Request& req) const {
  const auto value = cookie(req, kSessionCookie);
  std::optional<Session> session;
  if (value) session = directory_.session(*value);
  if (!session) throw ApiError(401, kSessionCookie, "sign in first: the request carries no open session");
  return *session;
}

// The order of the tests decides the answer: 401 without a session, then 403 for the request token
// or the administrator's paths, then 404, then 403 for the right. A family the account cannot see
// is reported missing before its rights are weighed, so a 403 there never reveals that it exists.
void FirmGate::check(const httplib::Request& req) const {
  const auto needed = needed_right(req.method, req.path);
  if (!needed) return;
  const Session session = signed_in(req);
  // A change with the session's cookie carries the session's request token,
  // which another site's page cannot know (beside SameSite and the Origin).
  if (req.method != "GET" && req.method != "HEAD") {
    const auto token = header(req, kRequestTokenHeader);
    if (!token || !workspace::FirmDirectory::request_token_matches(session, *token)) {
      throw ApiError(403, kRequestTokenHeader, "a change carries the request token its sign-in gave");
    }
  }
  const Account& account = session.account;
  if (needed->administrator_only && account.role != Role::administrator) {
    throw ApiError(403, "", "only an administrator may do this");
  }
  if (!needed->family_id) return;
  const workspace::FamilyStanding standing = directory_.standing(account, *needed->family_id);
  if (!standing.visible) throw ApiError(404, "", "there is no family " + std::to_string(*needed->family_id));
  if (!workspace::allowed(account.role, standing, needed->right)) {
    throw ApiError(403, "", "the account's role (" + std::string(role_name(account.role)) + ") may not do this");
  }
}

void FirmGate::audit(const httplib::Request& req, const httplib::Response& res) const {
  // A handler that only sets the content leaves the status to the library (200).
  const int status = res.status == -1 ? 200 : res.status;
  if (status < 200 || status >= 300) return;
  const auto done = audited(req, res);
  if (!done) return;
  std::optional<std::int64_t> family;
  // A request that makes a family has no number in its path, so the number is taken from "id" in
  // the answer; with neither, the entry names no family.
  if (std::regex_match(req.path, family_path())) {
    family = family_number(req);
  } else if (const Json body = Json::parse(res.body, nullptr, false); body.is_object() && body.contains("id")) {
    family = body["id"].get<std::int64_t>();
  }
  // The change is made; a trail that cannot be written is said in the log.
  try {
    directory_.record(signed_in(req).account.name, done->action, family, done->detail);
  } catch (const std::exception& e) {
    std::cerr << "zorweb: the audit trail missed " << done->action << " of family " << family.value_or(0) << ": "
              << terminal_text(e.what()) << "\n";
  }
}

std::vector<workspace::Family> FirmGate::visible(const httplib::Request& req,
                                                 std::vector<workspace::Family> families) const {
  const auto seen = directory_.visible_families(signed_in(req).account);
  // No set means no limit, and the list goes back whole; an empty set, in contrast, removes every
  // family.
  if (!seen) return families;
  std::erase_if(families, [&](const workspace::Family& f) { return !seen->count(f.id); });
  return families;
}

void FirmGate::made(const httplib::Request& req, std::int64_t family_id) const {
  directory_.set_owner(family_id, signed_in(req).account.id);
}

workspace::ClientLink FirmGate::client_link(const httplib::Request& req) const {
  // Everything after "/client/" is taken as the token, so the path must begin with that prefix, as
  // the route has to ensure.
  const std::string token = req.path.substr(std::string_view("/client/").size());
  const auto link = directory_.open_link(token);
  if (!link) throw ApiError(404, "", "this link is not open: it has expired or been revoked, or was never made");
  return *link;
}

void FirmGate::record_client_view(const workspace::ClientLink& link) const {
  // A client has no account, so the link's number stands in the account column, as in "client link
  // 5".
  directory_.record("client link " + std::to_string(link.id), "viewed", link.family_id,
                    "revision " + std::to_string(link.revision));
}

void FirmGate::add_routes(httplib::Server& server, const Wrap& wrap) {
  // Makes a route's handler of a member function, const or not. The handlers hold this, so the
  // gate must outlive the server's routes.
  auto bind = [this](auto method) {
    return [this, method](const httplib::Request& req, httplib::Response& res) { (this->*method)(req, res); };
  };
  const std::string family = R"(/api/families/(\d+))";
  server.Post("/api/sign-in", wrap(bind(&FirmGate::sign_in)));
  server.Post("/api/sign-out", wrap(bind(&FirmGate::sign_out)));
  server.Get("/api/session", wrap(bind(&FirmGate::who)));
  server.Get(family + "/shares", wrap(bind(&FirmGate::shares)));
  server.Post(family + "/shares", wrap(bind(&FirmGate::share)));
  server.Get(family + "/audit", wrap(bind(&FirmGate::family_audit)));
  server.Get("/api/audit.csv", wrap(bind(&FirmGate::firm_audit)));
  server.Get(family + "/links", wrap(bind(&FirmGate::links)));
  server.Post(family + "/links", wrap(bind(&FirmGate::make_link)));
  server.Delete(family + R"(/links/(\d+))", wrap(bind(&FirmGate::revoke_link)));
}

void FirmGate::sign_in(const httplib::Request& req, httplib::Response& res) {
  const Json body = json_body(req);
  const std::string name = text_field(body, "name");
  const std::string password = text_field(body, "password");
  // Bounded before anything is kept of them (a failed name is counted).
  if (name.size() > 64 || name.find('\0') != std::string::npos) throw ApiError(400, "name", "not an account's name");
  if (password.size() > 1024) throw ApiError(400, "password", "at most 1024 bytes");
  const workspace::SignIn result = directory_.sign_in(name, password, req.remote_addr);
  if (result.outcome == workspace::SignIn::Outcome::throttled) {
    // Retry-After counts seconds, hence the 60. It is set before the throw, which ends the
    // handler.
    res.set_header("Retry-After", std::to_string(workspace::FirmDirectory::kFailureWindowMinutes * 60));
    throw ApiError(429, "", "too many failed sign-ins; try again later");
  }
  // Every other failure gets one text, so the answer does not tell whether the name or the
  // password was wrong.
  if (result.outcome != workspace::SignIn::Outcome::signed_in) {
    throw ApiError(401, "", "the name or the password is not right");
  }
  // The two halves travel apart: the cookie is HttpOnly and out of reach of the page's scripts,
  // while the request token is in the body, where the page must read it to send it back with each
  // change.
  res.set_header("Set-Cookie", session_cookie(req, result.session.cookie, false));
  res.status = 200;
  res.set_content(Json{{"account", account_json(result.account)}, {"request_token", result.session.request_token}}
                      .dump(),
                  "application/json");
}

void FirmGate::sign_out(const httplib::Request& req, httplib::Response& res) {
  // The session is ended in the directory first; clearing the cookie alone would leave a copied
  // one usable.
  directory_.sign_out(cookie(req, kSessionCookie).value_or(""));
  res.set_header("Set-Cookie", session_cookie(req, "", true));
  res.status = 204;
}

void FirmGate::who(const httplib::Request& req, httplib::Response& res) const {
  res.set_content(Json{{"account", account_json(signed_in(req).account)}}.dump(), "application/json");
}

void FirmGate::shares(const httplib::Request& req, httplib::Response& res) const {
  res.set_content(Json{{"shared_with", directory_.shared_with(family_number(req))}}.dump(), "application/json");
}

void FirmGate::share(const httplib::Request& req, httplib::Response& res) {
  const std::int64_t id = family_number(req);
  const std::string with = text_field(json_body(req), "account");
  directory_.share(id, with);
  // Recorded only after share has returned, so a refusal that throws leaves no entry.
  directory_.record(signed_in(req).account.name, "shared", id, "with " + with);
  shares(req, res);
}

void FirmGate::family_audit(const httplib::Request& req, httplib::Response& res) const {
  Json entries = Json::array();
  for (const workspace::AuditEntry& e : directory_.audit(family_number(req))) {
    entries.push_back(Json{{"at", e.at}, {"account", e.account}, {"action", e.action}, {"detail", e.detail}});
  }
  // By default dump throws on bytes that are not UTF-8; with replace one such entry does not cost
  // the whole trail.
  res.set_content(Json{{"family_id", family_number(req)}, {"entries", entries}}.dump(-1, ' ', false,
                                                                                   Json::error_handler_t::replace),
                  "application/json");
}

void FirmGate::firm_audit(const httplib::Request&, httplib::Response& res) const {
  res.set_header("Content-Disposition", "attachment; filename=\"audit.csv\"");
  res.set_content(audit_csv(directory_.audit()), "text/csv; charset=utf-8");
}

void FirmGate::links(const httplib::Request& req, httplib::Response& res) const {
  Json list = Json::array();
  for (const auto& l : directory_.links(family_number(req))) list.push_back(link_json(l));
  res.set_content(Json{{"links", list}}.dump(), "application/json");
}

void FirmGate::make_link(const httplib::Request& req, httplib::Response& res) {
  const std::int64_t id = family_number(req);
  const Json body = json_body(req);
  const auto revision = body.find("revision");
  if (revision == body.end() || !revision->is_number_integer() || revision->get<std::int64_t>() < 1) {
    throw ApiError(400, "revision", "expected the saved revision the client sees");
  }
  int days = 14;
  if (const auto given = body.find("days"); given != body.end()) {
    // Compared in 64 bits before the narrowing to int below, so that 4294967297 is refused instead
    // of becoming 1. A "days" of null or 2.0 is refused too; only a missing one means 14.
    if (!given->is_number_integer() || given->get<std::int64_t>() < 1 ||
        given->get<std::int64_t>() > workspace::FirmDirectory::kLongestLinkDays) {
      throw ApiError(400, "days", "expected a whole number of days from 1 to " +
                                      std::to_string(workspace::FirmDirectory::kLongestLinkDays));
    }
    days = given->get<int>();
  }
  // The revision must be one the family has.
  if (!directory_.revision_exists(id, revision->get<std::int64_t>())) {
    throw ApiError(404, "revision", "the family has no such revision");
  }
  const Session session = signed_in(req);
  const auto [link, token] = directory_.make_link(id, revision->get<std::int64_t>(), days, session.account.id);
  directory_.record(session.account.name, "linked", id,
                    "revision " + std::to_string(link.revision) + " until " + link.expires_at);
  // link_json leaves the token out, so this answer is where the path is given; the list of links
  // does not show it.
  Json answer = link_json(link);
  answer["path"] = "/client/" + token;
  res.status = 201;
  res.set_content(answer.dump(), "application/json");
}

void FirmGate::revoke_link(const httplib::Request& req, httplib::Response& res) {
  const std::int64_t id = family_number(req);
  // The route's own groups: for "/api/families/7/links/5" group 1 is 7 and group 2 is 5.
  const std::int64_t link = std::stoll(req.matches[2].str());
  directory_.revoke_link(id, link);
  directory_.record(signed_in(req).account.name, "revoked link", id, "link " + std::to_string(link));
  res.status = 204;
}

}  // namespace zor::web
