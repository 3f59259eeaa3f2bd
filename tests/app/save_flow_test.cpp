// The save flow of the window with the file dialog answered by the test:
// what the dialog offers, what the report receives, and how failures end.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/main_form.h"
#include "app/report_values.h"
#include "pdf/export_pdf.h"
#include "report/report.h"
#include "tests/app/qt_app.h"

namespace fr {
namespace {

struct Shown {
  std::string text, caption;
};

struct DialogCall {
  std::string filter, defaultExt, proposed;
  bool overwritePrompt = false;
};

// A shown window whose messages and save dialog are recorded; the dialog
// answers with the next name of `answers` (an empty name cancels).
class SaveFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    form_ = std::make_unique<TMainForm>();
    form_->show();
    form_->OnShowMessage = [this](const std::string& text, const std::string& caption) {
      messages_.push_back({text, caption});
    };
    form_->SaveDialog1.OnExecute = [this](TSaveDialog& d) {
      dialogs_.push_back({d.Filter, d.DefaultExt, d.FileName, d.OverwritePrompt});
      if (onDialog_) onDialog_();
      if (answers_.empty() || answers_.front().empty()) {
        if (!answers_.empty()) answers_.erase(answers_.begin());
        return false;
      }
      d.FileName = answers_.front();
      answers_.erase(answers_.begin());
      return true;
    };
  }

  std::string Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
  template <class W>
  W* Control(const char* name) {
    return form_->findChild<W*>(QString::fromLatin1(name));
  }
  void Click() { Control<QPushButton>("Button1")->click(); }
  static bool IsPdf(const std::string& file) {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
  }

  QTemporaryDir dir_;
  std::unique_ptr<TMainForm> form_;
  std::vector<Shown> messages_;
  std::vector<DialogCall> dialogs_;
  std::vector<std::string> answers_;
  std::function<void()> onDialog_;
};

TEST_F(SaveFlow, DialogOffersPdfAndProposesTheLastName) {
  const std::string first = Path("first.pdf");
  answers_ = {first, "", Path("second.pdf")};
  Click();
  ASSERT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  EXPECT_TRUE(IsPdf(first));
  Click();  // cancelled
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Cancelled);
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved);

  ASSERT_EQ(dialogs_.size(), 3u);
  for (const DialogCall& d : dialogs_) {
    EXPECT_EQ(d.filter, "Файл Adobe PDF (*.pdf)|*.pdf");
    EXPECT_EQ(d.defaultExt, "pdf");
    EXPECT_TRUE(d.overwritePrompt);
  }
  EXPECT_EQ(dialogs_[0].proposed, "");
  EXPECT_EQ(dialogs_[1].proposed, first);
  // A cancel does not forget the name chosen before.
  EXPECT_EQ(dialogs_[2].proposed, first);
  EXPECT_EQ(form_->frxPDFExport1->FileName, Path("second.pdf"));
  EXPECT_TRUE(messages_.empty()) << messages_.front().text;
}

TEST_F(SaveFlow, PlatformDialogCarriesTheSettings) {
  form_->SaveDialog1.FileName = "/tmp/earlier.pdf";
  const std::unique_ptr<QFileDialog> d = form_->SaveDialog1.CreatePlatformDialog(form_.get());
  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Файл Adobe PDF (*.pdf)")});
  EXPECT_EQ(d->defaultSuffix(), QStringLiteral("pdf"));
  EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(d->selectedFiles().value(0), QStringLiteral("/tmp/earlier.pdf"));
}

TEST(SaveDialogText, FiltersAndDefaultExtension) {
  struct FilterCase {
    const char* filter;
    QStringList expected;
  };
  const FilterCase filters[] = {
      {"Файл Adobe PDF (*.pdf)|*.pdf", {"Файл Adobe PDF (*.pdf)"}},
      {"Text|*.txt;*.log|All (*.*)|*.*", {"Text (*.txt *.log)", "All (*.*)"}},
      {"Dangling|", {"Dangling ()"}},
      {"", {}},
  };
  for (const FilterCase& c : filters) EXPECT_EQ(NameFilters(c.filter), c.expected) << c.filter;

  struct ExtCase {
    const char* name;
    const char* expected;
  };
  const ExtCase names[] = {
      {"out", "out.pdf"},          {"out.pdf", "out.pdf"},        {"out.PDF", "out.PDF"},
      {"dir.v2/out", "dir.v2/out.pdf"}, {"out.txt", "out.txt"}, {"dir/", "dir/"},
      {"", ""},
  };
  for (const ExtCase& c : names) EXPECT_EQ(WithDefaultExt(c.name, "pdf"), c.expected) << c.name;
}

// Every control reaches its variable as a quoted string expression.
TEST_F(SaveFlow, VariablesHoldTheWindowAsStringExpressions) {
  Control<QLineEdit>("Edit3")->setText(QStringLiteral("ООО \"Д'Арк\""));
  Control<QLineEdit>("Edit4")->setText(QStringLiteral("Москва, ул. Ленина, 1"));
  Control<QLineEdit>("Edit5")->setText(QStringLiteral("O'Neil"));
  Control<QSpinBox>("SpinEdit1")->setValue(1234);
  Control<QLineEdit>("Edit2")->setText(QStringLiteral("ручное"));
  Control<QLineEdit>("Edit6")->setText(QString());
  answers_ = {""};
  Click();
  ASSERT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Cancelled) << form_->LastSaveError();

  struct Case {
    const char* variable;
    std::string stored;
  };
  const Case cases[] = {
      {"Наименование серии", "'" + std::string(SeriesNames[1]) + "'"},
      {"Наименование организации", "'ООО \"Д''Арк\"'"},
      {"Адрес и номер телефона организации", "'Москва, ул. Ленина, 1'"},
      {"ФИО контактного лица", "'O''Neil'"},
      {"Количество данного типоисполнения", "'1234'"},
      {"Описание", "'ручное'"},
      {"Примечание", "''"},
      {"Код для заказа", "'ВВЗАРН235С021250У3'"},
  };
  TfrxVariables& vars = form_->frxReport1->Variables;
  for (const Case& c : cases) {
    const Variant v = vars.Get(c.variable);
    EXPECT_TRUE(v.isString()) << c.variable;
    EXPECT_EQ(v.toString(), c.stored) << c.variable;
  }
  // The template's own list is kept: nine variables, none added.
  EXPECT_EQ(vars.Count(), 9);
  EXPECT_EQ(form_->frxUserDataSet1->RangeEndCount, GroupCount);
  // What the report makes of them is the typed text again.
  EXPECT_EQ(form_->frxReport1->Calc(vars.Get("ФИО контактного лица").toString()).toString(), "O'Neil");
}

TEST(StringExpression, QuotingAndLineBreaks) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", "''"},
      {"O'Neil", "'O''Neil'"},
      {"''", "''''''"},
      {"[Описание] <b>", "'[Описание] <b>'"},
      // With a line break the report takes the text as it stands: no quotes.
      {"a\nb", "a\r\nb"},
      {"a'\r\nb", "a'\r\nb"},
      {"a\rb\n", "a\r\nb\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportStringExpression(c.text), c.expected) << c.text;
}

TEST_F(SaveFlow, DataSourceAnswersFromTheWindow) {
  // Series 1 hides groups 16 and 18; group 2 ticked on "1250 А" by its rules.
  TfrxUserDataSet& ds = *form_->frxUserDataSet1;
  struct Case {
    int recNo;
    const char* field;
    Variant expected;
  };
  const Case cases[] = {
      {0, "Param", Variant(RowNames[0])},
      {1, "Value", Variant("1250 А")},
      {1, "Visible", Variant(true)},
      {15, "Visible", Variant(false)},
      {15, "Param", Variant(RowNames[15])},
      {17, "Visible", Variant(false)},
      {19, "Value", Variant("стандартная")},
      // Field names are compared exactly; unknown names and records stay Null.
      {0, "param", Variant::Null()},
      {0, "Other", Variant::Null()},
      {20, "Param", Variant::Null()},
      {-1, "Value", Variant::Null()},
  };
  for (const Case& c : cases) {
    ds.RecNo = c.recNo;
    Variant v = Variant::Null();
    form_->frxUserDataSet1GetValue(c.field, v);
    EXPECT_EQ(v.isNull(), c.expected.isNull()) << c.recNo << " " << c.field;
    if (!c.expected.isNull()) {
      EXPECT_EQ(v.toString(), c.expected.toString()) << c.recNo << " " << c.field;
    }
  }
}

TEST_F(SaveFlow, PreparingErrorShowsOneBoxAndNoDialog) {
  form_->frxReport1->ScriptText.SetJoined("begin\r\n  x := ;\r\nend.");
  answers_ = {Path("never.pdf")};
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::PrepareFailed);
  EXPECT_TRUE(dialogs_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "Ошибка");
  EXPECT_NE(messages_[0].text.find("Ошибка в скрипте"), std::string::npos) << messages_[0].text;
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("never.pdf"))));
}

TEST_F(SaveFlow, ExportErrorNamesTheFileAndLeavesNothing) {
  const std::string target = Path("missing/folder/out.pdf");
  answers_ = {target};
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::ExportFailed);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "Ошибка");
  EXPECT_NE(messages_[0].text.find(target), std::string::npos) << messages_[0].text;
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));

  // The next save works and proposes the name that failed.
  messages_.clear();
  answers_ = {Path("out.pdf")};
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  EXPECT_EQ(dialogs_.back().proposed, target);
  EXPECT_TRUE(messages_.empty());
}

// The window keeps processing its events (painting, timers) while the report
// is prepared, before the dialog comes up.
TEST_F(SaveFlow, EventsAreProcessedWhilePreparing) {
  bool fired = false;
  bool firedBeforeDialog = false;
  QTimer::singleShot(0, form_.get(), [&fired] { fired = true; });
  onDialog_ = [&] { firedBeforeDialog = fired; };
  answers_ = {""};
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Cancelled) << form_->LastSaveError();
  EXPECT_TRUE(firedBeforeDialog);
}

// Pending events are processed while saving: a second press and a close
// request must neither start a second save nor pull the window away.
TEST_F(SaveFlow, ClickAndCloseDuringASaveWaitForIt) {
  const std::string file = Path("busy.pdf");
  answers_ = {file, Path("again.pdf")};
  onDialog_ = [this] {
    form_->Button1Click();
    form_->close();
    EXPECT_TRUE(form_->isVisible());
  };
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  EXPECT_EQ(dialogs_.size(), 1u);
  EXPECT_TRUE(IsPdf(file));
  EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace fr
