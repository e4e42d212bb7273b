#pragma once

// One HTTP/1.1 request read off a connection under the edge's limits, before
// any of the server's work sees it: the head's bytes and lines, the body's
// decoded bytes whatever its framing (a length, chunks) and its coding
// (gzip, deflate), and the ratio of an inflated body to its compressed
// bytes. What passes is given on as one request in memory with a plain
// length (no chunks, no coding); what does not is a refusal with the status
// to answer (400, 411, 413, 414, 415, 431).
//
// The HTTP library reads every header before any of its callbacks and
// applies its body cap to a stated length only (not to chunks, nor to a
// body without a length, nor to what an inflated body grows to), so the
// server reads requests with this reader and hands the library only what
// fits. It is fed bytes as they come, so that a connection waiting for more
// costs its buffer and no thread.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zor::web {

struct RequestLimits {
  std::size_t head_bytes = 16 * 1024;   // the request line, the headers and a chunked body's trailer
  std::size_t header_lines = 100;       // header lines (and trailer lines) at most
  std::size_t request_line_bytes = 8 * 1024;
  std::size_t body_bytes = 1 << 20;     // the body as the handler reads it: unchunked, inflated
  std::size_t inflate_ratio = 200;      // an inflated body over 64 KiB: its bytes per compressed byte at most
};

// The edge's limits of a connection (connection_front.h).
struct EdgeOptions {
  RequestLimits request;
  std::chrono::milliseconds idle{2000};       // waiting for a request's first byte; then closed without a word
  std::chrono::milliseconds head_time{10000}; // the head, from its first byte: then 408
  std::chrono::milliseconds body_time{30000}; // the body, from the head's end: then 408
  std::chrono::milliseconds answer_time{20000};  // writing one answer to a client that does not read it
  std::chrono::milliseconds stop_time{1500};  // answers in flight at a stop finish writing within this
  // Open at once in all, and from one address: beyond, the longest idle is
  // closed (503 when all are being answered).
  std::size_t connections = 1000;
  std::size_t connections_per_address = 128;
  // The workers answer complete requests only (an idle or slow connection
  // holds none); a risk request waiting for its turn waits on one.
  std::size_t workers = 64;
  std::size_t requests_per_connection = 1000;
};

// Why a request was refused, as the edge answers it.
struct Refusal {
  int status = 400;
  std::string reason;
};

class RequestReader {
 public:
  explicit RequestReader(const RequestLimits& limits) : limits_(limits) {}

  enum class State { head, body, done, refused };

  // Takes the next bytes of the connection. Bytes past the end of this
  // request (a pipelined next request) are kept as leftover().
  State feed(std::string_view bytes);
  State state() const { return state_; }
  // True once any byte of this request has come.
  bool started() const { return !head_.empty() || state_ != State::head; }

  // The head is read and the client waits for "100 Continue" before it
  // sends the body; true once, when it is time to send that.
  bool take_continue();

  // After done: the request as the library reads it (the head with the
  // framing headers replaced by the decoded body's Content-Length, then the
  // body) and the bytes that followed it.
  const std::string& request() const { return request_; }
  std::string take_leftover() { return std::move(leftover_); }
  // After refused: the status and the reason.
  const Refusal& refusal() const { return refusal_; }

 private:
  State refuse(int status, std::string reason);
  State read_head(std::string_view& bytes);
  State frame_body();
  State read_body(std::string_view& bytes);
  State read_chunks(std::string_view& bytes);
  State finish();

  RequestLimits limits_;
  State state_ = State::head;
  Refusal refusal_;

  std::string head_;        // the head's bytes so far
  std::size_t lines_ = 0;   // its header lines so far
  std::size_t line_start_ = 0;

  // The head's framing.
  std::string method_;
  std::string kept_head_;   // the request line and the headers the library is given
  std::optional<std::size_t> content_length_;
  bool chunked_ = false;
  std::string coding_;      // "", "gzip" or "deflate"
  bool wants_continue_ = false;

  // The body as it came (chunks undone) and the chunk being read.
  std::string body_;
  enum class ChunkPart { size, data, data_end, trailer } chunk_part_ = ChunkPart::size;
  std::string chunk_line_;
  std::size_t chunk_left_ = 0;
  std::size_t trailer_bytes_ = 0;

  std::string request_;
  std::string leftover_;
};

// The body inflated from gzip or deflate ("gzip", "deflate"), at most
// `most` bytes: nothing when it is damaged or would grow past `most`.
std::optional<std::string> inflated_body(std::string_view compressed, const std::string& coding, std::size_t most,
                                         bool* too_large);

}  // namespace zor::web
