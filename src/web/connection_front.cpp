#include "web/connection_front.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zor::web {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBytes = 64 * 1024;
// A refused request's remaining bytes are read and dropped for this long
// (and up to this much) before the connection closes, so that the client
// reads the answer instead of a reset.
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr std::size_t kDrainBytes = 4 << 20;

void address_of(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// A small answer sent at once, as far as the socket's buffer takes it:
// whether all of it went.
bool send_now(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The topic an answer on this thread asked its connection to be kept as a
// stream on (keep_as_event_stream), while the front's worker answers it,
// and how many events had been given to the front's streams then: those
// given after it, until the front takes the connection over as a stream,
// are sent to it when it does (its first event is written by the worker
// before that, and the page may change a family meanwhile).
struct StreamClaim {
  std::optional<std::string> topic;
  std::uint64_t joined_at = 0;
  const std::atomic<std::uint64_t>* sends = nullptr;
};
thread_local StreamClaim* stream_claim = nullptr;

// One request in memory to the library, its answer to the socket, each
// write within the answer's deadline.
class AnswerStream : public httplib::Stream {
 public:
  AnswerStream(int fd, const std::string& request, const std::string& remote_ip, int remote_port,
               const std::string& local_ip, int local_port, Clock::time_point deadline,
               const std::atomic<Clock::rep>& stop_deadline)
      : fd_(fd), request_(request), remote_ip_(remote_ip), remote_port_(remote_port), local_ip_(local_ip),
        local_port_(local_port), deadline_(deadline), stop_deadline_(stop_deadline) {}

  bool is_readable() const override { return read_ < request_.size(); }
  bool is_writable() const override { return Clock::now() < deadline(); }

  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, request_.size() - read_);
    std::copy_n(request_.data() + read_, n, ptr);
    read_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline() - Clock::now()).count();
      if (left <= 0) return -1;
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remote_ip_;
    port = remote_port_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = local_ip_;
    port = local_port_;
  }
  socket_t socket() const override { return fd_; }

 private:
  Clock::time_point deadline() const {
    return std::min(deadline_, Clock::time_point(Clock::duration(stop_deadline_.load())));
  }

  int fd_;
  const std::string& request_;
  std::size_t read_ = 0;
  std::string remote_ip_;
  int remote_port_;
  std::string local_ip_;
  int local_port_;
  Clock::time_point deadline_;
  const std::atomic<Clock::rep>& stop_deadline_;
};

}  // namespace

void keep_as_event_stream(std::string topic) {
  if (!stream_claim) return;
  stream_claim->topic = std::move(topic);
  stream_claim->joined_at = stream_claim->sends->load();
}

class ConnectionFront::Loop {
 public:
  Loop(int listening, EdgeOptions options, RequestAnswerer answer, RefusalAnswer refusal)
      : listening_(listening), options_(std::move(options)), answer_(std::move(answer)),
        refusal_(std::move(refusal)), stop_deadline_(Clock::time_point::max().time_since_epoch().count()) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("the server cannot watch its connections");
    ::fcntl(listening_, F_SETFL, ::fcntl(listening_, F_GETFL) | O_NONBLOCK);
    watch(listening_);
    watch(wake_);
  }

  ~Loop() {
    for (auto& [fd, connection] : connections_) ::close(fd);
    ::close(epoll_);
    ::close(wake_);
  }

  void stop() {
    stopping_.store(true);
    wake();
  }

  void send_to_streams(const std::string& topic, std::string bytes) {
    {
      std::lock_guard lock(answered_mutex_);
      stream_sends_.push_back(StreamSend{sends_.fetch_add(1), topic, std::move(bytes)});
    }
    wake();
  }

  void run(const std::function<void()>& at_stop_deadline) {
    pool_ = std::make_unique<httplib::ThreadPool>(options_.workers);
    epoll_event events[64];
    auto last_sweep = Clock::now();
    bool stopped = false;
    for (;;) {
      if (stopping_.load() && !stopped) {
        stopped = true;
        begin_stop();
      }
      const auto now = Clock::now();
      if (stopped && (connections_.empty() || now >= stop_deadline())) break;
      const int n = ::epoll_wait(epoll_, events, 64, 50);
      if (n < 0 && errno != EINTR) break;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listening_) {
          accept_all();
        } else if (fd == wake_) {
          std::uint64_t count = 0;
          [[maybe_unused]] const auto r = ::read(wake_, &count, sizeof count);
        } else {
          readable(fd);
        }
      }
      take_back_answered();
      send_streams();
      if (now - last_sweep >= std::chrono::milliseconds(50)) {
        sweep(now);
        last_sweep = now;
      }
    }
    // What is left at the stop's deadline is closed; the answers being
    // written end by the same deadline.
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->second->phase == Phase::answering) {
        ++it;
        continue;
      }
      forget_address(it->second->remote_ip);
      ::close(it->first);
      it = connections_.erase(it);
    }
    if (at_stop_deadline) at_stop_deadline();
    pool_->shutdown();
    pool_.reset();
    take_back_answered();
  }

 private:
  Clock::time_point stop_deadline() const { return Clock::time_point(Clock::duration(stop_deadline_.load())); }

  // Stopping: no new connections; the idle ones closed at once; a request
  // under way gets stop_time to arrive and be answered.
  void begin_stop() {
    stop_deadline_.store((Clock::now() + options_.stop_time).time_since_epoch().count());
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
    std::vector<int> idle;
    for (const auto& [fd, c] : connections_) {
      if (c->phase == Phase::waiting || c->phase == Phase::draining || c->phase == Phase::streaming) idle.push_back(fd);
    }
    for (const int fd : idle) close_connection(fd);
  }

  // streaming: kept open for events after its answer's head (no deadline).
  enum class Phase { waiting, reading, answering, draining, streaming };

  struct Connection {
    explicit Connection(const RequestLimits& limits) : reader(limits) {}
    RequestReader reader;
    Phase phase = Phase::waiting;
    Clock::time_point opened;
    Clock::time_point deadline;
    std::string remote_ip, local_ip;
    int remote_port = 0, local_port = 0;
    std::size_t answered = 0;
    std::size_t drained = 0;
    std::string topic;  // of a streaming connection
  };

  void watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto r = ::write(wake_, &one, sizeof one);
  }

  void forget_address(const std::string& ip) {
    const auto it = per_address_.find(ip);
    if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
  }

  void close_connection(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    forget_address(it->second->remote_ip);
    ::close(fd);
    connections_.erase(it);
  }

  // The refusal answered and the connection closed once the client's
  // remaining bytes are drained (bounded in time and bytes).
  void refuse(int fd, Connection& c, int status, const std::string& reason) {
    send_now(fd, refusal_(status, reason));
    ::shutdown(fd, SHUT_WR);
    c.phase = Phase::draining;
    c.deadline = Clock::now() + kDrainTime;
  }

  void accept_all() {
    for (;;) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(listening_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: the longest idle connection makes room, else
        // the new one waits in the backlog until an answer is written.
        if ((errno == EMFILE || errno == ENFILE) && make_room(nullptr)) continue;
        return;
      }
      auto c = std::make_unique<Connection>(options_.request);
      address_of(address, length, c->remote_ip, c->remote_port);
      sockaddr_storage local{};
      socklen_t local_length = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0) {
        address_of(local, local_length, c->local_ip, c->local_port);
      }
      // Answers go out at once, not after the peer's delayed acknowledgement.
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

      if (per_address_[c->remote_ip] >= options_.connections_per_address && !make_room(&c->remote_ip)) {
        send_now(fd, refusal_(503, "too many connections from this address"));
        ::close(fd);
        continue;
      }
      if (connections_.size() >= options_.connections && !make_room(nullptr)) {
        send_now(fd, refusal_(503, "the server has too many connections"));
        ::close(fd);
        continue;
      }
      ++per_address_[c->remote_ip];
      c->opened = Clock::now();
      c->deadline = c->opened + options_.idle;
      watch(fd);
      connections_.emplace(fd, std::move(c));
    }
  }

  // At a cap of connections (in all, or from `address`), the one that has
  // waited longest without a request under way is closed, else the oldest
  // still sending its request: a new client always gets in, and those that
  // hold connections open lose their oldest. False when every connection
  // is being answered.
  bool make_room(const std::string* address) {
    int oldest = -1;
    for (const Phase phase : {Phase::draining, Phase::waiting, Phase::streaming, Phase::reading}) {
      Clock::time_point since = Clock::time_point::max();
      for (const auto& [fd, c] : connections_) {
        if (address && c->remote_ip != *address) continue;
        if (c->phase == phase && c->opened < since) {
          since = c->opened;
          oldest = fd;
        }
      }
      if (oldest >= 0) break;
    }
    if (oldest < 0) return false;
    close_connection(oldest);
    return true;
  }

  void readable(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char buffer[kReadBytes];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      close_connection(fd);
      return;
    }
    if (c.phase == Phase::draining) {
      c.drained += static_cast<std::size_t>(n);
      if (c.drained > kDrainBytes) close_connection(fd);
      return;
    }
    // A stream's client sends nothing more: what it sends ends the stream.
    if (c.phase == Phase::streaming) {
      close_connection(fd);
      return;
    }
    take(fd, c, std::string_view(buffer, static_cast<std::size_t>(n)));
  }

  // The next bytes of the connection's request.
  void take(int fd, Connection& c, std::string_view bytes) {
    const bool was_started = c.reader.started();
    const auto before = c.reader.state();
    const auto state = c.reader.feed(bytes);
    if (!was_started && c.reader.started()) {
      c.phase = Phase::reading;
      c.deadline = Clock::now() + options_.head_time;
    }
    if (state == RequestReader::State::refused) {
      refuse(fd, c, c.reader.refusal().status, c.reader.refusal().reason);
    } else if (state == RequestReader::State::body && before != RequestReader::State::body) {
      c.deadline = Clock::now() + options_.body_time;
      if (c.reader.take_continue()) send_now(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    } else if (state == RequestReader::State::done) {
      answer(fd, c);
    }
  }

  void answer(int fd, Connection& c) {
    c.phase = Phase::answering;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    ++c.answered;
    const bool last = c.answered >= options_.requests_per_connection;
    Connection* connection = &c;
    pool_->enqueue([this, fd, connection, last] {
      bool keep = false;
      StreamClaim claim;
      claim.sends = &sends_;
      stream_claim = &claim;
      try {
        AnswerStream stream(fd, connection->reader.request(), connection->remote_ip, connection->remote_port,
                            connection->local_ip, connection->local_port, Clock::now() + options_.answer_time,
                            stop_deadline_);
        keep = answer_(stream, last || stopping_.load()) && !last;
      } catch (...) {
        keep = false;
        claim.topic.reset();
      }
      stream_claim = nullptr;
      {
        std::lock_guard lock(answered_mutex_);
        answered_.push_back(Answered{fd, keep, std::move(claim.topic), claim.joined_at});
      }
      wake();
    });
  }

  // Connections whose answer was written: closed, or read again for their
  // next request (which may have come already).
  void take_back_answered() {
    std::vector<Answered> answered;
    {
      std::lock_guard lock(answered_mutex_);
      answered.swap(answered_);
    }
    for (auto& [fd, keep, topic, joined_at] : answered) {
      const auto it = connections_.find(fd);
      if (it == connections_.end()) continue;
      if (topic && !stopping_.load()) {
        // Watched only to see the client close it.
        Connection& c = *it->second;
        c.phase = Phase::streaming;
        c.topic = std::move(*topic);
        c.deadline = Clock::time_point::max();
        watch(fd);
        // The events given since the stream was asked for, sent before the
        // front took it (to no one, then), in their order.
        bool sent = true;
        for (const StreamSend& earlier : recent_sends_) {
          if (sent && earlier.number >= joined_at && earlier.topic == c.topic) sent = send_now(fd, earlier.bytes);
        }
        if (!sent) close_connection(fd);
        continue;
      }
      if (!keep || stopping_.load()) {
        forget_address(it->second->remote_ip);
        ::close(fd);
        connections_.erase(it);
        continue;
      }
      Connection& c = *it->second;
      std::string leftover = c.reader.take_leftover();
      c.reader = RequestReader(options_.request);
      c.phase = Phase::waiting;
      c.deadline = Clock::now() + options_.idle;
      watch(fd);
      if (!leftover.empty()) take(fd, c, leftover);
    }
  }

  // The events given to send_to_streams, to the streams on their topic.
  void send_streams() {
    std::vector<StreamSend> sends;
    {
      std::lock_guard lock(answered_mutex_);
      sends.swap(stream_sends_);
    }
    for (StreamSend& send : sends) {
      std::vector<int> failed;
      for (const auto& [fd, c] : connections_) {
        if (c->phase == Phase::streaming && c->topic == send.topic && !send_now(fd, send.bytes)) failed.push_back(fd);
      }
      for (const int fd : failed) close_connection(fd);
      // Kept a while for the streams being opened meanwhile.
      recent_sends_.push_back(std::move(send));
      if (recent_sends_.size() > kRecentSends) recent_sends_.pop_front();
    }
  }

  // Deadlines: an idle connection is closed, a request that is late is
  // answered 408, a drained one is closed.
  void sweep(Clock::time_point now) {
    std::vector<int> late;
    for (const auto& [fd, c] : connections_) {
      if (c->phase != Phase::answering && c->deadline <= now) late.push_back(fd);
    }
    for (const int fd : late) {
      Connection& c = *connections_.at(fd);
      if (c.phase == Phase::reading) {
        const bool head = c.reader.state() == RequestReader::State::head;
        refuse(fd, c, 408,
               head ? "the request's head did not come within " + std::to_string(options_.head_time.count()) + " ms"
                    : "the request's body did not come within " + std::to_string(options_.body_time.count()) + " ms");
      } else {
        close_connection(fd);
      }
    }
  }

  int listening_;
  EdgeOptions options_;
  RequestAnswerer answer_;
  RefusalAnswer refusal_;
  int epoll_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<Clock::rep> stop_deadline_;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::map<std::string, std::size_t> per_address_;
  std::unique_ptr<httplib::ThreadPool> pool_;
  struct Answered {
    int fd;
    bool keep;
    std::optional<std::string> topic;  // kept as a stream on it
    std::uint64_t joined_at;           // the first event it is to have
  };
  // An event for the streams on a topic, numbered in the order given.
  struct StreamSend {
    std::uint64_t number;
    std::string topic;
    std::string bytes;
  };
  // The events a stream opened meanwhile may still be owed: far more than
  // a stream's answer takes to be handed over.
  static constexpr std::size_t kRecentSends = 1024;
  std::mutex answered_mutex_;  // guards answered_ and stream_sends_
  std::vector<Answered> answered_;
  std::vector<StreamSend> stream_sends_;
  std::atomic<std::uint64_t> sends_{0};
  std::deque<StreamSend> recent_sends_;  // the epoll thread's
};

ConnectionFront::ConnectionFront(int listening, EdgeOptions options, RequestAnswerer answer, RefusalAnswer refusal)
    : loop_(std::make_unique<Loop>(listening, std::move(options), std::move(answer), std::move(refusal))) {}

ConnectionFront::~ConnectionFront() = default;

void ConnectionFront::run(const std::function<void()>& at_stop_deadline) { loop_->run(at_stop_deadline); }
void ConnectionFront::stop() { loop_->stop(); }
void ConnectionFront::send_to_streams(const std::string& topic, std::string bytes) {
  loop_->send_to_streams(topic, std::move(bytes));
}

}  // namespace zor::web
