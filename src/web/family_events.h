#pragma once

// The families' change events: an open page asks for them once
// (GET /api/events, text/event-stream) and hears each save, restore, rename
// and delete of a family made through this server, so a tab that is behind
// can say so. The stream is kept by the connection front, which holds it
// without a worker.

#include <httplib.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zor::web {

// The stream topic of the families' events.
inline constexpr const char* kFamilyEventsTopic = "families";

// One event as the stream sends it after its head: the event's lines
// framed as a chunk of the chunked answer.
std::string family_event_bytes(const nlohmann::json& event);

// Answers the request with the stream's head and `first` event; the
// connection then stays open as a stream of the families' events (a HEAD
// request gets the head alone).
void answer_family_events(const httplib::Request& req, httplib::Response& res, const nlohmann::json& first);

}  // namespace zor::web
