#pragma once

// The settings of one request by name, each as the text a front end got:
// zorplan's `--child 2` and the API's `?child=2` are both ("child", "2").
// A use case's request is read from these by one parser (planning_cases.h,
// risk_case.h), with the readers of settings.h.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zor::app {

class NamedSettings {
 public:
  // Given more than once, the last one counts (the API refuses a
  // parameter given twice before it gets here).
  void set(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }

  // The setting read by `read(text)`, nothing when it is not given.
  template <class Read>
  auto read(std::string_view name, Read&& read) const -> std::optional<decltype(read(std::string_view()))> {
    const auto it = texts_.find(name);
    if (it == texts_.end()) return std::nullopt;
    return read(std::string_view(it->second));
  }
  // The setting's text as it is.
  std::optional<std::string> text(std::string_view name) const {
    const auto it = texts_.find(name);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace zor::app
