#include "web/family_events.h"

#include <cstdio>
#include <memory>

#include "web/connection_front.h"

namespace zor::web {

namespace {

// An event of the stream: its name and its data on one line.
std::string event_text(const nlohmann::json& event) {
  return "event: family\ndata: " + event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

}  // namespace

std::string account_events_topic(std::int64_t account_id) {
  return std::string(kFamilyEventsTopic) + "/account/" + std::to_string(account_id);
}

void send_family_event(ConnectionFront& front, const workspace::FamilyNotice& notice) {
  const std::string bytes = family_event_bytes(
      nlohmann::json{{"family_id", notice.family_id}, {"change", notice.change}, {"revision", notice.revision}});
  front.send_to_streams(kFamilyEventsTopic, bytes);
  for (const std::int64_t account : notice.audience) front.send_to_streams(account_events_topic(account), bytes);
}

std::string family_event_bytes(const nlohmann::json& event) {
  const std::string text = event_text(event);
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", text.size());
  return size + text + "\r\n";
}

void answer_family_events(const httplib::Request& req, httplib::Response& res, const nlohmann::json& first,
                          const std::string& topic) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  if (req.method != "HEAD") keep_as_event_stream(topic);
  // The library writes the head and the first event as a chunk; the
  // provider then ends the library's part without the last chunk, so the
  // answer stays open for the front to write the next events into.
  auto text = std::make_shared<std::string>(event_text(first));
  res.set_chunked_content_provider("text/event-stream", [text](std::size_t, httplib::DataSink& sink) {
    sink.write(text->data(), text->size());
    return false;
  });
}

}  // namespace zor::web
