// Comma-separated tables (quoted fields with doubled quotes, UTF-8, a header
// row of field names) and the data source that serves one to a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/variant.h"

namespace fr {

class TfrxUserDataSet;

class ECSVError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cells are kept unquoted, one after another, in one buffer with the end
// of each cell: a table costs its text and four bytes a cell, and a value is
// made only when a report asks for it.
class TCSVTable {
 public:
  std::vector<std::string> Fields;

  std::size_t RowCount() const { return Fields.empty() ? 0 : FEnds.size() / Fields.size(); }
  std::string_view Cell(std::size_t row, std::size_t column) const {
    const std::size_t i = row * Fields.size() + column;
    const std::size_t begin = i == 0 ? 0 : FEnds[i - 1];
    return std::string_view(FText).substr(begin, FEnds[i] - begin);
  }
  // Bytes held, for the memory use of large tables.
  std::size_t Capacity() const { return FText.capacity() + FEnds.capacity() * sizeof(std::uint32_t); }

 private:
  friend TCSVTable ParseCSV(std::string text);
  std::string FText;
  std::vector<std::uint32_t> FEnds;
};

// Fields are separated by commas and records by CR LF, LF or CR; a field in
// double quotes may hold commas, line ends and doubled quotes. A leading byte
// order mark is dropped and empty lines are no records. Every record must
// have as many fields as the header, which must name each field once.
// Failures raise ECSVError with "line N: " and the reason. The text is
// parsed where it lies and becomes the table's buffer.
TCSVTable ParseCSV(std::string text);
// The same for a file; messages begin with the file name.
TCSVTable ReadCSVFile(const std::string& fileName);

// The value a cell gives to expressions: an integer when the text is exactly
// the integer's own form (so printing it gives the same text back), the text
// otherwise.
Variant CSVCellValue(std::string_view text);

// A user data source named `name` whose records are the rows of a table.
// A field the table lacks is no value: the source calls OnUnknownField (once
// per name) and gives Null.
class TCSVDataSource {
 public:
  TCSVDataSource(const std::string& name, TCSVTable table);
  ~TCSVDataSource();
  TCSVDataSource(const TCSVDataSource&) = delete;
  TCSVDataSource& operator=(const TCSVDataSource&) = delete;

  TfrxUserDataSet& DataSet() { return *FDataSet; }
  const TCSVTable& Table() const { return FTable; }
  // Records the report has stepped to, over all its walks of the source.
  std::int64_t RowsWalked() const { return FRowsWalked; }
  std::function<void(const std::string& field)> OnUnknownField;

 private:
  int FieldIndex(const std::string& field) const;

  TCSVTable FTable;
  std::unordered_map<std::string, int> FIndex;  // field name folded to lower case -> column
  std::unordered_set<std::string> FUnknown;
  std::int64_t FRowsWalked = 0;
  std::unique_ptr<TfrxUserDataSet> FDataSet;
};

}  // namespace fr
