/*
 * Decides whether a request may go on, from its Host, token and Origin and from the address, port
 * and token fixed at construction. check makes the three tests in that order and throws at the
 * first that fails, so the Origin test can rely on a Host already accepted. Addresses are parsed
 * with inet_pton, which looks up no names.
 */
#include "web/access_policy.h"

#include <arpa/inet.h>

#include <random>

namespace zor::web {

namespace {

// inet_pton takes no brackets, so they come off first; 16 bytes hold the longer of the two address
// kinds.
bool is_ip_literal(std::string_view host) {
  std::string text(host);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  unsigned char address[16];
  return ::inet_pton(AF_INET, text.c_str(), address) == 1 || ::inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// Only a host with a colon, an IPv6 address, needs brackets before a port can follow. The colon
// test also keeps front() from being called on an empty string.
std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// Splits "host:port" ("[v6]:port"); nothing when there is no port.
std::optional<std::pair<std::string, std::string>> split_host(std::string_view value) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = value.substr(0, colon);
  // Colons left over without brackets mean a bare IPv6 address, whose last group would otherwise
  // pass for the port.
  if (host.find(':') != std::string_view::npos && !(host.starts_with("[") && host.ends_with("]"))) {
    return std::nullopt;
  }
  return std::make_pair(std::string(host), std::string(value.substr(colon + 1)));
}

// Differences are collected to the end instead of returning at the first, so the time taken does
// not tell how many leading characters match. Unequal lengths start it at 1, which no later step
// can clear.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

bool is_loopback_address(std::string_view host) {
  std::string text(host);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  in_addr v4{};
  // ntohl brings the first byte to the top, so the whole 127 block counts as loopback.
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string new_token() {
  std::random_device random;  // getrandom(2) on Linux
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Four draws of 32 bits, eight digits from each, make the 32 digits.
    std::uint32_t bits = random();
    for (int j = 0; j < 8; ++j) {
      token += kDigits[bits & 15];
      bits >>= 4;
    }
  }
  return token;
}

// any_address_ reads the member, as the parameter has been moved from by then; this needs
// listen_host_ to stay declared before it.
AccessPolicy::AccessPolicy(std::string listen_host, int port, std::string token)
    : listen_host_(std::move(listen_host)), port_(port), token_(std::move(token)),
      any_address_(listen_host_ == "0.0.0.0" || listen_host_ == "::" || listen_host_ == "[::]") {}

bool AccessPolicy::host_allowed(std::string_view value) const {
  const auto parts = split_host(value);
  if (!parts || parts->second != std::to_string(port_)) return false;
  const std::string& host = parts->first;
  if (host == "localhost") return any_address_ || is_loopback_address(listen_host_);
  // On every address the server is reached by any of the machine's own
  // addresses; a name could be rebound, a literal address cannot.
  if (any_address_) return is_ip_literal(host);
  return host == bracketed(listen_host_);
}

void AccessPolicy::check(std::string_view method, const std::optional<std::string>& host,
                         const std::optional<std::string>& origin, const std::optional<std::string>& token,
                         bool needs_token) const {
  if (!host || !host_allowed(*host)) {
    throw ApiError(421, "Host",
                   "this server answers only requests to the address it listens on (" + bracketed(listen_host_) +
                       ":" + std::to_string(port_) + ")");
  }
  if (needs_token && (!token || !equal_in_constant_time(*token, token_))) {
    throw ApiError(401, kTokenHeader, "the request does not carry this server's token");
  }
  const bool changes = method != "GET" && method != "HEAD";
  if (changes && (!origin || *origin != "http://" + *host)) {
    throw ApiError(403, "Origin", "a change is accepted only from the workbench page of this server");
  }
}

}  // namespace zor::web
