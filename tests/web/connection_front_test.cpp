// The front's event streams: an event given to a topic after an answer
// asked for its connection to be kept as a stream on it, but before the
// front has taken the connection over, still reaches that stream, once and
// in its order (a page may change a family between its stream's first
// event and the front's next turn).

#include "web/connection_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace zor::web {
namespace {

using namespace std::chrono_literals;

std::string chunk(const std::string& text) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", text.size());
  return size + text + "\r\n";
}

// A listening socket on a free loopback port.
int listening_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) return -1;
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// What the connection receives until `expected` has come or the time is up.
std::string read_until(int fd, const std::string& expected, std::chrono::milliseconds limit) {
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (bytes.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

TEST(ConnectionFront, AnEventGivenWhileAStreamIsHandedOverReachesItOnce) {
  int port = 0;
  const int listening = listening_socket(port);
  ASSERT_GE(listening, 0);
  ConnectionFront* front_of_answer = nullptr;
  const std::string open = chunk("event: family\ndata: open\n\n");
  const std::string early = chunk("event: family\ndata: early\n\n");
  const std::string late = chunk("event: family\ndata: late\n\n");
  const std::string after = chunk("event: family\ndata: after\n\n");
  // The answer keeps its connection as a stream on "families", writes its
  // first event, and an event is given before the answer returns: the
  // front's loop has sent that one to every stream it holds (none yet) by
  // the time the answer is handed back.
  ConnectionFront front(
      listening, EdgeOptions{},
      [&](httplib::Stream& stream, bool) {
        keep_as_event_stream("families");
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n" + open;
        stream.write(head.data(), head.size());
        front_of_answer->send_to_streams("families", late);
        front_of_answer->send_to_streams("others", chunk("event: family\ndata: not for it\n\n"));
        std::this_thread::sleep_for(200ms);
        return true;
      },
      [](int status, const std::string& reason) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: 0\r\n\r\n";
      });
  front_of_answer = &front;
  // Given before any stream was asked for: nobody's.
  front.send_to_streams("families", early);
  std::thread loop([&] { front.run(); });

  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));

  std::string bytes = read_until(client, late, 3s);
  front.send_to_streams("families", after);
  bytes += read_until(client, after, 3s);
  const std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, open + late + after);

  ::close(client);
  front.stop();
  loop.join();
  ::close(listening);
}

}  // namespace
}  // namespace zor::web
