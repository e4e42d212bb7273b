#include "aid/isir_record.h"

#include <csv.h>

#include <charconv>

#include "aid/embedded_aid_data.h"

namespace zor::aid {

namespace {

struct CsvRows {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
};

void on_field(void* data, std::size_t size, void* closure) {
  static_cast<CsvRows*>(closure)->row.emplace_back(static_cast<const char*>(data), size);
}

void on_row_end(int, void* closure) {
  auto* csv = static_cast<CsvRows*>(closure);
  csv->rows.push_back(std::move(csv->row));
  csv->row.clear();
}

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
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw IsirError(file_name + ": the CSV reader could not start");
  CsvRows csv;
  const std::size_t parsed = csv_parse(&parser, csv_text.data(), csv_text.size(), on_field, on_row_end, &csv);
  const bool failed = parsed != csv_text.size() || csv_fini(&parser, on_field, on_row_end, &csv) != 0;
  const std::string reason = csv_strerror(csv_error(&parser));
  csv_free(&parser);
  if (failed) throw IsirError(file_name + ":" + std::to_string(csv.rows.size() + 1) + ": " + reason);
  if (csv.rows.empty()) throw IsirError(file_name + ": the file is empty");

  const std::vector<std::string>& header = csv.rows[0];
  auto column = [&](const std::string& name) {
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (header[c] == name) return c;
    }
    throw IsirError(file_name + ":1: no column \"" + name + "\"");
  };
  const std::size_t path_column = column("path");
  const std::size_t start_column = column("start");
  const std::size_t length_column = column("length");

  RecordLayout layout;
  for (std::size_t r = 1; r < csv.rows.size(); ++r) {
    const std::vector<std::string>& row = csv.rows[r];
    if (row.size() != header.size()) {
      throw IsirError(file_name + ":" + std::to_string(r + 1) + ": " + std::to_string(row.size()) +
                      " fields where the header has " + std::to_string(header.size()));
    }
    // Filler and reserved areas have no position of their own.
    if (row[start_column].empty() || row[path_column].empty()) continue;
    LayoutField field{row[path_column], whole_number(row[start_column], file_name, r + 1, "start"),
                      whole_number(row[length_column], file_name, r + 1, "length")};
    if (field.start == 0 || field.length == 0) throw IsirError(file_name + ":" + std::to_string(r + 1) + ": empty field");
    layout.record_length_ = std::max(layout.record_length_, field.start - 1 + field.length);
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
  if (line_.size() < field->start) return std::nullopt;
  const std::string_view value = trimmed(line_.substr(field->start - 1, field->length));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<Dollars> IsirRecord::number(std::string_view path) const {
  const std::optional<std::string_view> value = text(path);
  if (!value) return std::nullopt;
  Dollars out = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), out);
  if (error != std::errc() || end != value->data() + value->size()) {
    throw IsirError(std::string(path) + ": expected a whole number, not \"" + std::string(*value) + "\"");
  }
  return out;
}

}  // namespace zor::aid
