#pragma once

// One event stream of a real zorweb (GET /api/events) read as its bytes
// come, on a plain socket: the answer stays open, so no HTTP client's
// request would end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "web_server_process.h"

namespace zortest {

// One event stream read as the bytes come.
class EventStream {
 public:
  // `headers`: more of the request's header lines, each ending in CRLF.
  EventStream(const WebServerProcess& server, const std::string& path, bool with_token = true,
              const std::string& method = "GET", const std::string& headers = "") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + server.host() + "\r\nOrigin: " + server.origin() +
                          "\r\nAccept: text/event-stream\r\n";
    if (with_token) request += "X-Zorweb-Token: " + server.token() + "\r\n";
    request += headers + "\r\n";
    [[maybe_unused]] const auto sent = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~EventStream() { ::close(fd_); }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Reads until `text` has come (true), the server closes, or `limit` passes.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || !read_some(50)) return false;
    }
    seen_ = bytes_.find(text, seen_) + text.size();
    return true;
  }

  // True when the server closed the stream within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!read_some(50)) return closed_;
    }
    return false;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  // False once the server has closed the connection.
  bool read_some(int wait_ms) {
    if (closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    bytes_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string bytes_;
  std::size_t seen_ = 0;
  bool closed_ = false;
};

}  // namespace zortest
