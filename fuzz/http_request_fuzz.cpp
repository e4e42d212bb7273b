// Fuzzes what the server reads before any of its work: the request's head
// and body under the edge's limits (RequestReader), fed in pieces whose
// sizes the input chooses, then the body's text as the endpoints read it:
// UTF-8 (a byte order mark passed over), then as a plan text through the
// plan document's reader and as a JSON body, both under the plan texts'
// limits (nesting, values, lists, a JSON key given twice).
// Checked on the way: the pieces do not change the outcome; a request that
// passes is one plain request within the limits (no chunks, no coding, its
// Content-Length the body's size); a refusal is one of the edge's statuses.
//
// The input: one byte that chooses the pieces' sizes, then the bytes of the
// connection.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "planfile/plan_document.h"
#include "planfile/plan_limits.h"
#include "textcodes/entered_text.h"
#include "web/request_reader.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "http_request_fuzz: %s\n", what);
    std::abort();
  }
}

// Small limits, so that every refusal is in reach.
zor::web::RequestLimits fuzz_limits() {
  zor::web::RequestLimits limits;
  limits.head_bytes = 2048;
  limits.header_lines = 16;
  limits.request_line_bytes = 512;
  limits.body_bytes = 8192;
  limits.inflate_ratio = 20;
  return limits;
}

zor::web::RequestReader read_in_pieces(std::string_view bytes, unsigned seed) {
  zor::web::RequestReader reader(fuzz_limits());
  std::size_t piece = 1 + seed % 13;
  while (!bytes.empty()) {
    const std::size_t n = std::min(piece, bytes.size());
    reader.feed(bytes.substr(0, n));
    bytes.remove_prefix(n);
    piece = 1 + (piece * 7 + seed) % 29;
  }
  return reader;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void check_passed(const zor::web::RequestReader& reader) {
  const zor::web::RequestLimits limits = fuzz_limits();
  const std::string& request = reader.request();
  const std::size_t end = request.find("\r\n\r\n");
  require(end != std::string::npos, "a passed request has no end of head");
  const std::string head = lower(std::string_view(request).substr(0, end + 2));
  const std::string body = request.substr(end + 4);
  require(head.size() <= limits.head_bytes + 64, "a passed head is over the limit");
  require(body.size() <= limits.body_bytes, "a passed body is over the limit");
  for (const char* framing : {"\r\ntransfer-encoding:", "\r\ncontent-encoding:", "\r\nexpect:"}) {
    require(head.find(framing) == std::string::npos, "a passed head keeps a framing header");
  }
  const std::size_t length = head.find("\r\ncontent-length: ");
  if (length == std::string::npos) {
    require(body.empty(), "a body without a Content-Length");
  } else {
    require(std::stoul(head.substr(length + 18)) == body.size(), "the Content-Length is not the body's size");
    require(head.find("\r\ncontent-length:", length + 2) == std::string::npos, "two Content-Length headers");
  }

  // The body as the endpoints read it: every refusal is the reader's typed
  // error with a reason, a limit by its name.
  const std::string_view text = zor::without_byte_order_mark(body);
  if (!zor::is_utf8(text)) return;
  try {
    (void)zor::read_plan_document_any(text);
  } catch (const zor::PlanLimitError& e) {
    require(!e.limit().empty(), "a plan text refused at a limit without its name");
  } catch (const zor::PlanFileError& e) {
    require(!e.reason().empty(), "a plan text refused without a reason");
  }
  try {
    (void)zor::planfile::json_within_limits(text, 1);
  } catch (const zor::PlanLimitError& e) {
    require(!e.limit().empty(), "a JSON body refused at a limit without its name");
  } catch (const zor::PlanFileError& e) {
    require(!e.reason().empty(), "a JSON body refused without a reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  zor::web::RequestReader whole(fuzz_limits());
  whole.feed(bytes);
  const zor::web::RequestReader pieces = read_in_pieces(bytes, seed);
  require(whole.state() == pieces.state(), "the pieces changed the outcome");
  if (whole.state() == zor::web::RequestReader::State::done) {
    require(whole.request() == pieces.request(), "the pieces changed the request");
    check_passed(whole);
  } else if (whole.state() == zor::web::RequestReader::State::refused) {
    const int status = whole.refusal().status;
    require(status == pieces.refusal().status, "the pieces changed the refusal");
    require(status == 400 || status == 411 || status == 413 || status == 414 || status == 415 || status == 417 ||
                status == 431,
            "a refusal the edge does not give");
    require(!whole.refusal().reason.empty(), "a refusal without a reason");
  }
  return 0;
}
