#pragma once

// The server's door for a firm's accounts (workspace/firm_directory.h), in
// place of the one token: a planner signs in with a name and a password
// (POST /api/sign-in) and gets a session cookie (HttpOnly, SameSite=Strict,
// Secure when the page came over TLS) and a request token that every change
// carries in X-Zorweb-Request-Token, beside the page's Origin. Sign-out ends
// the session in the database: the cookie opens nothing afterwards.
//
// A family's path is answered only to an account that sees the family
// (404, as for a family that is not there, to everyone else) and holds the
// right its method needs (403). What an account does to a family goes into
// the audit trail. A client's link (/client/TOKEN) opens the handout of one
// revision and nothing else.

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "workspace/firm_directory.h"
#include "workspace/workspace.h"

namespace zor::web {

inline constexpr const char* kSessionCookie = "zorweb_session";
inline constexpr const char* kRequestTokenHeader = "X-Zorweb-Request-Token";

// The right a request needs: for a family's path, of that family.
struct NeededRight {
  std::optional<std::int64_t> family_id;
  workspace::Right right = workspace::Right::read;
  bool administrator_only = false;  // the firm's own (its audit trail)
};
// Nothing for the paths that need no session (sign-in, a client's link).
std::optional<NeededRight> needed_right(const std::string& method, const std::string& path);

// The firm's audit trail as CSV: at,account,action,family,detail, each
// field as the planning answers' CSV writes it.
std::string audit_csv(const std::vector<workspace::AuditEntry>& entries);

class FirmGate {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Turns a handler into one whose errors are answered as the API's.
  using Wrap = std::function<httplib::Server::Handler(Handler)>;

  explicit FirmGate(workspace::FirmDirectory& directory) : directory_(directory) {}

  // Throws ApiError (401, 403, 404) when the request may not go on.
  void check(const httplib::Request& req) const;
  // After a handler's 2xx answer: the audit trail's entry of what it did.
  void audit(const httplib::Request& req, const httplib::Response& res) const;
  // The families the request's account sees.
  std::vector<workspace::Family> visible(const httplib::Request& req, std::vector<workspace::Family> families) const;
  // A family made by the request: its account owns it.
  void made(const httplib::Request& req, std::int64_t family_id) const;
  // The link of a client's path (/client/TOKEN): 404 when it is not open.
  workspace::ClientLink client_link(const httplib::Request& req) const;
  void record_client_view(const workspace::ClientLink& link) const;

  // Sign-in, sign-out, the session; a family's shares, audit trail and
  // client links; the firm's audit trail as CSV.
  void add_routes(httplib::Server& server, const Wrap& wrap);

 private:
  workspace::Session signed_in(const httplib::Request& req) const;

  void sign_in(const httplib::Request& req, httplib::Response& res);
  void sign_out(const httplib::Request& req, httplib::Response& res);
  void who(const httplib::Request& req, httplib::Response& res) const;
  void shares(const httplib::Request& req, httplib::Response& res) const;
  void share(const httplib::Request& req, httplib::Response& res);
  void family_audit(const httplib::Request& req, httplib::Response& res) const;
  void firm_audit(const httplib::Request& req, httplib::Response& res) const;
  void links(const httplib::Request& req, httplib::Response& res) const;
  void make_link(const httplib::Request& req, httplib::Response& res);
  void revoke_link(const httplib::Request& req, httplib::Response& res);

  workspace::FirmDirectory& directory_;
};

}  // namespace zor::web
