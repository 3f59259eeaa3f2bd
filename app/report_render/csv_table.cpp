#include "app/report_render/csv_table.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "report/datasets.h"
#include "report/text_codec.h"

namespace fr {
namespace {

std::string lineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t firstInvalidUtf8(std::string_view text) {
  const std::string back = U32ToUtf8(Utf8ToU32(text));
  std::size_t i = 0;
  while (i < text.size() && i < back.size() && text[i] == back[i]) ++i;
  return i == text.size() && back.size() == text.size() ? std::string_view::npos : i;
}

}  // namespace

TCSVTable ParseCSV(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (const std::size_t bad = firstInvalidUtf8(text); bad != std::string_view::npos) {
    int line = 1;
    for (std::size_t i = 0; i < bad; ++i) line += text[i] == '\n';
    throw ECSVError(lineError(line, "the text is not UTF-8"));
  }

  TCSVTable table;
  std::vector<std::string> record;
  std::string field;
  bool fieldQuoted = false;
  int line = 1, recordLine = 1;

  auto endRecord = [&] {
    record.push_back(std::move(field));
    field.clear();
    // A line with nothing on it is no record; a quoted empty field is one.
    const bool blank = record.size() == 1 && record[0].empty() && !fieldQuoted;
    fieldQuoted = false;
    if (!blank) {
      if (table.Fields.empty()) {
        for (std::size_t i = 0; i < record.size(); ++i) {
          if (record[i].empty())
            throw ECSVError(lineError(recordLine, "field " + std::to_string(i + 1) + " of the header has no name"));
          for (std::size_t j = 0; j < i; ++j)
            if (SameTextLocale(record[i], record[j]))
              throw ECSVError(lineError(recordLine, "the header names the field \"" + record[i] + "\" twice"));
        }
        table.Fields = std::move(record);
      } else if (record.size() != table.Fields.size()) {
        throw ECSVError(lineError(recordLine, std::to_string(record.size()) + " fields, the header has " +
                                                  std::to_string(table.Fields.size())));
      } else {
        table.Rows.push_back(std::move(record));
      }
    }
    record.clear();
  };

  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"' && field.empty() && !fieldQuoted) {
      fieldQuoted = true;
      const int openLine = line;
      ++i;
      for (;;) {
        if (i >= n) throw ECSVError(lineError(openLine, "a quoted field is not closed"));
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (i < n && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') &&
          !(text[i] == '\r' && i + 1 == n))
        throw ECSVError(lineError(line, "text after the closing quote of a field"));
      continue;
    }
    if (c == '"') throw ECSVError(lineError(line, "a quote inside a field that does not begin with one"));
    if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      fieldQuoted = false;
      ++i;
      continue;
    }
    if (c == '\r' && (i + 1 == n || text[i + 1] == '\n')) {
      ++i;
      continue;
    }
    if (c == '\n') {
      endRecord();
      ++line;
      recordLine = line;
      ++i;
      continue;
    }
    field += c;
    ++i;
  }
  if (!field.empty() || !record.empty() || fieldQuoted) endRecord();
  if (table.Fields.empty()) throw ECSVError(lineError(1, "there is no header row"));
  return table;
}

TCSVTable ReadCSVFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw ECSVError(fileName + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ECSVError(fileName + ": cannot be read");
  try {
    return ParseCSV(text.str());
  } catch (const ECSVError& e) {
    throw ECSVError(fileName + ": " + e.what());
  }
}

Variant CSVCellValue(const std::string& text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || text.empty() || std::to_string(v) != text) return Variant(text);
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
  return Variant(v);
}

TCSVDataSource::TCSVDataSource(const std::string& name, TCSVTable table)
    : FTable(std::move(table)), FDataSet(std::make_unique<TfrxUserDataSet>()) {
  for (std::size_t i = 0; i < FTable.Fields.size(); ++i) {
    FDataSet->Fields.Add(FTable.Fields[i]);
    FIndex.emplace(FoldCaseLocale(FTable.Fields[i]), static_cast<int>(i));
  }
  FDataSet->SetName(name);
  FDataSet->SetUserName(name);
  FDataSet->RangeBegin = rbFirst;
  FDataSet->RangeEnd = reCount;
  FDataSet->RangeEndCount = static_cast<int>(FTable.Rows.size());
  FDataSet->OnGetValue = [this](const std::string& field, Variant& value) {
    const int column = FieldIndex(field);
    const int row = FDataSet->RecNo;
    if (column < 0 || row < 0 || row >= static_cast<int>(FTable.Rows.size())) return;
    value = CSVCellValue(FTable.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
  };
}

TCSVDataSource::~TCSVDataSource() = default;

int TCSVDataSource::FieldIndex(const std::string& field) const {
  const auto it = FIndex.find(FoldCaseLocale(field));
  return it == FIndex.end() ? -1 : it->second;
}

}  // namespace fr
