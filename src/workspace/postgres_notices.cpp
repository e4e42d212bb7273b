/*
 * Passes notices of changed families between servers through PostgreSQL's LISTEN and NOTIFY. One
 * half turns a FamilyNotice into a line of five words and back. The other half is a thread that
 * connects, listens, hands on notices of other origins and connects again after a loss. The
 * destructor ends that thread through a flag and an eventfd, which wait() polls beside the
 * database socket.
 */
#include "workspace/postgres_notices.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

namespace zor::workspace::pg {

namespace {

// The whole word must be a number: "12x" and an empty word both give nothing.
std::optional<std::int64_t> number_of(std::string_view word) {
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
}

// Empty parts are kept, so "1,,2" gives three parts and notice_of refuses the audience for the
// empty one. The parts point into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

constexpr const char* kConnectTimeoutSeconds = "5";

struct ConnectionCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

}  // namespace

// Family 7 at revision 3, "saved", for accounts 2 and 5, from origin "ab", becomes "ab 7 3 saved
// 2,5". The origin and the change must hold no space, or notice_of counts more than five words and
// drops the notice.
std::string notice_payload(std::string_view origin, const FamilyNotice& notice) {
  std::string audience;
  for (const std::int64_t account : notice.audience) {
    if (!audience.empty()) audience += ',';
    audience += std::to_string(account);
  }
  return std::string(origin) + ' ' + std::to_string(notice.family_id) + ' ' + std::to_string(notice.revision) + ' ' +
         notice.change + ' ' + (audience.empty() ? "-" : audience);
}

std::optional<std::pair<std::string, FamilyNotice>> notice_of(std::string_view payload) {
  const std::vector<std::string_view> words = split(payload, ' ');
  if (words.size() != 5 || words[0].empty() || words[3].empty()) return std::nullopt;
  const auto family = number_of(words[1]);
  const auto revision = number_of(words[2]);
  if (!family || !revision) return std::nullopt;
  FamilyNotice notice{*family, std::string(words[3]), *revision, {}};
  if (words[4] != "-") {
    for (const std::string_view word : split(words[4], ',')) {
      const auto account = number_of(word);
      if (!account) return std::nullopt;
      notice.audience.push_back(*account);
    }
  }
  return std::make_pair(std::string(words[0]), std::move(notice));
}

std::string new_origin() {
  std::random_device device;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", device(), device());
  return text;
}

NoticeChannel::NoticeChannel(std::string address, std::string origin, NoticeListener listener)
    : address_(std::move(address)), origin_(std::move(origin)), listener_(std::move(listener)) {
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) throw std::runtime_error("cannot make the notice channel's stop event");
  thread_ = std::thread([this] { listen(); });
}

// The flag is set before the write, so the woken thread finds it set. The descriptor is closed
// after the join because the thread polls it until then.
NoticeChannel::~NoticeChannel() {
  stopping_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(stop_fd_);
}

// The event is never read back, so once written it makes every later wait return at once. With a
// negative socket this is a sleep that a stop can cut short.
bool NoticeChannel::wait(int socket, int milliseconds) const {
  pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {socket, POLLIN, 0}};
  ::poll(fds, socket < 0 ? 1 : 2, milliseconds);
  return !stopping_.load();
}

void NoticeChannel::listen() {
  const std::string listen_statement = std::string("LISTEN ") + kNoticeChannel;
  while (!stopping_.load()) {
    // A database that does not answer is given up on after a while, so
    // that a stop does not wait for the system's own connect timeout.
    const char* const keywords[] = {"dbname", "connect_timeout", nullptr};
    const char* const values[] = {address_.c_str(), kConnectTimeoutSeconds, nullptr};
    Connection conn(PQconnectdbParams(keywords, values, 1));
    bool listening = conn && PQstatus(conn.get()) == CONNECTION_OK;
    if (listening) {
      PGresult* result = PQexec(conn.get(), listen_statement.c_str());
      listening = result && PQresultStatus(result) == PGRES_COMMAND_OK;
      PQclear(result);
    }
    // Until the connection breaks: each notice as it comes.
    while (listening && wait(PQsocket(conn.get()), -1)) {
      if (PQconsumeInput(conn.get()) == 0 || PQstatus(conn.get()) != CONNECTION_OK) break;
      while (PGnotify* heard = PQnotifies(conn.get())) {
        // The notice copies its words out of the payload, which is freed before the listener runs
        // on this thread.
        auto notice = notice_of(heard->extra);
        PQfreemem(heard);
        if (notice && notice->first != origin_) listener_(notice->second);
      }
    }
    conn.reset();
    // Failed connects and broken ones both pause here. Notices sent meanwhile are not delivered
    // later.
    if (!wait(-1, kReconnectMs)) return;
  }
}

}  // namespace zor::workspace::pg
