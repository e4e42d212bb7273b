#pragma once

// The aid layer's CSV files read into rows of fields (csv/csv_rows.h), its
// errors naming the file.

#include <string>
#include <string_view>
#include <vector>

namespace zor::aid {

using CsvTable = std::vector<std::vector<std::string>>;

// Every row, the header first; throws std::runtime_error "file:row: reason"
// for a file that is not strict CSV, is empty, or has a row whose field
// count differs from the header's.
CsvTable read_csv_rows(std::string_view csv_text, const std::string& file_name);

// The header's column of that name; throws std::runtime_error where none.
std::size_t csv_column(const CsvTable& table, std::string_view name, const std::string& file_name);

}  // namespace zor::aid
