/*
 * Reads one HTTP request from pieces of any size and rebuilds it in request_ with its body
 * unchunked and inflated. State goes from head to body to done, or to refused from either of the
 * first two. read_head keeps the headers to pass on and takes in those that frame the body,
 * frame_body decides how the body ends, and finish decodes it and puts the request together. The
 * readers shorten the caller's view as they consume it, so what remains after the request lands in
 * leftover_.
 */
#include "web/request_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zor::web {

namespace {

// Bounds a chunk's size line, extensions included, and the line end after its data.
constexpr std::size_t kChunkLineBytes = 1024;
// Below this an inflated body is small whatever its ratio.
constexpr std::size_t kRatioFreeBytes = 64 * 1024;

// Compares without regard to case. The casts are needed because tolower is undefined for a
// negative char.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool starts_with_text(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && same_text(text.substr(0, start.size()), start);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A line without its line end ("\n" or "\r\n").
std::string_view without_line_end(std::string_view line) {
  // The order matters: the carriage return is last only once the newline is gone. A bare newline
  // is accepted as a line end too.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_token_character(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string body_limit_text(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace

// A refusal is final: feed has no branch for this state, so later bytes are dropped and the same
// state comes back.
RequestReader::State RequestReader::refuse(int status, std::string reason) {
  state_ = State::refused;
  refusal_ = {status, std::move(reason)};
  return state_;
}

RequestReader::State RequestReader::feed(std::string_view bytes) {
  if (state_ == State::done) {
    leftover_.append(bytes);
    return state_;
  }
  // These are separate tests, not else branches, because one piece may hold the head, the whole
  // body and the start of the next request.
  if (state_ == State::head) read_head(bytes);
  if (state_ == State::body) read_body(bytes);
  if (state_ == State::done) leftover_.append(bytes);
  return state_;
}

// True at most once, and only while the body is still awaited. If the body came along with the
// head, the state is already done and there is nothing to ask for.
bool RequestReader::take_continue() {
  if (!wants_continue_ || state_ != State::body) return false;
  wants_continue_ = false;
  return true;
}

// A line may arrive over several calls: head_ gathers the bytes and line_start_ marks where the
// unfinished line begins.
RequestReader::State RequestReader::read_head(std::string_view& bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
    const bool in_request_line = method_.empty();
    // Tested before the append, so head_ never grows past its limit. Blank lines ahead of the
    // request count towards it too.
    if (head_.size() + take > limits_.head_bytes) {
      if (in_request_line) return refuse(414, "the request line is longer than " + body_limit_text(limits_.request_line_bytes));
      return refuse(431, "the request's headers are longer than " + body_limit_text(limits_.head_bytes));
    }
    head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (end == std::string_view::npos) {
      // An unfinished line that is already too long is refused now, without waiting for its end.
      if (in_request_line && head_.size() - line_start_ > limits_.request_line_bytes) {
        return refuse(414, "the request line is longer than " + body_limit_text(limits_.request_line_bytes));
      }
      return state_;
    }
    // This view points into head_ and is good only until the next append, so whatever outlives the
    // loop's turn is copied.
    const std::string_view line = without_line_end(std::string_view(head_).substr(line_start_));
    line_start_ = head_.size();

    if (in_request_line) {
      // Blank lines before a request are passed over, as HTTP/1.1 allows.
      if (line.empty()) continue;
      if (line.size() > limits_.request_line_bytes) {
        return refuse(414, "the request line is longer than " + body_limit_text(limits_.request_line_bytes));
      }
      const std::size_t space = line.find(' ');
      if (space == 0 || space == std::string_view::npos) return refuse(400, "the request line is not HTTP");
      for (char c : line.substr(0, space)) {
        if (!is_token_character(static_cast<unsigned char>(c))) return refuse(400, "the request line is not HTTP");
      }
      // A method that is set marks the request line as read, so this must follow the checks above.
      method_ = std::string(line.substr(0, space));
      kept_head_.append(line).append("\r\n");
      continue;
    }
    if (line.empty()) {
      // The body's first byte, if it has come, is now at the front of the view, where feed hands
      // it to read_body.
      frame_body();
      return state_;
    }
    // The request line is not counted. The counter runs on into a chunked body's trailer, so both
    // share one limit.
    if (++lines_ > limits_.header_lines) {
      return refuse(431, "the request has more than " + std::to_string(limits_.header_lines) + " header lines");
    }
    if (line.front() == ' ' || line.front() == '\t') return refuse(400, "a header line is folded onto the next");
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return refuse(400, "a header line has no name");
    const std::string_view name = line.substr(0, colon);
    // A blank before the colon, as in "Host : x", is refused here, since a space is not a token
    // character.
    for (char c : name) {
      if (!is_token_character(static_cast<unsigned char>(c))) return refuse(400, "a header's name is not a token");
    }
    const std::string_view value = trimmed(line.substr(colon + 1));

    // Headers about length, coding and expectation are read but not kept: finish writes a new
    // length for the decoded body, and the old ones would contradict it.
    if (same_text(name, "Content-Length")) {
      std::size_t length = 0;
      // The whole value must be digits: "12a" stops early, "+5" and "-5" do not parse, and a
      // number too large for size_t gives an error.
      const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (value.empty() || error != std::errc() || stop != value.data() + value.size()) {
        return refuse(400, "Content-Length is not a length");
      }
      // A repeated header with the same length is accepted.
      if (content_length_ && *content_length_ != length) return refuse(400, "two different Content-Length headers");
      content_length_ = length;
    } else if (same_text(name, "Transfer-Encoding")) {
      // A second Transfer-Encoding is refused even if it says chunked again.
      if (chunked_ || !same_text(value, "chunked")) return refuse(400, "the only transfer coding taken is chunked");
      chunked_ = true;
    } else if (same_text(name, "Content-Encoding")) {
      if (!coding_.empty()) return refuse(415, "the body has one content coding at most");
      if (same_text(value, "gzip") || same_text(value, "x-gzip")) {
        coding_ = "gzip";
      } else if (same_text(value, "deflate")) {
        coding_ = "deflate";
      } else if (!same_text(value, "identity")) {
        return refuse(415, "the body's content coding is gzip, deflate or none");
      }
    } else if (same_text(name, "Expect")) {
      if (!same_text(value, "100-continue")) return refuse(417, "the only expectation met is 100-continue");
      wants_continue_ = true;
    } else if (same_text(name, "Content-Type") && starts_with_text(value, "application/x-www-form-urlencoded")) {
      // No path of the API takes a form: parameters come from the query
      // alone, and a body sent with a form's type (curl --data-binary sends
      // a plan so) is the plan's text.
      kept_head_.append(name).append(": text/plain\r\n");
    } else {
      kept_head_.append(line).append("\r\n");
    }
  }
  return state_;
}

// Settles how the body ends once the headers are complete. Chunks together with a length are
// refused because the two could disagree on where the next request starts.
RequestReader::State RequestReader::frame_body() {
  if (chunked_ && content_length_) return refuse(400, "a body has either chunks or a Content-Length, not both");
  if (chunked_) {
    state_ = State::body;
    return state_;
  }
  if (content_length_) {
    // Refused on the declared length, before a byte of the body is stored.
    if (*content_length_ > limits_.body_bytes) {
      return refuse(413, "the request body is larger than " + body_limit_text(limits_.body_bytes));
    }
    if (*content_length_ == 0) return finish();
    state_ = State::body;
    return state_;
  }
  // For other methods no length means no body, so the request ends at the blank line.
  if (method_ == "POST" || method_ == "PUT" || method_ == "PATCH") {
    return refuse(411, "a request with a body gives its Content-Length or sends it in chunks");
  }
  return finish();
}

RequestReader::State RequestReader::read_body(std::string_view& bytes) {
  if (chunked_) return read_chunks(bytes);
  // body_ never exceeds the declared length, so the subtraction cannot wrap. With a length of 10,
  // 4 bytes held and 20 arriving, 6 are taken and 14 stay for leftover_.
  const std::size_t take = std::min(*content_length_ - body_.size(), bytes.size());
  body_.append(bytes.substr(0, take));
  bytes.remove_prefix(take);
  if (body_.size() == *content_length_) finish();
  return state_;
}

// Goes round size, data and data_end until a size of 0 leads to the trailer, whose blank line
// finishes the request. "5", "hello", an empty line, "0" and an empty line give a body of 5 bytes.
RequestReader::State RequestReader::read_chunks(std::string_view& bytes) {
  while (!bytes.empty() && state_ == State::body) {
    if (chunk_part_ == ChunkPart::data) {
      const std::size_t take = std::min(chunk_left_, bytes.size());
      body_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      chunk_left_ -= take;
      if (chunk_left_ == 0) chunk_part_ = ChunkPart::data_end;
      continue;
    }
    // A line: a chunk's size, the line end after its data, or a trailer line.
    const std::size_t end = bytes.find('\n');
    const std::size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::size_t most = chunk_part_ == ChunkPart::trailer ? limits_.head_bytes : kChunkLineBytes;
    if (chunk_line_.size() + take > most) {
      if (chunk_part_ == ChunkPart::trailer) {
        return refuse(431, "the request's trailer is longer than " + body_limit_text(limits_.head_bytes));
      }
      return refuse(400, "a chunk's size line is longer than " + body_limit_text(kChunkLineBytes));
    }
    // A line cut off by the end of the piece waits in chunk_line_ for the next call.
    chunk_line_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (end == std::string_view::npos) return state_;
    // A copy, because the clear below would leave a view without its text.
    const std::string line(without_line_end(chunk_line_));
    chunk_line_.clear();

    switch (chunk_part_) {
      case ChunkPart::size: {
        // Anything after a semicolon is a chunk extension and is ignored; without one, find gives
        // npos and the whole line is kept.
        const std::string_view size_text = trimmed(std::string_view(line).substr(0, line.find(';')));
        std::size_t size = 0;
        // "1A" gives 26, while "0x10" stops at the x and is refused.
        const auto [stop, error] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
        if (size_text.empty() || error != std::errc() || stop != size_text.data() + size_text.size()) {
          return refuse(400, "a chunk's size is not a hexadecimal number");
        }
        // Subtracting instead of adding keeps a huge size from overflowing. With a limit of 100
        // and 90 bytes held, a chunk of 10 passes and one of 11 does not.
        if (size > limits_.body_bytes - body_.size()) {
          return refuse(413, "the request body is larger than " + body_limit_text(limits_.body_bytes));
        }
        if (size == 0) {
          chunk_part_ = ChunkPart::trailer;
        } else {
          chunk_left_ = size;
          chunk_part_ = ChunkPart::data;
        }
        break;
      }
      case ChunkPart::data_end:
        if (!line.empty()) return refuse(400, "a chunk is longer than its size");
        chunk_part_ = ChunkPart::size;
        break;
      case ChunkPart::trailer:
        if (line.empty()) return finish();
        // Trailer lines are measured and then dropped; none reaches the rebuilt request.
        trailer_bytes_ += line.size();
        if (trailer_bytes_ + head_.size() > limits_.head_bytes || ++lines_ > limits_.header_lines) {
          return refuse(431, "the request's headers and trailer are longer than " + body_limit_text(limits_.head_bytes));
        }
        break;
      case ChunkPart::data: break;
    }
  }
  return state_;
}

// Runs once the whole body is in, since the inflating works on the complete data.
RequestReader::State RequestReader::finish() {
  std::string body;
  if (coding_.empty()) {
    body = std::move(body_);
  } else {
    bool too_large = false;
    auto inflated = inflated_body(body_, coding_, limits_.body_bytes, &too_large);
    // This must be tested before the missing result, because an output that is too large also
    // comes back as nullopt.
    if (too_large) return refuse(413, "the request body inflates to more than " + body_limit_text(limits_.body_bytes));
    if (!inflated) return refuse(400, "the request body is not " + coding_ + " data");
    // The division drops the remainder: at a ratio of 100, 1,000 bytes inflating to 99,999 pass
    // and to 100,000 are refused. The max guards against dividing by zero.
    if (inflated->size() > kRatioFreeBytes && inflated->size() / std::max<std::size_t>(1, body_.size()) >= limits_.inflate_ratio) {
      return refuse(413, "the request body inflates more than " + std::to_string(limits_.inflate_ratio) + " times");
    }
    body = std::move(*inflated);
  }
  body_.clear();
  request_ = std::move(kept_head_);
  // An empty body still gets a length of 0 if the client framed one; a plain GET gets no such
  // header.
  if (!body.empty() || content_length_ || chunked_) request_ += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request_ += "\r\n";
  request_ += body;
  state_ = State::done;
  return state_;
}

// zlib's inflate, stopped as soon as the output would pass `most`.
std::optional<std::string> inflated_body(std::string_view compressed, const std::string& coding, std::size_t most,
                                         bool* too_large) {
  *too_large = false;
  z_stream stream{};
  // 15 is the largest window with a zlib wrapper, which is what HTTP's deflate means; adding 16
  // asks for a gzip wrapper instead.
  if (inflateInit2(&stream, coding == "gzip" ? 15 + 16 : 15) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // Damaged data ends the loop here with a status other than Z_STREAM_END, which the last test
    // turns into nullopt.
    if (status != Z_OK && status != Z_STREAM_END) break;
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // Tested before the append, so the output held never passes the limit, however far the data
    // would expand.
    if (out.size() + produced > most) {
      *too_large = true;
      break;
    }
    out.append(buffer, produced);
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) break;  // the data ended before the stream did
  }
  inflateEnd(&stream);
  // Only a stream that reached its own end counts; cut-off data leaves the status at Z_OK or an
  // error.
  if (*too_large || status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace zor::web
