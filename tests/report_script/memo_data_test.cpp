// What a text box shows for a row: bracketed expressions, formats,
// placeholders, data fields, highlights, suppression and flow.
#include <gtest/gtest.h>

#include "report/memo_layout.h"
#include "report_fixture.h"

namespace fr {
namespace {

using testing::ReportFixture;

// One entry for the memo's Formats collection: the format kind and its format string.
struct FormatRow {
  int Kind;
  std::string FormatStr;
};

// Variables are set on the report before printing, HideZeros is copied to the memo, and Expected
// is the memo's text after the print cycle.
struct MemoCase {
  const char* Name;
  std::string Text;
  std::vector<std::pair<std::string, Variant>> Variables;
  std::vector<FormatRow> Formats;
  bool HideZeros;
  std::string Expected;
};

// A variable holding quoted text is evaluated, so the quotes drop. A ']' inside single or double
// quotes does not close the expression. Formats apply one per expression in order, and the last
// one repeats: with two formats, "[1] [2] [3]" gives 1.0, then 2.00 twice. "#n%2,2f" uses a comma
// as decimal separator, and "#b" prints its second text for any value other than True.
TEST(MemoGetData, ExpandsExpressionsWithFormats) {
  const MemoCase cases[] = {
      {"variable holding a quoted text", "[Описание]", {{"Описание", Variant("'ВВ-ЗАРН-10'")}}, {}, false,
       "ВВ-ЗАРН-10"},
      {"text without brackets", "Опросный лист", {}, {}, false, "Опросный лист"},
      {"closing bracket inside quotes", "Sum: [IIF(1 > 0, ']', 'x')] end", {}, {}, false, "Sum: ] end"},
      {"brackets inside quotes", "[IIF(False, 'y', '[x]')]", {}, {}, false, "[x]"},
      {"double quotes hide brackets", "[frxUserDataSet1.\"Pa]ram\"]", {}, {}, false, "0"},
      {"one format per expression", "[1+1] and [2+2]", {}, {{fkNumeric, "%2.2f"}, {fkText, ""}}, false,
       "2.00 and 4"},
      {"last format serves the rest", "[1] [2] [3]", {}, {{fkNumeric, "%2.1f"}, {fkNumeric, "%2.2f"}}, false,
       "1.0 2.00 3.00"},
      {"inline numeric format", "[Price #n%2.2f]", {{"Price", Variant(2.5)}}, {}, false, "2.50"},
      {"inline format with comma separator", "[Price #n%2,2f]", {{"Price", Variant(2.5)}}, {}, false, "2,50"},
      {"inline boolean format, true", "[Flag #bДа,Нет]", {{"Flag", Variant("True")}}, {}, false, "Да"},
      {"inline boolean format, false", "[Flag #bДа,Нет]", {{"Flag", Variant("False")}}, {}, false, "Нет"},
      {"inline boolean format, other value", "[Flag #bДа,Нет]", {{"Flag", Variant("5")}}, {}, false, "Нет"},
      {"' #' inside a call is no format", "[Copy('a #n', 1, 3)]", {}, {}, false, "a #"},
      {"quoted text with doubled quote", "[Name]", {{"Name", Variant("'O''Neil'")}}, {}, false, "O'Neil"},
      {"text with a line break as it stands", "[Note]", {{"Note", Variant("first\r\nsecond")}}, {}, false,
       "first\r\nsecond"},
      {"variable holding Null", "<[Nothing]>", {{"Nothing", Variant::Null()}}, {}, false, "<>"},
      {"number variable unchanged", "[Count]", {{"Count", Variant(7)}}, {}, false, "7"},
      {"variable naming another variable", "[Outer]", {{"Outer", Variant("<Inner> + 1")}, {"Inner", Variant(2)}}, {},
       false, "3"},
      {"HideZeros hides a numeric zero", "[Zero]", {{"Zero", Variant(0)}}, {}, true, ""},
      {"HideZeros keeps the text '0'", "[Zero]", {{"Zero", Variant("'0'")}}, {}, true, "0"},
      {"page placeholders wait for drawing", "[TotalPages#] / [copyname#]", {}, {}, false,
       "[TotalPages#] / [CopyName#]"},
      {"unclosed bracket takes the rest", "a [1 + 2", {}, {}, false, "a 3"},
  };
  // A variable holding expression text is evaluated in turn: Outer "<Inner> + 1" with Inner 2
  // gives 3. Page placeholders stay for drawing and are respelled in one case ("[copyname#]"
  // becomes "[CopyName#]"). An unclosed bracket evaluates the rest of the text: "a [1 + 2" gives
  // "a 3".
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh fixture per case keeps one case's variables and formats from reaching the next.
    ReportFixture f;
    for (const auto& [name, value] : c.Variables) f.report.Variables.Set(name, value);
    for (const FormatRow& row : c.Formats) {
      TfrxFormat* fmt = f.memo->Formats.Add();
      fmt->Kind = row.Kind;
      fmt->FormatStr = row.FormatStr;
    }
    f.memo->HideZeros = c.HideZeros;
    EXPECT_EQ(f.print(*f.memo, c.Text), c.Expected);
    // None of these texts may log an error, not even the quoted-bracket cases.
    EXPECT_EQ(f.errors(), "");
  }
}

// ExpressionDelimiters is "open,close". Under "<%,%>", square brackets are plain text. With
// AllowExpressions off, text is left untouched even when the delimiters match.
TEST(MemoGetData, OtherDelimitersAndNoExpressions) {
  ReportFixture f;
  f.memo->ExpressionDelimiters = "<%,%>";
  EXPECT_EQ(f.print(*f.memo, "[1+1] <%2*3%>"), "[1+1] 6");
  f.memo->ExpressionDelimiters = "[,]";
  f.memo->AllowExpressions = false;
  EXPECT_EQ(f.print(*f.memo, "[1+1]"), "[1+1]");
}

// A failing expression throws from GetData and logs an error prefixed with the report's CurObject.
// AfterPrint still runs to restore the memo, and the next print must work, so a failure leaves no
// state behind.
TEST(MemoGetData, ExpressionErrorNamesTheObjectAndTheNextOneWorks) {
  ReportFixture f;
  f.report.CurObject = "Memo1";
  f.memo->SetText("[1 +]");
  f.memo->BeforePrint();
  EXPECT_THROW(f.memo->GetData(), EReportError);
  f.memo->AfterPrint();
  ASSERT_EQ(f.report.Errors().size(), 1u);
  EXPECT_EQ(f.report.Errors()[0].rfind("Memo1: Ошибка в выражении '1 +': ", 0), 0u) << f.report.Errors()[0];
  EXPECT_EQ(f.print(*f.memo, "[2 + 2]"), "4");
}

// With a data set and DataField, the memo's own text is ignored and the field's display text is
// printed. DisplayFormat then reformats 0.5 as 0.500, and a zero field with HideZeros prints
// nothing.
TEST(MemoGetData, DataFieldUsesDisplayTextOrFormat) {
  ReportFixture f;
  f.setRows({{Variant(0.5), Variant(true)}});
  f.memo->SetDataSet(&f.data);
  f.memo->DataField = "Param";
  EXPECT_EQ(f.print(*f.memo, "ignored"), "0.5");
  f.memo->DisplayFormat().Kind = fkNumeric;
  f.memo->DisplayFormat().FormatStr = "%2.3f";
  EXPECT_EQ(f.print(*f.memo, ""), "0.500");
  f.setRows({{Variant(0), Variant(true)}});
  f.memo->HideZeros = true;
  EXPECT_EQ(f.print(*f.memo, ""), "");
}

// The highlight with an empty condition is skipped, and "Value < 100" is false for 150. "Value >=
// 100" is the first match, so its color and hidden visibility apply. The later "Value > 0" also
// matches but is not applied. The printed value becomes the report variable Value, and AfterPrint
// restores color and visibility.
TEST(MemoGetData, ValueReachesScriptAndHighlights) {
  ReportFixture f;
  f.report.Variables.Set("Amount", Variant(150));
  TfrxHighlight& empty = *f.memo->Highlights.Add();
  empty.Condition = "";
  TfrxHighlight& small = *f.memo->Highlights.Add();
  small.Condition = "Value < 100";
  small.Fill.SetColor(0x00FF00);
  TfrxHighlight& big = *f.memo->Highlights.Add();
  big.Condition = "Value >= 100";
  big.Fill.SetColor(0x0000FF);
  big.Visible = false;
  TfrxHighlight& alsoBig = *f.memo->Highlights.Add();
  alsoBig.Condition = "Value > 0";
  alsoBig.Fill.SetColor(0xFF0000);

  f.memo->SetText("[Amount]");
  f.memo->SetColor(clNone);
  f.memo->BeforePrint();
  f.memo->GetData();
  EXPECT_EQ(f.memo->Color(), 0x0000FFu) << "the first matching highlight wins";
  EXPECT_FALSE(f.memo->Visible());
  EXPECT_EQ(f.report.Calc("Value").toInt(), 150);
  f.memo->AfterPrint();
  EXPECT_EQ(f.memo->Color(), clNone);
  EXPECT_TRUE(f.memo->Visible());
}

// A value is blanked only when it equals the one printed just before it, so the final "A", which
// follows "B", prints again.
TEST(MemoGetData, SuppressRepeatedValues) {
  ReportFixture f;
  f.memo->SuppressRepeated = true;
  std::vector<std::string> printed;
  for (const char* v : {"A", "A", "B", "B", "A"}) printed.push_back(f.print(*f.memo, v));
  EXPECT_EQ(printed, (std::vector<std::string>{"A", "", "B", "", "A"}));
}

// GetData expands bracketed expressions in TagStr, and AfterPrint restores the template text.
// Hyperlink.Expression is evaluated into Value, written as a string literal of the report's script
// language. Under JScript, the text say "hi" becomes a double-quoted literal with
// backslash-escaped quotes. AfterPrint clears Value.
TEST(MemoGetData, TagStrAndHyperlinkExpand) {
  ReportFixture f;
  f.report.Variables.Set("Who", Variant("'O''Neil'"));
  f.memo->TagStr = "tag [1+2]";
  f.memo->Hyperlink.Expression = "Who";
  f.memo->BeforePrint();
  f.memo->GetData();
  EXPECT_EQ(f.memo->TagStr, "tag 3");
  EXPECT_EQ(f.memo->Hyperlink.Value, "'O''Neil'");
  f.memo->AfterPrint();
  EXPECT_EQ(f.memo->TagStr, "tag [1+2]");
  EXPECT_EQ(f.memo->Hyperlink.Value, "");

  f.report.ScriptLanguage = "JScript";
  f.report.Variables.Set("Who", Variant("'say \"hi\"'"));
  f.memo->BeforePrint();
  f.memo->GetData();
  EXPECT_EQ(f.memo->Hyperlink.Value, "\"say \\\"hi\\\"\"");
  f.memo->AfterPrint();
}

// Splits after the first line, as a layout with room for one line would.
class OneLineLayout : public TfrxMemoLayout {
 public:
  // Heights and widths are reported as 0, since only the split matters to the flow test.
  double CalcHeight(TfrxCustomMemoView&) override { return 0; }
  double CalcWidth(TfrxCustomMemoView&) override { return 0; }
  // Moves the first line of PartMemo into the memo shown and leaves the remaining lines in
  // PartMemo. The min calls keep an empty PartMemo from being indexed past its end.
  double DrawPart(TfrxCustomMemoView& m) override {
    TStrings rest = m.PartMemo;
    m.Memo.Lines.assign(rest.Lines.begin(), rest.Lines.begin() + std::min<std::size_t>(1, rest.Lines.size()));
    rest.Lines.erase(rest.Lines.begin(), rest.Lines.begin() + std::min<std::size_t>(1, rest.Lines.size()));
    m.PartMemo = rest;
    return 0;
  }
};

// GetData expands every line before the layout splits them. The lines that do not fit reach the
// FlowTo memo already expanded, with AllowExpressions off so they are not evaluated a second time.
TEST(MemoGetData, FlowToReceivesTheRest) {
  ReportFixture f;
  auto* next = new TfrxMemoView;
  next->SetParent(f.band);
  next->SetName("Memo2");
  f.memo->SetFlowTo(next);
  OneLineLayout layout;
  SetMemoLayout(&layout);
  f.memo->SetText("first [1+1]\r\nsecond [2+2]\r\nthird");
  f.memo->BeforePrint();
  f.memo->GetData();
  // The layout is a local object, so it is uninstalled before it goes out of scope.
  SetMemoLayout(nullptr);
  EXPECT_EQ(f.memo->Text(), "first 2");
  EXPECT_EQ(next->Text(), "second 4\r\nthird");
  EXPECT_FALSE(next->AllowExpressions);
  f.memo->AfterPrint();
}

// TotalPages# in any letter case becomes the page total, and CopyName# becomes the global variable
// CopyName followed by the copy number, empty when unset. Other placeholders such as Page# are
// left as they are. The globals are cleared so later tests do not see CopyName1.
TEST(MemoDraw, PlaceholdersAreReplacedAtDrawTime) {
  frxGlobalVariables().Set("CopyName1", Variant("Копия"));
  const struct {
    std::string Text;
    int Copy;
    std::string Expected;
  } cases[] = {
      {"Стр. из [TotalPages#]", 1, "Стр. из 12"},
      {"[totalpages#]/[TOTALPAGES#]", 1, "12/12"},
      {"[CopyName#]", 1, "Копия"},
      {"[CopyName#]", 2, ""},
      {"[Page#]", 1, "[Page#]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TfrxCustomMemoView::ExpandDrawPlaceholders(c.Text, 12, c.Copy), c.Expected);
  }
  frxGlobalVariables().Clear();
}

// Returns the index of the matching close. Nested brackets are counted, so "x [a [b] c] y" opened
// at 2 ends at 10. A quote of either kind hides brackets and the other quote kind. An unclosed
// expression gives npos.
TEST(BracketedExpression, Extents) {
  const struct {
    std::string Text;
    std::size_t Open;
    std::size_t End;
  } cases[] = {
      {"[a]", 0, 2},
      {"x [a [b] c] y", 2, 10},
      {"[']']", 0, 4},
      {"[\"]\"]", 0, 4},
      {"[\"'\"]", 0, 4},
      {"[abc", 0, std::string::npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(BracketedExpressionEnd(c.Text, c.Open, "[", "]"), c.End);
  }
}

}  // namespace
}  // namespace fr
