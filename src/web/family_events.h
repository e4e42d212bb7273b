#pragma once

// The families' change events: an open page asks for them once
// (GET /api/events, text/event-stream) and hears each save, restore, rename
// and delete of a family it may see, made through this server or another
// server on the same database, so a tab that is behind can say so. The
// stream is kept by the connection front, which holds it without a worker.
//
// A page with the token, or an administrator's, hears of every family (the
// families' topic); a planner's or an assistant's page hears only of the
// families its account sees (the account's own topic).

#include <httplib.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "workspace/workspace.h"

namespace zor::web {

class ConnectionFront;

// The stream topic of the families' events.
inline constexpr const char* kFamilyEventsTopic = "families";

// The stream topic of one account's events.
std::string account_events_topic(std::int64_t account_id);

// The notice's event to the streams that may hear of it: the families'
// topic and the topics of the notice's audience.
void send_family_event(ConnectionFront& front, const workspace::FamilyNotice& notice);

// One event as the stream sends it after its head: the event's lines
// framed as a chunk of the chunked answer.
std::string family_event_bytes(const nlohmann::json& event);

// Answers the request with the stream's head and `first` event; the
// connection then stays open as a stream of the events on `topic` (a HEAD
// request gets the head alone).
void answer_family_events(const httplib::Request& req, httplib::Response& res, const nlohmann::json& first,
                          const std::string& topic = kFamilyEventsTopic);

}  // namespace zor::web
