#pragma once

// The federal processor's output records (ISIR): fixed-width lines whose
// fields stand where the year's record layout says (record-layout.csv: one
// row per field, with its path, 1-based start and length). One reader of
// the layout, used by the program and its tests.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aid/award_year.h"

namespace zor::aid {

// A layout or a record that cannot be read: "file:line: reason".
class IsirError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LayoutField {
  std::string path;  // e.g. "/parent/financial_manual/Adjusted_Gross_Income"
  std::size_t start = 0;   // 1-based
  std::size_t length = 0;
};

class RecordLayout {
 public:
  // Reads the layout file (a header row with at least path, start, length).
  static RecordLayout read(std::string_view csv_text, const std::string& file_name);

  const LayoutField* field(std::string_view path) const;
  const std::vector<LayoutField>& fields() const { return fields_; }
  std::size_t record_length() const { return record_length_; }

 private:
  std::vector<LayoutField> fields_;
  std::unordered_map<std::string, std::size_t> by_path_;
  std::size_t record_length_ = 0;
};

// The 2026-27 layout as built into the program.
const RecordLayout& record_layout_2026_27();

// One record: its line of text read through the layout.
class IsirRecord {
 public:
  IsirRecord(const RecordLayout& layout, std::string_view line) : layout_(&layout), line_(line) {}

  // The field's text with its blanks trimmed; nullopt where it is blank or
  // the line is too short to hold it. Throws IsirError for a path the
  // layout does not have.
  std::optional<std::string_view> text(std::string_view path) const;
  // The field as a whole number (a leading minus allowed); nullopt where it
  // is blank; throws IsirError where it holds anything else.
  std::optional<Dollars> number(std::string_view path) const;

 private:
  const RecordLayout* layout_;
  std::string_view line_;
};

}  // namespace zor::aid
