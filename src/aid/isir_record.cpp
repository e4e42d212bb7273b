/*
 * Turns the layout's CSV text into a table of fields looked up by path, and cuts single fields out
 * of a fixed-width line through it. The layout is checked row by row as it is built. A record
 * holds only a pointer to the layout and a view of the line, so both must outlive it. Numbers are
 * read through the text reader, which settles blanks and unknown paths for both.
 */
#include "aid/isir_record.h"

#include <charconv>

#include "aid/csv_rows.h"
#include "aid/embedded_aid_data.h"

namespace zor::aid {

namespace {

// The parse must stop exactly at the end of the text, so "12a" is refused, as are an empty cell, a
// minus sign and an overflow.
std::size_t whole_number(const std::string& text, const std::string& file, std::size_t line, const char* column) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw IsirError(file + ":" + std::to_string(line) + ": " + column + ": expected a whole number, not \"" + text + "\"");
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

RecordLayout RecordLayout::read(std::string_view csv_text, const std::string& file_name) {
  CsvTable table;
  std::size_t path_column = 0, start_column = 0, length_column = 0;
  try {
    table = read_csv_rows(csv_text, file_name);
    path_column = csv_column(table, "path", file_name);
    start_column = csv_column(table, "start", file_name);
    length_column = csv_column(table, "length", file_name);
  } catch (const std::runtime_error& e) {
    throw IsirError(e.what());
  }

  RecordLayout layout;
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    // Filler and reserved areas have no position of their own.
    if (row[start_column].empty() || row[path_column].empty()) continue;
    LayoutField field{row[path_column], whole_number(row[start_column], file_name, r + 1, "start"),
                      whole_number(row[length_column], file_name, r + 1, "length")};
    if (field.start == 0 || field.length == 0) throw IsirError(file_name + ":" + std::to_string(r + 1) + ": empty field");
    // The start is 1-based: a field at 10 of length 3 ends at 10 - 1 + 3 = 12. Taking the maximum
    // makes the order of the rows irrelevant.
    layout.record_length_ = std::max(layout.record_length_, field.start - 1 + field.length);
    // Stores the index the field gets at the push_back below; an index, unlike a pointer, stays
    // right when the vector grows.
    if (!layout.by_path_.emplace(field.path, layout.fields_.size()).second) {
      throw IsirError(file_name + ":" + std::to_string(r + 1) + ": the path " + field.path + " stands twice");
    }
    layout.fields_.push_back(std::move(field));
  }
  return layout;
}

const LayoutField* RecordLayout::field(std::string_view path) const {
  const auto it = by_path_.find(std::string(path));
  return it == by_path_.end() ? nullptr : &fields_[it->second];
}

const RecordLayout& record_layout_2026_27() {
  static const RecordLayout layout = RecordLayout::read(kRecordLayout2026Csv.text, kRecordLayout2026Csv.file_name);
  return layout;
}

std::optional<std::string_view> IsirRecord::text(std::string_view path) const {
  const LayoutField* field = layout_->field(path);
  if (field == nullptr) throw IsirError("the record layout has no field " + std::string(path));
  // Without this check substr would throw for a start well past the end of a short line.
  if (line_.size() < field->start) return std::nullopt;
  const std::string_view value = trimmed(line_.substr(field->start - 1, field->length));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<Dollars> IsirRecord::number(std::string_view path) const {
  const std::optional<std::string_view> value = text(path);
  if (!value) return std::nullopt;
  Dollars out = 0;
  // "-250" reads as -250; a plus sign, a comma or an overflow ends in the throw below.
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), out);
  if (error != std::errc() || end != value->data() + value->size()) {
    throw IsirError(std::string(path) + ": expected a whole number, not \"" + std::string(*value) + "\"");
  }
  return out;
}

}  // namespace zor::aid
