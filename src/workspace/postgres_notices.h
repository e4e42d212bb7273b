#pragma once

// The servers' notices of changed families on one PostgreSQL database: a
// notice is a NOTIFY on one channel, and each server keeps one connection
// LISTENing on it, on a thread of its own, which connects again after the
// database was lost. A server does not hear its own notices back.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "workspace/workspace.h"

namespace zor::workspace::pg {

inline constexpr const char* kNoticeChannel = "zorweb_families";

// A notice's payload, one line of words: the sending server, the family,
// the revision, the change, and the audience's account numbers separated
// by commas ("-" for none).
std::string notice_payload(std::string_view origin, const FamilyNotice& notice);
// The sender and the notice of a payload; nothing for one that is not a
// notice's (another program on the channel).
std::optional<std::pair<std::string, FamilyNotice>> notice_of(std::string_view payload);

// A word no other server's notices carry, to tell this one's apart.
std::string new_origin();

class NoticeChannel {
 public:
  // How long a server waits before connecting again after it lost the
  // database.
  static constexpr int kReconnectMs = 500;

  // Starts listening on the database at `address` for the notices of other
  // origins than `origin`, handing each to `listener`.
  NoticeChannel(std::string address, std::string origin, NoticeListener listener);
  // Stops listening and waits for the thread.
  ~NoticeChannel();
  NoticeChannel(const NoticeChannel&) = delete;
  NoticeChannel& operator=(const NoticeChannel&) = delete;

 private:
  void listen();
  // Waits for the socket to be readable, or the stop, or `milliseconds`
  // (forever when negative); false when stopped.
  bool wait(int socket, int milliseconds) const;

  std::string address_;
  std::string origin_;
  NoticeListener listener_;
  int stop_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zor::workspace::pg
