/*
 * Feeds the whole text to libcsv, whose callbacks gather fields into a row and finished rows into
 * the result, which is checked once parsing ends.
 */
#include "csv/csv_rows.h"

#include <csv.h>

namespace zor::csv {

namespace {

struct Reading {
  CsvRows rows;
  std::vector<std::string> row;
};

void on_field(void* data, std::size_t size, void* closure) {
  static_cast<Reading*>(closure)->row.emplace_back(static_cast<const char*>(data), size);
}

void on_row_end(int, void* closure) {
  auto* reading = static_cast<Reading*>(closure);
  reading->rows.push_back(std::move(reading->row));
  // A moved-from vector has no specified content, so it is emptied before the next field.
  reading->row.clear();
}

}  // namespace

CsvRows read_csv_rows(std::string_view text, bool same_field_count) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw CsvError(0, "the CSV reader could not start");
  Reading reading;
  const std::size_t parsed = csv_parse(&parser, text.data(), text.size(), on_field, on_row_end, &reading);
  // csv_fini hands over a last row that has no line end.
  const bool failed = parsed != text.size() || csv_fini(&parser, on_field, on_row_end, &reading) != 0;
  const std::string reason = csv_strerror(csv_error(&parser));
  csv_free(&parser);
  // Only finished rows are counted: with three stored, the error names row 4.
  if (failed) throw CsvError(reading.rows.size() + 1, reason);
  if (reading.rows.empty()) throw CsvError(0, "the file is empty");
  if (same_field_count) {
    for (std::size_t r = 1; r < reading.rows.size(); ++r) {
      if (reading.rows[r].size() != reading.rows[0].size()) {
        throw CsvError(r + 1, std::to_string(reading.rows[r].size()) + " fields where the header has " +
                                  std::to_string(reading.rows[0].size()));
      }
    }
  }
  // A member is not moved implicitly; without std::move every row would be copied.
  return std::move(reading.rows);
}

}  // namespace zor::csv
