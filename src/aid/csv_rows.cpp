#include "aid/csv_rows.h"

#include <csv.h>

#include <stdexcept>

namespace zor::aid {

namespace {

struct CsvRows {
  CsvTable rows;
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

}  // namespace

CsvTable read_csv_rows(std::string_view csv_text, const std::string& file_name) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::runtime_error(file_name + ": the CSV reader could not start");
  CsvRows csv;
  const std::size_t parsed = csv_parse(&parser, csv_text.data(), csv_text.size(), on_field, on_row_end, &csv);
  const bool failed = parsed != csv_text.size() || csv_fini(&parser, on_field, on_row_end, &csv) != 0;
  const std::string reason = csv_strerror(csv_error(&parser));
  csv_free(&parser);
  if (failed) throw std::runtime_error(file_name + ":" + std::to_string(csv.rows.size() + 1) + ": " + reason);
  if (csv.rows.empty()) throw std::runtime_error(file_name + ": the file is empty");
  for (std::size_t r = 1; r < csv.rows.size(); ++r) {
    if (csv.rows[r].size() != csv.rows[0].size()) {
      throw std::runtime_error(file_name + ":" + std::to_string(r + 1) + ": " + std::to_string(csv.rows[r].size()) +
                               " fields where the header has " + std::to_string(csv.rows[0].size()));
    }
  }
  return std::move(csv.rows);
}

std::size_t csv_column(const CsvTable& table, std::string_view name, const std::string& file_name) {
  const std::vector<std::string>& header = table.at(0);
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == name) return c;
  }
  throw std::runtime_error(file_name + ":1: no column \"" + std::string(name) + "\"");
}

}  // namespace zor::aid
