// The questionnaire's stored template: every value it must carry, and a
// save/load round trip that changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "report/report.h"

namespace fr {
namespace {

// Checks that the questionnaire template loads with every stored value the program relies on, and
// that saving and reloading it changes nothing. checkTemplate holds the whole list of expected
// values: report options, the one data set entry, the script, nine variables, two pages, nine
// bands and twenty memos. Each test reaches that check by a different path: straight from the
// file, after a save and reload through a string, or after loading with no data source alive and
// then reloading beside one. Names such as frxUserDataSet1 bind to an object only when a data set
// with that name exists at load time. The last test checks that the file's raw bytes are UTF-8.
std::string templatePath() {
  // FR_SOURCE_DIR from the environment, when it is set, takes priority over the compile-time
  // FR_TEST_SOURCE_DIR, so the tests can read the template from a source tree other than the one
  // they were built from.
  const char* root = std::getenv("FR_SOURCE_DIR");
  return std::string(root ? root : FR_TEST_SOURCE_DIR) + "/app/report/questionnaire.fr3";
}

// dataSet is declared before report, so it is destroyed after it (members are destroyed in reverse
// order). Its name is set in the constructor, before any load, so the template's frxUserDataSet1
// references can bind to it.
struct Fixture {
  TfrxUserDataSet dataSet;
  TfrxReport report;
  Fixture() { dataSet.SetName("frxUserDataSet1"); }
};

// Returns nullptr both when no object has the name and when the object found is not a T, so
// callers need only one null check.
template <class T>
T* find(TfrxReport& r, const char* name) {
  return dynamic_cast<T*>(r.FindObject(name));
}

// Red goes in the low byte, green in the next and blue in the third, e.g. rgb(31, 73, 125) = 31 +
// 73·256 + 125·65536 = 8210719. Font and fill colours are compared in this packed form.
std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r | (g << 8) | (b << 16)); }

// ds is the data set that the template's references must bind to. It is passed in, so the data set
// list, the master band and the bound memos are all checked against the same object.
void checkTemplate(TfrxReport& r, TfrxDataSet* ds) {
  SCOPED_TRACE("template values");
  // The first load error is printed with the failure, so a broken template shows its cause; the
  // conditional keeps front() from being called on an empty list.
  EXPECT_TRUE(r.Errors().empty()) << (r.Errors().empty() ? "" : r.Errors().front());
  EXPECT_EQ(r.Version, "5.2.3");
  EXPECT_FALSE(r.DotMatrixReport);
  EXPECT_EQ(r.ScriptLanguage, "PascalScript");
  // The option dates are compared as the stored floating-point numbers to within a few units in
  // the last place, so any digits lost while reading or writing fail here.
  EXPECT_DOUBLE_EQ(r.ReportOptions.CreateDate, 43061.3935409954);
  EXPECT_DOUBLE_EQ(r.ReportOptions.LastChange, 43028.4997122106);
  EXPECT_EQ(r.PrintOptions.Printer, "По умолчанию");
  EXPECT_EQ(r.PrintOptions.PrintOnSheet, 0);
  EXPECT_DOUBLE_EQ(r.PreviewOptions.Zoom, 1.0);

  // ASSERT ends the check when the count differs, because At(0) below would otherwise read an
  // entry that may not exist.
  ASSERT_EQ(r.DataSets.Count(), 1);
  EXPECT_EQ(r.DataSets.At(0)->DataSet(), ds);
  EXPECT_EQ(r.DataSets.At(0)->DataSetName(), "frxUserDataSet1");

  // The third line keeps twenty trailing spaces, and the blank lines and the empty main block are
  // part of the expected text, so a loader that trims spaces or drops empty lines fails.
  const std::vector<std::string> script = {
      "procedure MasterData1OnBeforePrint(Sender: TfrxComponent);",
      "begin",
      "  MasterData1.Visible := <frxUserDataSet1.\"Visible\">;" + std::string(20, ' '),
      "end;",
      "",
      "begin",
      "",
      "end."};
  EXPECT_EQ(r.ScriptText.Lines, script);

  // null tells a variable with no value apart from one that holds an empty string; turning either
  // into the other fails the loop below.
  struct Var {
    const char* name;
    bool null;
  };
  // Variables are compared by index, so the order is part of the template, and the first name must
  // keep its leading space.
  const Var vars[] = {{" Опросный лист", true},
                      {"Описание", true},
                      {"Код для заказа", true},
                      {"Наименование организации", true},
                      {"Адрес и номер телефона организации", true},
                      {"ФИО контактного лица", true},
                      {"Количество данного типоисполнения", true},
                      {"Наименование серии", false},
                      {"Примечание", false}};
  ASSERT_EQ(r.Variables.Count(), 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(vars[i].name);
    EXPECT_EQ(r.Variables.At(i)->Name, vars[i].name);
    if (vars[i].null) {
      EXPECT_TRUE(r.Variables.At(i)->Value.isNull());
    } else {
      // The last two variables must come back as an empty string, not as null.
      EXPECT_TRUE(r.Variables.At(i)->Value.identical(Variant(std::string())));
    }
  }

  // dynamic_cast followed by ASSERT_NE checks both the class and the position of each page: Data
  // first, Page1 second.
  ASSERT_EQ(r.Objects().size(), 2u);
  auto* data = dynamic_cast<TfrxDataPage*>(r.Objects()[0]);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Name(), "Data");
  EXPECT_EQ(data->Width(), 1000);
  EXPECT_EQ(data->Height(), 1000);
  EXPECT_TRUE(data->Objects().empty());

  auto* page = dynamic_cast<TfrxReportPage*>(r.Objects()[1]);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Name(), "Page1");
  EXPECT_EQ(page->PaperWidth(), 210);
  EXPECT_EQ(page->PaperHeight(), 297);
  EXPECT_EQ(page->PaperSize(), 9);
  EXPECT_EQ(page->Orientation(), poPortrait);
  EXPECT_EQ(page->LeftMargin, 10);
  EXPECT_EQ(page->RightMargin, 10);
  EXPECT_EQ(page->TopMargin, 10);
  EXPECT_EQ(page->BottomMargin, 10);

  // child names the band expected in this band's Child link, or nullptr for none. cls is compared
  // by address, so the band must be exactly that class.
  struct Band {
    const char* name;
    const ClassInfo* cls;
    double top, height;
    const char* child;
    bool stretched, keepChild;
  };
  // Child6 to Child8 stretch so that a long organisation name, address or
  // contact name pushes the following rows down instead of printing over them.
  const Band bands[] = {
      {"MasterData1", &TfrxMasterData::StaticClass(), 529.1342, 18.89765, nullptr, true, false},
      {"Footer1", &TfrxFooter::StaticClass(), 570.70903, 49.13389, "Child1", true, false},
      {"ReportTitle1", &TfrxReportTitle::StaticClass(), 18.89765, 117.16543, "Child6", false, true},
      {"Child1", &TfrxChild::StaticClass(), 642.5201, 71.81107, "Child3", true, false},
      {"Child6", &TfrxChild::StaticClass(), 158.74026, 18.89765, "Child7", true, false},
      {"Child7", &TfrxChild::StaticClass(), 200.31509, 18.89765, "Child8", true, false},
      {"Child8", &TfrxChild::StaticClass(), 241.88992, 18.89765, "Child2", true, false},
      {"Child2", &TfrxChild::StaticClass(), 283.46475, 185.19697, nullptr, false, false},
      {"Child3", &TfrxChild::StaticClass(), 737.00835, 22.67718, nullptr, false, false},
  };
  // Bands are matched by their position in the page's list, so the stored order is part of the
  // template: MasterData1 comes first even though it sits far down the page.
  ASSERT_EQ(page->Objects().size(), std::size(bands));
  for (std::size_t i = 0; i < std::size(bands); ++i) {
    const Band& e = bands[i];
    SCOPED_TRACE(e.name);
    auto* b = dynamic_cast<TfrxBand*>(page->Objects()[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name(), e.name);
    EXPECT_EQ(&b->classInfo(), e.cls);
    EXPECT_DOUBLE_EQ(b->Left(), 0);
    EXPECT_DOUBLE_EQ(b->Top(), e.top);
    EXPECT_DOUBLE_EQ(b->Width(), 718.1107);
    EXPECT_DOUBLE_EQ(b->Height(), e.height);
    // The link must be the very object that FindObject returns for the name. This gives the chains
    // ReportTitle1 → Child6 → Child7 → Child8 → Child2 and Footer1 → Child1 → Child3.
    EXPECT_EQ(b->Child(), e.child ? r.FindObject(e.child) : nullptr);
    EXPECT_EQ(b->Stretched, e.stretched);
    EXPECT_EQ(b->KeepChild, e.keepChild);
    EXPECT_EQ(b->FillHolder.FillType(), ftBrush);
    EXPECT_TRUE(b->FillHolder.IsDefault());
  }
  // MasterData1 is bound to ds both by object and by name, and OnBeforePrint names the procedure
  // in the script checked above.
  auto* master = find<TfrxMasterData>(r, "MasterData1");
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->DataSet(), ds);
  EXPECT_EQ(master->DataSetName(), "frxUserDataSet1");
  EXPECT_EQ(master->RowCount(), 0);
  EXPECT_EQ(master->OnBeforePrint, "MasterData1OnBeforePrint");

  // Memo17's text is these eight lines joined by CR LF, each with four tabs at its end, e.g. "1)
  // …\t\t\t\t\r\n2) …\t\t\t\t".
  const std::string lines17[] = {
      "1) Вакуумный выключатель в сборе",
      "2) Паспорт",
      "3) Счетчик циклов операций",
      "4) Кнопка ручного отключения",
      "5) Кнопка ручного включения",
      "6) Указатель включенного и отключенного положений",
      "7) Коммутирующие контакты для внешних вспомогательных цепей, восемь замыкающих и восемь размыкающих",
      "8) Электрическая блокировка против повторения операции включения и отключения выключателя, когда "
      "команда на включение продолжает оставаться поданной после автоматического отключения выключателя"};
  std::string text17;
  // The separator goes before every line except the first, so the text ends with tabs and has no
  // trailing CR LF.
  for (int i = 0; i < 8; ++i) text17 += (i ? "\r\n" : "") + lines17[i] + "\t\t\t\t";

  // blue and gray are font colours of the two title memos, and fill is the background of Memo13.
  const std::uint32_t blue = rgb(31, 73, 125), gray = rgb(128, 128, 128), fill = rgb(219, 229, 241);
  // Each row describes one memo. fontHeight is positive here and is compared in negated form,
  // frame means all four sides or none, dataSet says whether the memo must be bound to ds, and
  // field is the expected DataField.
  struct Memo {
    const char* band;
    const char* name;
    double left, top, width, height;
    std::string text;
    int fontHeight;
    bool bold;
    std::uint32_t color;
    bool frame;
    std::uint32_t fill;
    int halign;
    double gapX;
    int stretch;
    bool dataSet;
    const char* field;
    bool wordWrap;
  };
  // Memos are found by name, not by load order, and each is checked for its parent band by name.
  // Memo8, Memo18, Memo19 and Memo20 are bound to ds with an empty DataField, so the binding and
  // the field are checked separately.
  const Memo memos[] = {
      {"ReportTitle1", "Memo13", 0, 0, 718.1107, 56.69295, "[Наименование серии]", 21, true, blue, true, fill, haCenter, 2, smDontStretch, false, "", true},
      {"ReportTitle1", "Memo14", 0, 66.47248, 718.1107, 26.45671, "Опросный лист", 19, true, gray, false, clNone, haCenter, 2, smDontStretch, false, "", true},
      {"ReportTitle1", "Memo15", 0, 94.48825, 718.1107, 22.67718, "Данные организации, заполнившей опросный лист", 16, true, 0, true, clNone, haLeft, 2, smDontStretch, false, "", true},
      {"Child6", "Memo5", 0, 0, 272.12616, 18.89765, "Наименование организации", 13, true, 0, true, clNone, haLeft, 5, smMaxHeight, false, "", true},
      {"Child6", "Memo6", 272.12616, 0, 445.98454, 18.89765, "[Наименование организации]", 13, false, 0, true, clNone, haLeft, 5, smActualHeight, false, "", true},
      {"Child7", "Memo9", 0, 0, 272.12616, 18.89765, "Адрес и номер телефона организации", 13, true, 0, true, clNone, haLeft, 5, smMaxHeight, false, "", true},
      {"Child7", "Memo10", 272.12616, 0, 445.98454, 18.89765, "[Адрес и номер телефона организации]", 13, false, 0, true, clNone, haLeft, 5, smActualHeight, false, "", true},
      {"Child8", "Memo12", 272.12616, 0, 445.98454, 18.89765, "[ФИО контактного лица]", 13, false, 0, true, clNone, haLeft, 5, smActualHeight, false, "", true},
      {"Child8", "Memo1", 0, 0, 272.12616, 18.89765, "ФИО контактного лица", 13, true, 0, true, clNone, haLeft, 5, smMaxHeight, false, "", true},
      {"Child2", "Memo16", 0, 7.55906, 718.1107, 22.67718, "Стандартная комплектация вакуумных выключателей", 16, true, 0, true, clNone, haLeft, 2, smDontStretch, false, "", true},
      {"Child2", "Memo17", 0, 30.23624, 718.1107, 143.62214, text17, 13, false, 0, true, clNone, haLeft, 5, smDontStretch, false, "", true},
      {"MasterData1", "Memo2", 0, 0, 359.05535, 18.89765, "[frxUserDataSet1.\"Param\"]", 13, false, 0, true, clNone, haLeft, 5, smMaxHeight, true, "Param", true},
      {"MasterData1", "Memo3", 359.05535, 0, 359.05535, 18.89765, "[frxUserDataSet1.\"Value\"]", 13, false, 0, true, clNone, haLeft, 5, smMaxHeight, true, "Value", true},
      {"Footer1", "Memo19", 0, 7.55906, 272.12616, 18.89765, "Количество, шт.", 13, true, 0, true, clNone, haLeft, 2, smDontStretch, true, "", true},
      {"Footer1", "Memo20", 272.12616, 7.55906, 445.98454, 18.89765, "[Количество данного типоисполнения]", 13, false, 0, true, clNone, haLeft, 5, smDontStretch, true, "", true},
      {"Footer1", "Memo11", 0, 26.45671, 272.12616, 18.89765, "Условное обозначение выключателя", 13, true, 0, true, clNone, haLeft, 2, smDontStretch, true, "", true},
      {"Footer1", "Memo18", 272.12616, 26.45671, 445.98454, 18.89765, "[Описание]", 13, false, 0, true, clNone, haLeft, 5, smDontStretch, true, "", true},
      {"Child1", "Memo4", 0, 7.55906, 718.1107, 22.67718, "Примечание, дополнительные требования", 16, true, 0, true, clNone, haLeft, 2, smDontStretch, false, "", true},
      {"Child1", "Memo8", 0, 30.23624, 718.1107, 41.57483, "[Примечание]", 13, false, 0, true, clNone, haLeft, 5, smActualHeight, true, "", true},
      {"Child3", "Memo7", 566.9295, 7.55906, 151.1812, 15.11811024, "[Код для заказа]", 1, false, 0, false, clNone, haRight, 5, smActualHeight, false, "", false},
  };
  // All memo views in the whole tree are counted, so an extra memo in any band fails, even though
  // the loop below only looks up the names in the table.
  int memoCount = 0;
  for (TfrxComponent* c : r.AllObjects())
    if (dynamic_cast<TfrxMemoView*>(c)) ++memoCount;
  EXPECT_EQ(memoCount, static_cast<int>(std::size(memos)));
  for (const Memo& e : memos) {
    SCOPED_TRACE(e.name);
    auto* m = find<TfrxMemoView>(r, e.name);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->Parent(), nullptr);
    EXPECT_EQ(m->Parent()->Name(), e.band);
    EXPECT_DOUBLE_EQ(m->Left(), e.left);
    EXPECT_DOUBLE_EQ(m->Top(), e.top);
    EXPECT_DOUBLE_EQ(m->Width(), e.width);
    EXPECT_DOUBLE_EQ(m->Height(), e.height);
    EXPECT_EQ(m->Text(), e.text);
    EXPECT_FALSE(m->ParentFont());
    EXPECT_EQ(m->Font().Name, "Arial");
    // The table holds positive heights, which the font must report negated, e.g. 21 for Memo13 is
    // expected as -21.
    EXPECT_EQ(m->Font().Height(), -e.fontHeight);
    EXPECT_EQ(m->Font().Style, e.bold ? fsBold : 0);
    EXPECT_EQ(m->Font().Color, e.color);
    // A framed memo must have all four sides set and an unframed one none, so partial frames
    // always fail.
    EXPECT_EQ(m->Frame.Typ, e.frame ? (ftLeft | ftRight | ftTop | ftBottom) : 0);
    EXPECT_DOUBLE_EQ(m->Frame.Width(), 1);
    EXPECT_EQ(m->FillHolder.FillType(), ftBrush);
    EXPECT_EQ(m->Color(), e.fill);
    EXPECT_EQ(m->HAlign, e.halign);
    EXPECT_EQ(m->VAlign, vaTop);
    EXPECT_DOUBLE_EQ(m->GapX, e.gapX);
    EXPECT_DOUBLE_EQ(m->GapY, 1);
    EXPECT_EQ(m->StretchMode, e.stretch);
    // A memo must point at ds when it is bound, and at nothing otherwise, so a stray binding
    // fails.
    EXPECT_EQ(m->DataSet(), e.dataSet ? ds : nullptr);
    EXPECT_EQ(m->DataField, e.field);
    EXPECT_EQ(m->WordWrap, e.wordWrap);
    EXPECT_TRUE(m->AllowExpressions);
  }
}

// Binary mode keeps line endings exactly as stored, so the UTF-8 check sees the real bytes. A file
// that cannot be opened gives an empty string, which the caller treats as a failure.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The Fixture's data set exists before the load, so every reference binds on the first read.
TEST(QuestionnaireTemplate, LoadsEveryValue) {
  Fixture f;
  ASSERT_TRUE(f.report.LoadFromFile(templatePath()));
  checkTemplate(f.report, &f.dataSet);
}

// The first save is the reference: reloading it must pass every template check, and saving again
// must give the same text byte for byte. again has no data set of its own, yet it is expected to
// bind to f.dataSet, which is still alive with the matching name.
TEST(QuestionnaireTemplate, SaveAndLoadChangesNothing) {
  Fixture f;
  ASSERT_TRUE(f.report.LoadFromFile(templatePath()));
  std::string first;
  f.report.SaveToString(first);

  TfrxReport again;
  again.LoadFromString(first);
  checkTemplate(again, &f.dataSet);
  std::string second;
  again.SaveToString(second);
  EXPECT_EQ(first, second);
}

// With no matching data set alive, the band's DataSet stays null but its name is kept, and saving
// keeps that name too.
TEST(QuestionnaireTemplate, LoadsWithoutItsDataSourceAndKeepsTheNames) {
  // The window may load the template before it creates its data source.
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(templatePath()));
  auto* master = dynamic_cast<TfrxMasterData*>(report.FindObject("MasterData1"));
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->DataSet(), nullptr);
  EXPECT_EQ(master->DataSetName(), "frxUserDataSet1");
  ASSERT_EQ(report.DataSets.Count(), 1);
  EXPECT_EQ(report.DataSets.At(0)->DataSetName(), "frxUserDataSet1");
  std::string saved;
  report.SaveToString(saved);
  // The Fixture is created only after the save, so frxUserDataSet1 first exists when the saved
  // text is reloaded, and that reload must then bind every reference.
  Fixture f;
  f.report.LoadFromString(saved);
  checkTemplate(f.report, &f.dataSet);
}

// Rejects a file stored in a single-byte encoding.
TEST(QuestionnaireTemplate, TheFileItselfIsPlainUtf8) {
  std::string text = readFile(templatePath());
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(IsValidUtf8(text));
}

}  // namespace
}  // namespace fr
