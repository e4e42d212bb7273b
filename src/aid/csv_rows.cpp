/*
 * Wraps the general CSV reader for the aid data: a CsvError becomes a std::runtime_error led by
 * file name and row, and columns are looked up by exact, case-sensitive header name.
 */
#include "aid/csv_rows.h"

#include "csv/csv_rows.h"

#include <stdexcept>

namespace zor::aid {

CsvTable read_csv_rows(std::string_view csv_text, const std::string& file_name) {
  try {
    return csv::read_csv_rows(csv_text, true);
  } catch (const csv::CsvError& e) {
    // Where the error carries no positive row, the message names the file alone.
    throw std::runtime_error(file_name + (e.row() > 0 ? ":" + std::to_string(e.row()) : std::string()) + ": " +
                             e.what());
  }
}

std::size_t csv_column(const CsvTable& table, std::string_view name, const std::string& file_name) {
  // at(0) throws std::out_of_range for a table without a header row.
  const std::vector<std::string>& header = table.at(0);
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == name) return c;
  }
  throw std::runtime_error(file_name + ":1: no column \"" + std::string(name) + "\"");
}

}  // namespace zor::aid
