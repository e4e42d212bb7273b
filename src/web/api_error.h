#pragma once

// The one error type of the API: the answer's status, the field it is about
// (a path into the request body, e.g. "plan.children[0].cost_groups[1].years";
// empty when it is about the request as a whole) and the reason in words.
// Handlers throw it; the server turns it into the JSON answer in one place.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace zor::web {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string field, std::string reason, nlohmann::ordered_json extra = nlohmann::ordered_json::object())
      : std::runtime_error(reason), status_(status), field_(std::move(field)), reason_(std::move(reason)),
        extra_(std::move(extra)) {}

  int status() const { return status_; }
  const std::string& field() const { return field_; }
  const std::string& reason() const { return reason_; }
  // More members of the answer, e.g. the current revision of a 409.
  const nlohmann::ordered_json& extra() const { return extra_; }

  // {"error": {"status": 400, "field": "...", "reason": "..."}, ...extra}
  nlohmann::ordered_json answer() const {
    nlohmann::ordered_json body = extra_;
    body["error"] = {{"status", status_}, {"field", field_}, {"reason", reason_}};
    return body;
  }

 private:
  int status_;
  std::string field_;
  std::string reason_;
  nlohmann::ordered_json extra_;
};

}  // namespace zor::web
