#pragma once

// The server's front: one thread that accepts the connections and reads
// each request (RequestReader) under the edge's deadlines, and a pool of
// workers that answer complete requests. A connection that is idle, slow or
// still sending costs a buffer and no worker, so clients that hold many
// connections open cannot starve the others. The front also bounds the
// connections, in all and from one address, and closes what it refuses
// after answering it.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "web/request_reader.h"

namespace zor::web {

// Answers one complete request read from `stream` (the request in memory,
// the answer to the socket): whether the connection stays open after it.
// `last`: the connection is closed after this answer whatever it asks.
using RequestAnswerer = std::function<bool(httplib::Stream& stream, bool last)>;
// The whole answer (status line, headers, body) to a refused request; the
// connection is closed after it.
using RefusalAnswer = std::function<std::string(int status, const std::string& reason)>;

class ConnectionFront {
 public:
  // `listening`: the bound, listening socket (the front makes it
  // non-blocking; its owner closes it).
  ConnectionFront(int listening, EdgeOptions options, RequestAnswerer answer, RefusalAnswer refusal);
  ~ConnectionFront();
  ConnectionFront(const ConnectionFront&) = delete;
  ConnectionFront& operator=(const ConnectionFront&) = delete;

  // Serves until stop(): then closes the idle connections, lets the
  // requests under way finish within stop_time, calls `at_stop_deadline`
  // (to end what the answers still wait for) and returns once the answers
  // are written (their writing bounded by the same time).
  void run(const std::function<void()>& at_stop_deadline = {});
  // From any thread, also before run().
  void stop();

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace zor::web
