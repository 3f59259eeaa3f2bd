// Comma-separated tables (quoted fields with doubled quotes, UTF-8, a header
// row of field names) and the data source that serves one to a report.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/variant.h"

namespace fr {

class TfrxUserDataSet;

class ECSVError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TCSVTable {
  std::vector<std::string> Fields;
  std::vector<std::vector<std::string>> Rows;
};

// Fields are separated by commas and records by CR LF or LF; a field in
// double quotes may hold commas, line ends and doubled quotes. A leading byte
// order mark is dropped and empty lines are no records. Every record must
// have as many fields as the header, which must name each field once.
// Failures raise ECSVError with "line N: " and the reason.
TCSVTable ParseCSV(std::string_view text);
// The same for a file; messages begin with the file name.
TCSVTable ReadCSVFile(const std::string& fileName);

// The value a cell gives to expressions: an integer when the text is exactly
// the integer's own form (so printing it gives the same text back), the text
// otherwise.
Variant CSVCellValue(const std::string& text);

// A user data source named `name` whose records are the rows of a table.
class TCSVDataSource {
 public:
  TCSVDataSource(const std::string& name, TCSVTable table);
  ~TCSVDataSource();
  TCSVDataSource(const TCSVDataSource&) = delete;
  TCSVDataSource& operator=(const TCSVDataSource&) = delete;

  TfrxUserDataSet& DataSet() { return *FDataSet; }
  const TCSVTable& Table() const { return FTable; }

 private:
  int FieldIndex(const std::string& field) const;

  TCSVTable FTable;
  std::unordered_map<std::string, int> FIndex;  // field name folded to lower case -> column
  std::unique_ptr<TfrxUserDataSet> FDataSet;
};

}  // namespace fr
