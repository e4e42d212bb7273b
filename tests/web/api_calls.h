#pragma once

// The API's calls as the tests make them: a method, a path, a JSON body;
// the answer's status, its JSON (null when it is not JSON) and its headers.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "web_server_process.h"

namespace zortest {

using Json = nlohmann::ordered_json;

struct Answer {
  int status = 0;  // 0: no answer (the connection failed)
  Json body;
  std::string bytes;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  // For failure messages: the status and the body.
  std::string shown() const { return std::to_string(status) + " " + bytes; }
};

inline Answer answer_of(const httplib::Result& result) {
  Answer a;
  if (!result) return a;
  a.status = result->status;
  a.bytes = result->body;
  a.headers = result->headers;
  a.body = Json::parse(result->body, nullptr, false);
  if (a.body.is_discarded()) a.body = nullptr;
  return a;
}

inline Answer call(httplib::Client& client, const std::string& method, const std::string& path,
                   const Json& body = nullptr, const httplib::Headers& headers = {}) {
  const std::string text = body.is_null() ? std::string() : body.dump();
  if (method == "GET") return answer_of(client.Get(path, headers));
  if (method == "POST") return answer_of(client.Post(path, headers, text, "application/json"));
  if (method == "PUT") return answer_of(client.Put(path, headers, text, "application/json"));
  if (method == "PATCH") return answer_of(client.Patch(path, headers, text, "application/json"));
  if (method == "DELETE") return answer_of(client.Delete(path, headers, text, "application/json"));
  throw std::runtime_error("no such method " + method);
}

// The plan of a JSON plan document on a date, as the plan document's reader
// and the date resolve it.
inline zor::Plan plan_of(const Json& plan, const zor::CalendarDate& date) {
  return zor::resolve_plan(zor::read_plan_document_json(plan.dump()), date);
}

// The error's field and reason, as "field: reason".
inline std::string error_of(const Answer& a) {
  if (!a.body.is_object() || !a.body.contains("error")) return "(no error) " + a.shown();
  return a.body["error"]["field"].get<std::string>() + ": " + a.body["error"]["reason"].get<std::string>();
}

}  // namespace zortest
