#pragma once

// The built-in data files' CSV text read into rows of fields, by libcsv in
// its strict mode: one reader for the presets, the market data and the aid
// layer's files, each of which words its own errors with the row given here.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zor::csv {

using CsvRows = std::vector<std::vector<std::string>>;

// Why a text is not the CSV its reader takes: the row (1 is the header; 0
// the text as a whole) and the reason ("the file is empty").
class CsvError : public std::runtime_error {
 public:
  CsvError(std::size_t row, const std::string& reason) : std::runtime_error(reason), row_(row) {}
  std::size_t row() const { return row_; }

 private:
  std::size_t row_;
};

// Every row, the header first. Throws CsvError for a text that is not strict
// CSV or holds no row, and with `same_field_count` for a row whose number of
// fields differs from the header's.
CsvRows read_csv_rows(std::string_view text, bool same_field_count);

}  // namespace zor::csv
