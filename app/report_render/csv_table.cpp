/*
 * Parses comma-separated text in place into a TCSVTable, reads a file into one, turns a cell into
 * a value and serves a table to a report as a user data set. ParseCSV first checks that the whole
 * text is UTF-8, then walks it with a read position and a write position, copying each cell's
 * unquoted bytes back behind the reader and noting where each cell ends. The first record becomes
 * Fields and is then dropped from the buffer, so data row 0 starts at offset 0. TCSVDataSource
 * hooks the data set's callbacks to count records stepped to and to look fields up by folded name,
 * making a value from a cell only when one is asked for.
 */
#include "app/report_render/csv_table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/datasets.h"
#include "report/text_codec.h"

namespace fr {
namespace {

std::string lineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Length of the line end at i (LF, CR LF or a lone CR), 0 when none.
std::size_t lineEnd(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] != '\r') return 0;
  // A CR followed by an LF is one two-byte end, so at the CR of "a\r\nb" this gives 2; a CR at the
  // end of the text or before any other byte is a one-byte end.
  return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

// The line of the first byte that is not well-formed UTF-8; looked for only
// once the whole text has failed the check.
int firstNonUtf8Line(std::string_view text) {
  int line = 1;
  std::size_t start = 0, i = 0;
  // Lines are counted by the same line ends ParseCSV uses, so the number matches its other
  // messages.
  while (i < text.size()) {
    const std::size_t end = lineEnd(text, i);
    if (end == 0) {
      ++i;
      continue;
    }
    // Line ends are ASCII, so no character is cut in two here.
    if (!IsValidUtf8(text.substr(start, i - start))) return line;
    ++line;
    i += end;
    start = i;
  }
  // No earlier line failed, so the bad byte lies on the last line, which has no line end after it.
  return line;
}

}  // namespace

TCSVTable ParseCSV(std::string text) {
  // r starts after a UTF-8 byte order mark while the writing position starts at 0, so the mark is
  // overwritten and never reaches a cell.
  std::size_t r = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (!IsValidUtf8(text)) throw ECSVError(lineError(firstNonUtf8Line(text), "the text is not UTF-8"));
  // Cell ends are stored as 32-bit offsets, so a larger buffer could not be indexed.
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw ECSVError(lineError(1, "the text is larger than 4 GiB"));

  TCSVTable table;
  // Unquoting only shortens a cell, so cells are written back into the text
  // they are read from, behind the reading position.
  std::string& s = text;
  const std::size_t n = s.size();
  // Separators bound the number of cells; one reservation, no regrowth.
  table.FEnds.reserve(static_cast<std::size_t>(std::count(s.begin(), s.end(), ',')) +
                      static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + 1);
  // w is where the next unquoted byte is written, cellStart is where the current cell began in the
  // written text, and recordFirst is the index in FEnds of the current record's first cell.
  std::size_t w = 0, cellStart = 0, recordFirst = 0;
  // Set once the current cell opened with a quote; it keeps a quoted empty cell from counting as a
  // blank line and a second quote from opening it again.
  bool quoted = false;
  // line counts every line end, including those inside quoted fields; recordLine is the line the
  // current record began on, for its messages.
  int line = 1, recordLine = 1;

  auto endCell = [&] {
    table.FEnds.push_back(static_cast<std::uint32_t>(w));
    cellStart = w;
  };
  auto endRecord = [&] {
    // A line with nothing on it is no record; a quoted empty field is one.
    const bool blank = table.FEnds.size() == recordFirst && w == cellStart && !quoted;
    quoted = false;
    if (blank) return;
    endCell();
    const std::size_t count = table.FEnds.size() - recordFirst;
    if (table.Fields.empty()) {
      std::unordered_set<std::string> seen;
      for (std::size_t i = 0; i < count; ++i) {
        // For the header recordFirst is 0, so its cells are the first entries of FEnds and begin
        // at offset 0.
        const std::size_t begin = i == 0 ? 0 : table.FEnds[i - 1];
        std::string name = s.substr(begin, table.FEnds[i] - begin);
        if (name.empty())
          throw ECSVError(lineError(recordLine, "field " + std::to_string(i + 1) + " of the header has no name"));
        // Names are compared folded, so "Name" and "NAME" clash, matching the folded lookup in
        // TCSVDataSource.
        if (!seen.insert(FoldCaseLocale(name)).second)
          throw ECSVError(lineError(recordLine, "the header names the field \"" + name + "\" twice"));
        table.Fields.push_back(std::move(name));
      }
      // Dropping the header's cells makes data cell (row, column) the entry row * Fields.size() +
      // column, which is what TCSVTable::Cell reads.
      table.FEnds.clear();
      w = cellStart = 0;
    } else if (count != table.Fields.size()) {
      throw ECSVError(lineError(recordLine, std::to_string(count) + " fields, the header has " +
                                                std::to_string(table.Fields.size())));
    }
    recordFirst = table.FEnds.size();
  };

  while (r < n) {
    const char c = s[r];
    if (c == '"' && w == cellStart && !quoted) {
      quoted = true;
      // Kept so that an unclosed quote is reported on the line where it opened, not at the end of
      // the text.
      const int openLine = line;
      ++r;
      for (;;) {
        if (r >= n) throw ECSVError(lineError(openLine, "a quoted field is not closed"));
        if (s[r] == '"') {
          // A doubled quote writes one quote: "a""b" becomes a"b.
          if (r + 1 < n && s[r + 1] == '"') {
            s[w++] = '"';
            r += 2;
            continue;
          }
          ++r;
          break;
        }
        // A line end inside quotes stays in the cell as written, both bytes of a CR LF, and still
        // advances the line count.
        if (const std::size_t end = lineEnd(s, r); end != 0) {
          ++line;
          if (end == 2) s[w++] = s[r++];
        }
        s[w++] = s[r++];
      }
      // Only a comma, a line end or the end of the text may follow a closing quote; "ab"c fails
      // here.
      if (r < n && s[r] != ',' && lineEnd(s, r) == 0)
        throw ECSVError(lineError(line, "text after the closing quote of a field"));
      // The cell is not ended here; the comma or line end that follows ends it in the branches
      // below.
      continue;
    }
    if (c == '"') throw ECSVError(lineError(line, "a quote inside a field that does not begin with one"));
    if (c == ',') {
      endCell();
      // The next cell starts unquoted, so it may open with a quote.
      quoted = false;
      ++r;
      continue;
    }
    if (const std::size_t end = lineEnd(s, r); end != 0) {
      endRecord();
      r += end;
      // The record after a line end begins on the next line.
      recordLine = ++line;
      continue;
    }
    s[w++] = c;
    ++r;
  }
  // Ends a last record with no line end after it; quoted covers a last field that is only "".
  if (w != cellStart || table.FEnds.size() != recordFirst || quoted) endRecord();
  // Text holding nothing but blank lines or a byte order mark has no record at all.
  if (table.Fields.empty()) throw ECSVError(lineError(1, "there is no header row"));
  // Bytes from w on are the leftover original text that the unquoted cells were copied over.
  s.resize(w);
  table.FText = std::move(text);
  return table;
}

TCSVTable ReadCSVFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ECSVError(fileName + ": " + std::strerror(errno));
  std::string text;
  struct stat st {};
  // The size is only a reservation; reading goes on until read returns 0.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
  // Read to the end whatever the size said: a pipe has none, a file may grow.
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is kept before close, which could change it.
      const int error = errno;
      ::close(fd);
      throw ECSVError(fileName + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  try {
    return ParseCSV(std::move(text));
  } catch (const ECSVError& e) {
    // The parse message keeps its "line N: " after the file name.
    throw ECSVError(fileName + ": " + e.what());
  }
}

Variant CSVCellValue(std::string_view text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // Only an exact integer form becomes a number: "42" gives 42, while "042", "-0", "+5", " 7" and
  // out-of-range digits stay text.
  if (ec != std::errc() || p != end || text.empty() || std::to_string(v) != text) return Variant(std::string(text));
  // Values that fit an int are given as int, larger ones as a 64-bit integer.
  if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
  return Variant(v);
}

TCSVDataSource::TCSVDataSource(const std::string& name, TCSVTable table)
    : FTable(std::move(table)), FDataSet(std::make_unique<TfrxUserDataSet>()) {
  for (std::size_t i = 0; i < FTable.Fields.size(); ++i) {
    FDataSet->Fields.Add(FTable.Fields[i]);
    // The index is keyed by the folded name, so expressions may name a field in any letter case.
    FIndex.emplace(FoldCaseLocale(FTable.Fields[i]), static_cast<int>(i));
  }
  FDataSet->SetName(name);
  FDataSet->SetUserName(name);
  FDataSet->RangeBegin = rbFirst;
  FDataSet->RangeEnd = reCount;
  // The count field is an int, so a table with more rows is cut to INT32_MAX records.
  FDataSet->RangeEndCount = static_cast<int>(std::min<std::size_t>(FTable.RowCount(), INT32_MAX));
  // Each step to a record, first or next, adds one, so RowsWalked sums over every walk of the
  // source.
  FDataSet->OnFirst = [this](TfrxDataSet&) { ++FRowsWalked; };
  FDataSet->OnNext = [this](TfrxDataSet&) { ++FRowsWalked; };
  FDataSet->OnGetValue = [this](const std::string& field, Variant& value) {
    const int column = FieldIndex(field);
    if (column < 0) {
      // FUnknown holds folded names, so OnUnknownField fires once per name whatever its case;
      // value is left as it was.
      if (FUnknown.insert(FoldCaseLocale(field)).second && OnUnknownField) OnUnknownField(field);
      return;
    }
    const int row = FDataSet->RecNo;
    // A record number outside the table's rows leaves value unchanged.
    if (row < 0 || static_cast<std::size_t>(row) >= FTable.RowCount()) return;
    value = CSVCellValue(FTable.Cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
  };
}

TCSVDataSource::~TCSVDataSource() = default;

int TCSVDataSource::FieldIndex(const std::string& field) const {
  const auto it = FIndex.find(FoldCaseLocale(field));
  return it == FIndex.end() ? -1 : it->second;
}

}  // namespace fr
