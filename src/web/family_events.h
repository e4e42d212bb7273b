#pragma once

// The family's change events: an open page asks for them
// (GET /api/families/ID/events, text/event-stream) and hears each save,
// restore, rename and delete of that family made through this server, so a
// tab that is behind can say so. The stream is kept by the connection
// front, which holds it without a worker.

#include <httplib.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zor::web {

// The stream topic of one family's events.
std::string family_events_topic(std::int64_t family_id);

// One event as the stream sends it after its head: the event's lines
// framed as a chunk of the chunked answer.
std::string family_event_bytes(const nlohmann::json& event);

// Answers the request with the stream's head and `first` event; the
// connection then stays open as the family's stream.
void answer_family_events(httplib::Response& res, std::int64_t family_id, const nlohmann::json& first);

}  // namespace zor::web
