#pragma once

// The one error type of the API: the answer's status, the field it is about
// (a path into the request body, e.g. "plan.children[1].cost_groups[2].years",
// lists counted from 1 as in the plan document; empty when it is about the
// request as a whole) and the reason in words.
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
    nlohmann::ordered_json body{{"error", {{"status", status_}, {"field", field_}, {"reason", reason_}}}};
    for (auto it = extra_.begin(); it != extra_.end(); ++it) body[it.key()] = it.value();
    return body;
  }

 private:
  int status_;
  std::string field_;
  std::string reason_;
  nlohmann::ordered_json extra_;
};

}  // namespace zor::web
