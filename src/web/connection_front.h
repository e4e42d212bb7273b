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

// Called while a request is answered, on the worker answering it: once the
// answer's head and first bytes are written, its connection stays open as a
// stream of events on `topic` (no longer read for requests). A stream holds
// no worker: the front writes what send_to_streams() gives it, closes it
// when the client does, at a stop, or to make room like an idle one.
void keep_as_event_stream(std::string topic);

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
  // From any thread: `bytes` written as they are to every connection kept
  // as a stream on `topic`. A stream that cannot take them at once is closed.
  void send_to_streams(const std::string& topic, std::string bytes);

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace zor::web
