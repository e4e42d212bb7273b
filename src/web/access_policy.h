#pragma once

// Who may use the server: the checks every request passes before it is
// routed, so that neither another user of the machine, nor a web page the
// user visits, nor a page served under a rebound DNS name can read or change
// the workspace.
//
// - Host: the request must name the address the server listens on (for the
//   loopback also "localhost"); a DNS-rebinding page names its own domain and
//   is refused with 421 Misdirected Request.
// - Token: every API request carries the server's token in the
//   X-Zorweb-Token header; without it, or with another, 401.
// - Origin: a request that changes anything (any method but GET and HEAD)
//   carries the Origin of the page the server serves (http:// and the Host
//   it was sent to); another site's form or script, or none, is refused with
//   403.

#include <optional>
#include <string>
#include <string_view>

#include "web/api_error.h"

namespace zor::web {

inline constexpr const char* kTokenHeader = "X-Zorweb-Token";

class AccessPolicy {
 public:
  // `listen_host` as given to --listen (an IPv4 or IPv6 address, a name, or
  // 0.0.0.0 / :: for every address), the port bound, the token.
  AccessPolicy(std::string listen_host, int port, std::string token);

  // Throws ApiError (421, 401 or 403) when the request may not go on. The
  // token is checked only when `needs_token` (the API; not the page's own
  // files, which hold no family's data).
  void check(std::string_view method, const std::optional<std::string>& host,
             const std::optional<std::string>& origin, const std::optional<std::string>& token,
             bool needs_token) const;

  bool host_allowed(std::string_view host) const;
  const std::string& token() const { return token_; }

 private:
  std::string listen_host_;
  int port_;
  std::string token_;
  bool any_address_;
};

bool is_loopback_address(std::string_view host);
// A new random token: 32 hexadecimal digits from the system's random source.
std::string new_token();

}  // namespace zor::web
