/*
 * Tests the CSV reader that feeds reports. ParseCSV turns text into a TCSVTable of header Fields
 * and cells, or throws ECSVError naming the line. ReadCSVFile adds the file name to such messages.
 * CSVCellValue decides whether a cell becomes a number or stays text. TCSVDataSource exposes a
 * parsed table as a named dataset that reports find through frxDataSetList and walk record by
 * record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/report_render/csv_table.h"
#include "report/datasets.h"
#include "tests/support/test_files.h"

namespace fr {
namespace {

using Row = std::vector<std::string>;

// Copies the table cell by cell into plain rows, so a whole table compares with one EXPECT_EQ.
std::vector<Row> rowsOf(const TCSVTable& t) {
  std::vector<Row> rows(t.RowCount());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < t.Fields.size(); ++c) rows[r].emplace_back(t.Cell(r, c));
  return rows;
}

TEST(CSVTable, ParsesQuotingLineEndsAndUnicode) {
  struct Case {
    const char* what;
    std::string text;
    Row fields;
    std::vector<Row> rows;
  };
  // Each case gives its header fields and its data rows. CR alone, LF and CR LF each end a record
  // outside quotes, but are kept inside them. Blank lines are skipped, while a quoted empty line
  // is a record with one empty field.
  const Case cases[] = {
      {"plain, LF", "a,b\n1,2\n3,4\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"CR LF, no final break", "a,b\r\n1,2\r\n3,4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"byte order mark dropped", "\xEF\xBB\xBF" "a\n1\n", {"a"}, {{"1"}}},
      {"quoted comma, quote, line ends",
       "name,note\n\"Smith, J.\",\"said \"\"hi\"\"\r\nthen left\"\n",
       {"name", "note"},
       {{"Smith, J.", "said \"hi\"\r\nthen left"}}},
      {"empty fields and quoted empty", "a,b,c\n,,\n\"\",x,\n", {"a", "b", "c"}, {{"", "", ""}, {"", "x", ""}}},
      {"blanks kept", "a,b\n x , y \n", {"a", "b"}, {{" x ", " y "}}},
      {"empty lines are no records", "a\n\n1\r\n\r\n2\n\n", {"a"}, {{"1"}, {"2"}}},
      {"quoted empty line is a record", "a\n\"\"\n", {"a"}, {{""}}},
      {"Cyrillic", "Параметр,Значение\nНапряжение,35 кВ\n", {"Параметр", "Значение"}, {{"Напряжение", "35 кВ"}}},
      {"header only", "a,b\n", {"a", "b"}, {}},
      // Old Mac files end their lines with CR alone: each is a record, not one long header.
      {"CR-only line ends", "a,b\r1,2\r3,4\r", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"lone CR ends a record", "a\nx\ry\n", {"a"}, {{"x"}, {"y"}}},
      {"lone CR inside quotes is kept", "a\n\"x\ry\"\n", {"a"}, {{"x\ry"}}},
      {"last field empty, no final break", "a,b\n1,", {"a", "b"}, {{"1", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TCSVTable t = ParseCSV(c.text);
    EXPECT_EQ(t.Fields, c.fields);
    EXPECT_EQ(rowsOf(t), c.rows);
  }
}

TEST(CSVTable, BrokenTextIsRefusedWithItsLine) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "line 1: there is no header row"},
      {"\n\n", "line 1: there is no header row"},
      {"a,b\n1,2\n3\n", "line 3: 1 fields, the header has 2"},
      {"a,b\n1,\"x\ny\",3\n", "line 2: 3 fields, the header has 2"},
      {"a\n\"open\n\n", "line 2: a quoted field is not closed"},
      {"a\n\"x\"y\n", "line 2: text after the closing quote of a field"},
      {"a\nx\"y\n", "line 2: a quote inside a field that does not begin with one"},
      {"a,,c\n", "line 1: field 2 of the header has no name"},
      {"Name,name\n", "line 1: the header names the field \"name\" twice"},
      {"a\nok\n\xC3\x28\n", "line 3: the text is not UTF-8"},
      {"a\n\xFF\n", "line 2: the text is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseCSV(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ECSVError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(CSVTable, FileErrorsNameTheFile) {
  const testing::TestFolder dir;
  const std::string broken = (dir / "broken.csv").string();
  std::ofstream(broken) << "a,b\n1\n";
  const std::string missing = (dir / "missing.csv").string();
  struct Case {
    std::string file;
    std::string message;
  };
  // A missing file is reported with the system's error text after its name.
  const Case cases[] = {
      {broken, broken + ": line 2: 1 fields, the header has 2"},
      {missing, missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      ReadCSVFile(c.file);
      ADD_FAILURE() << c.file << " accepted";
    } catch (const ECSVError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(CSVTable, CellValuesKeepTheirText) {
  struct Case {
    const char* text;
    Variant want;
  };
  // A cell becomes a number only if printing that number gives back the same text. 9000000000
  // exceeds 32 bits and becomes int64. "007", "+5" and " 4" would print differently, and twenty
  // digits overflow int64, so all of these stay text.
  const Case cases[] = {
      {"42", Variant(42)},
      {"-7", Variant(-7)},
      {"0", Variant(0)},
      {"9000000000", Variant(std::int64_t{9000000000})},
      // Anything whose text a number would not give back stays text.
      {"007", Variant("007")},
      {"+5", Variant("+5")},
      {"1.50", Variant("1.50")},
      {"1e3", Variant("1e3")},
      {" 4", Variant(" 4")},
      {"", Variant("")},
      {"99999999999999999999", Variant("99999999999999999999")},
  };
  for (const Case& c : cases) {
    const Variant v = CSVCellValue(c.text);
    EXPECT_EQ(v.type(), c.want.type()) << c.text;
    EXPECT_EQ(v.toString(), c.want.toString()) << c.text;
  }
}

// The dataset's name and its field names are looked up regardless of case. An unknown field reads
// as null and is reported once, under the spelling first asked for. RowsWalked counts the three
// records visited.
TEST(CSVTable, DataSourceWalksTheRows) {
  TCSVTable t = ParseCSV("Param,Value\nНапряжение,35\nТок,1600 А\nЧастота,50\n");
  TCSVDataSource source("Строки", std::move(t));
  std::vector<std::string> unknown;
  source.OnUnknownField = [&](const std::string& field) { unknown.push_back(field); };
  TfrxUserDataSet& ds = source.DataSet();
  EXPECT_EQ(ds.UserName(), "Строки");
  EXPECT_EQ(ds.FieldsCount(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(frxDataSetList().FindByUserName("строки", nullptr), &ds);

  std::vector<std::string> walked;
  for (ds.First(); !ds.Eof(); ds.Next())
    walked.push_back(ds.Value("Param").toString() + "=" + ds.Value("VALUE").toString());
  EXPECT_EQ(walked, (std::vector<std::string>{"Напряжение=35", "Ток=1600 А", "Частота=50"}));
  // After the walk the last record is still the current one.
  EXPECT_EQ(ds.Value("param").toString(), "Частота");
  EXPECT_TRUE(ds.Value("Missing").isNull());
  EXPECT_TRUE(ds.Value("missing").isNull());
  // A field the file lacks is told once, by the name the report asked for.
  EXPECT_EQ(unknown, (std::vector<std::string>{"Missing"}));
  EXPECT_EQ(source.RowsWalked(), 3);
  EXPECT_EQ(ds.DisplayText("Value"), "50");
}

// With only a header, First leaves the dataset at Eof at once.
TEST(CSVTable, HeaderOnlySourceHasNoRecords) {
  TCSVDataSource source("Empty", ParseCSV("a\n"));
  source.DataSet().First();
  EXPECT_TRUE(source.DataSet().Eof());
}

}  // namespace
}  // namespace fr
