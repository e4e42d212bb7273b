#pragma once

// The federal aid's answers as use cases: the Student Aid Index of each of
// the processor's records (ISIR lines of the 2026-27 award year) with its
// figures, the Pell indicators and, at a cost of attendance, the Pell
// Grant; and the named colleges whose name, city or state a text names,
// with their published costs and net prices. Each request is read from the
// named settings (zorplan aid's and colleges' options); each answer gives
// its JSON and text forms.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "aid/college_costs.h"
#include "aid/isir_application.h"
#include "aid/pell_grant.h"
#include "aid/student_aid_index.h"
#include "app/named_settings.h"

namespace zor::app {

extern const std::vector<std::string> kAidFormats;  // text, json

// `format` (text or json) and `cost` (a full-time year's cost of
// attendance in whole dollars, 1 to 10,000,000: the Pell Grant at it).
struct AidRequest {
  std::string format = "text";
  std::optional<std::int64_t> cost;
};
AidRequest aid_request(const NamedSettings& settings);

// One record's answer.
struct RecordAnswer {
  std::size_t line = 0;
  aid::IsirApplication application;
  std::optional<aid::SaiResult> result;
  std::optional<aid::PellGrant> pell;
};

struct AidAnswer {
  std::vector<RecordAnswer> records;

  std::string json() const;
  // Each record, then the counts per formula.
  std::string text() const;
  std::string form(const std::string& format) const;
};

// The records' file failed at line `line` (from 1).
class AidFileError : public std::runtime_error {
 public:
  AidFileError(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// Every record of the lines of `isir`, in order; a record that cannot be
// read is that record's answer.
AidAnswer student_aid(std::istream& isir, const AidRequest& request);

// `text` (a part of a name or a city, or a state's two letters) and
// `format` (text or json).
struct CollegesRequest {
  std::string text;
  std::string format = "text";
};
CollegesRequest colleges_request(const NamedSettings& settings);

struct CollegesAnswer {
  std::vector<const aid::College*> found;

  std::string json() const;
  std::string text() const;
  std::string form(const std::string& format) const;
};
CollegesAnswer colleges(const CollegesRequest& request);

}  // namespace zor::app
