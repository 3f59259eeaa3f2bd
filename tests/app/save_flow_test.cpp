// The save flow of the window with the file dialog answered by the test:
// what the dialog offers, what the report receives, and how failures end.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/main_form.h"
#include "app/report_values.h"
#include "pdf/export_pdf.h"
#include "report/prepared_pages.h"
#include "report/report.h"
#include "tests/app/qt_app.h"

namespace fr {
namespace {

struct Shown {
  std::string text, caption, details;
};

struct DialogCall {
  std::string filter, defaultExt, proposed, folder;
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
    form_->OnShowMessage = [this](const std::string& text, const std::string& caption, const std::string& details) {
      messages_.push_back({text, caption, details});
    };
    // Empty organisation fields are asked about; unless a test says otherwise, save anyway.
    form_->OnAsk = [this](const TQuestion& q) {
      questions_.push_back(q.Text);
      return answer_;
    };
    form_->SaveDialog1.OnExecute = [this](TFileDialog& d) {
      dialogs_.push_back({d.Filter, d.DefaultExt, d.FileName, d.InitialDir,
                          static_cast<TSaveDialog&>(d).OverwritePrompt});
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
  std::vector<std::string> questions_;
  int answer_ = 0;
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
  // The first save proposes the organisation (empty here) and the designation,
  // made fit for a file name.
  EXPECT_EQ(dialogs_[0].proposed, "ВВ-ЗАРН-2-35-С-25_1250 У3.pdf");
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
      {"out", "out.pdf"},
      {"out.pdf", "out.pdf"},
      {"out.PDF", "out.PDF"},
      {"dir.v2/out", "dir.v2/out.pdf"},
      // A dot inside the name is no extension of ours.
      {"Опрос ООО Ромашка. Вариант 2", "Опрос ООО Ромашка. Вариант 2.pdf"},
      {"out.txt", "out.txt.pdf"},
      {"out.pdf.bak", "out.pdf.bak.pdf"},
      {"dir/", "dir/"},
      {"", ""},
  };
  for (const ExtCase& c : names) EXPECT_EQ(WithDefaultExt(c.name, "pdf"), c.expected) << c.name;

  struct NameCase {
    const char* parts;
    const char* expected;
  };
  const NameCase fileNames[] = {
      {"ООО \"Ромашка\" ВВ-ЗАРН-2-35-С-25/1250 У3", "ООО _Ромашка_ ВВ-ЗАРН-2-35-С-25_1250 У3"},
      {"a:b*c?d<e>f|g\\h", "a_b_c_d_e_f_g_h"},
      {"  много   пробелов\tи\nстрок  ", "много пробелов и строк"},
      {"..скрытый", "скрытый"},
      {"конец. ", "конец"},
      {"   ", "Опросный лист"},
      {"", "Опросный лист"},
  };
  for (const NameCase& c : fileNames) EXPECT_EQ(FileNameOf(c.parts, "Опросный лист"), c.expected) << c.parts;
  EXPECT_EQ(FileNameOf(std::string(300, 'x'), "f").size(), 120u);
}

// Every control reaches its variable as a quoted string expression.
TEST_F(SaveFlow, VariablesHoldTheWindowAsStringExpressions) {
  Control<QLineEdit>("Edit3")->setText(QStringLiteral("ООО \"Д'Арк\""));
  Control<QLineEdit>("Edit4")->setText(QStringLiteral("Москва, ул. Ленина, 1"));
  Control<QLineEdit>("Edit5")->setText(QStringLiteral("O'Neil"));
  Control<QSpinBox>("SpinEdit1")->setValue(1234);
  Control<QLineEdit>("Edit2")->setText(QStringLiteral("ручное"));
  Control<QTextEdit>("Edit6")->setPlainText(QString());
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
  // The reason in the user's words; the system's own wording only as details.
  EXPECT_NE(messages_[0].text.find("Причина: папка"), std::string::npos) << messages_[0].text;
  EXPECT_NE(messages_[0].text.find("не существует"), std::string::npos) << messages_[0].text;
  EXPECT_FALSE(messages_[0].details.empty());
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

// "Необходимо заполнить все поля": empty organisation fields are named before
// saving; the customer may go back to the first of them or save anyway.
TEST_F(SaveFlow, EmptyOrganisationFieldsAreAskedAbout) {
  struct Case {
    const char *name, *address, *contact;
    int answer;  // 0 save anyway, 1 back to the form
    std::vector<const char*> named;
    TSaveOutcome outcome;
    const char* focused;
  };
  const char* kName = "«Наименование организации»";
  const char* kAddress = "«Адрес и номер телефона организации»";
  const char* kContact = "«ФИО контактного лица»";
  const Case cases[] = {
      {"ООО Ромашка", "Москва", "Иванов", 1, {}, TSaveOutcome::Saved, nullptr},
      {"", "Москва", "Иванов", 1, {kName}, TSaveOutcome::Incomplete, "Edit3"},
      {"ООО Ромашка", "  ", "", 1, {kAddress, kContact}, TSaveOutcome::Incomplete, "Edit4"},
      {"", "", "", 0, {kName, kAddress, kContact}, TSaveOutcome::Saved, nullptr},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    Control<QLineEdit>("Edit3")->setText(QString::fromUtf8(c.name));
    Control<QLineEdit>("Edit4")->setText(QString::fromUtf8(c.address));
    Control<QLineEdit>("Edit5")->setText(QString::fromUtf8(c.contact));
    questions_.clear();
    answer_ = c.answer;
    const std::size_t dialogsBefore = dialogs_.size();
    answers_ = {Path(("asked" + std::to_string(k++) + ".pdf").c_str())};
    Click();
    EXPECT_EQ(form_->LastSaveOutcome(), c.outcome) << form_->LastSaveError();
    EXPECT_EQ(dialogs_.size(), dialogsBefore + (c.outcome == TSaveOutcome::Saved ? 1 : 0));
    if (c.named.empty()) {
      EXPECT_TRUE(questions_.empty());
      continue;
    }
    ASSERT_EQ(questions_.size(), 1u);
    for (const char* field : {kName, kAddress, kContact}) {
      const bool named = std::find(c.named.begin(), c.named.end(), field) != c.named.end();
      EXPECT_EQ(questions_[0].find(field) != std::string::npos, named) << field << " in " << questions_[0];
    }
    if (c.focused) {
      EXPECT_EQ(form_->focusWidget()->objectName(), QString::fromLatin1(c.focused));
    }
  }
}

// A typed 0 stays in the box for the customer to see and is refused when
// saving; the arrows never go below 1.
TEST_F(SaveFlow, QuantityZeroStaysVisibleAndIsRefused) {
  auto* spin = Control<QSpinBox>("SpinEdit1");
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(spin, QStringLiteral("0"));
  Control<QLineEdit>("Edit3")->setFocus();  // leaving the box keeps what was typed
  EXPECT_EQ(spin->value(), 0);
  EXPECT_EQ(spin->text(), QStringLiteral("0"));
  answers_ = {Path("zero.pdf")};
  Click();
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Incomplete);
  EXPECT_TRUE(dialogs_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("от 1 до 999999"), std::string::npos) << messages_[0].text;
  EXPECT_TRUE(form_->focusWidget() == spin || form_->focusWidget() == spin->focusProxy());

  spin->setValue(1);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(spin->value(), 1);
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 2);
}

// The PDF says what it is and for whom, and carries the questionnaire as it
// was printed, so that the file opens again as the questionnaire.
TEST_F(SaveFlow, DocumentPropertiesDescribeTheQuestionnaire) {
  Control<QLineEdit>("Edit3")->setText(QStringLiteral("ООО Ромашка"));
  Control<QLineEdit>("Edit5")->setText(QStringLiteral("Иванов И. И."));
  Control<QSpinBox>("SpinEdit1")->setValue(3);
  answers_ = {Path("properties.pdf")};
  Click();
  ASSERT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  const TfrxPDFExport& pdf = *form_->frxPDFExport1;
  EXPECT_EQ(pdf.Title, "Опросный лист: ВВ-ЗАРН-2-35-С-25/1250 У3");
  EXPECT_EQ(pdf.Author, "Иванов И. И., ООО Ромашка");
  EXPECT_EQ(pdf.Subject, "ВВ-ЗАРН-2-35-С-25/1250 У3");
  EXPECT_EQ(pdf.Keywords, "ВВЗАРН235С021250У3");
  EXPECT_FALSE(pdf.Creator.empty());
  ASSERT_EQ(pdf.Attachments.size(), 1u);
  const TfrxPDFAttachment& order = pdf.Attachments[0];
  EXPECT_EQ(order.Name, StateAttachmentName);
  EXPECT_EQ(order.MimeType, StateMimeType);
  EXPECT_EQ(order.Relationship, "Data");
  const TQuestionnaireState printed = form_->State();
  EXPECT_EQ(QByteArray::fromStdString(order.Data), StateToJson(printed));

  // Read back from the file: the same questionnaire.
  TQuestionnaireState read;
  std::string error;
  QByteArray json;
  ASSERT_TRUE(ReadStateFile(Path("properties.pdf"), read, error, &json)) << error;
  EXPECT_EQ(read, printed);
  EXPECT_EQ(json, StateToJson(printed));

  // A second save carries the questionnaire of that moment, not the first one.
  Control<QSpinBox>("SpinEdit1")->setValue(5);
  answers_ = {Path("properties.pdf")};
  Click();
  ASSERT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  ASSERT_EQ(pdf.Attachments.size(), 1u);
  ASSERT_TRUE(ReadStateFile(Path("properties.pdf"), read, error)) << error;
  EXPECT_EQ(read.Quantity, 5);
}

// "Просмотр" and "Печать…" prepare the report as "Сохранить в pdf" does:
// the same checks and questions, the same pages, then their own window.
TEST_F(SaveFlow, PreviewAndPrintPrepareTheReportFirst) {
  int previews = 0, prints = 0, pages = 0;
  std::string organisation;
  bool printOk = true;
  QString printError;
  const auto seen = [&](TfrxReport& report) {
    pages = report.PreviewPages().Count();
    organisation = report.Variables.Get("Наименование организации").toString();
  };
  form_->OnPreview = [&](TfrxReport& report) {
    ++previews;
    seen(report);
  };
  form_->OnPrint = [&](TfrxReport& report, QString* error) {
    ++prints;
    seen(report);
    *error = printError;
    return printOk;
  };
  auto* preview = Control<QPushButton>("Button5");
  auto* print = Control<QPushButton>("Button6");

  // Looking needs no question; printing an empty form asks, like saving.
  answer_ = 1;  // back to the form
  preview->click();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(questions_.empty());
  print->click();
  EXPECT_EQ(prints, 0);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_NE(questions_[0].find("Не заполнены поля"), std::string::npos);

  Control<QLineEdit>("Edit3")->setText(QStringLiteral("ООО Ромашка"));
  Control<QLineEdit>("Edit4")->setText(QStringLiteral("Москва"));
  Control<QLineEdit>("Edit5")->setText(QStringLiteral("Иванов"));
  print->click();
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(organisation, "'ООО Ромашка'");
  EXPECT_EQ(form_->StatusText(), QStringLiteral("Опросный лист отправлен на печать"));
  EXPECT_TRUE(form_->IsModified()) << "printing is not saving";

  // A cancelled print dialog says nothing; a failed print says why.
  printOk = false;
  print->click();
  EXPECT_TRUE(messages_.empty());
  printError = QStringLiteral("принтер не отвечает");
  print->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("принтер не отвечает"), std::string::npos);

  // A quantity of 0 cannot be shown or printed either.
  messages_.clear();
  Control<QSpinBox>("SpinEdit1")->setValue(0);
  preview->click();
  print->click();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(prints, 3);
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(form_->LastSaveOutcome(), TSaveOutcome::None) << "no save was attempted";
}

TEST_F(SaveFlow, SavedFileIsAnnouncedWithWaysToOpenIt) {
  std::vector<std::string> opened;
  form_->OnOpenPath = [&opened](const std::string& path) { opened.push_back(path); };
  auto* openFile = form_->findChild<QPushButton*>(QStringLiteral("OpenFileButton"));
  auto* openFolder = form_->findChild<QPushButton*>(QStringLiteral("OpenFolderButton"));
  ASSERT_TRUE(openFile && openFolder);
  EXPECT_FALSE(openFile->isVisible());
  const std::string file = Path("announced.pdf");
  answers_ = {file};
  Click();
  ASSERT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  EXPECT_TRUE(form_->StatusText().startsWith(QStringLiteral("Опросный лист сохранён: "))) << form_->StatusText().toStdString();
  EXPECT_TRUE(form_->StatusText().endsWith(QString::fromStdString(file)));
  ASSERT_TRUE(openFile->isVisible());
  openFile->click();
  openFolder->click();
  EXPECT_EQ(opened, (std::vector<std::string>{file, dir_.path().toStdString()}));
}

// The first dialog of a run opens in the documents folder; the folder chosen
// there is where the next run's dialogs open.
TEST_F(SaveFlow, DialogsStartInDocumentsThenInTheLastFolder) {
  QSettings(QStringLiteral("Tabulorix"), QStringLiteral("questionnaire")).remove(QStringLiteral("folders/last"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("orders")));
  answers_ = {Path("orders/first.pdf")};
  Click();
  ASSERT_EQ(form_->LastSaveOutcome(), TSaveOutcome::Saved) << form_->LastSaveError();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].folder, (QFileInfo(documents).isDir() ? documents : QDir::homePath()).toStdString());

  form_.reset();  // one window per process: the report finds its data source by name
  TMainForm next;
  next.show();
  next.OnAsk = [](const TQuestion&) { return 0; };
  std::string folder;
  next.SaveDialog1.OnExecute = [&folder](TFileDialog& d) {
    folder = d.InitialDir;
    return false;
  };
  next.Button1Click();
  EXPECT_EQ(folder, Path("orders"));
}

// Qt's dialog adds its default suffix only to names without one; ours adds
// ".pdf" to "… Вариант 2" too, and still asks before replacing that file.
TEST_F(SaveFlow, PlatformDialogAddsTheExtensionToDottedNames) {
  TSaveDialog d;
  d.Filter = "Файл Adobe PDF (*.pdf)|*.pdf";
  d.DefaultExt = "pdf";
  d.OverwritePrompt = true;
  d.InitialDir = dir_.path().toStdString();
  d.FileName = "Опрос ООО Ромашка. Вариант 2";
  const std::string expected = Path("Опрос ООО Ромашка. Вариант 2.pdf");
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(d.Execute(nullptr));
  EXPECT_EQ(d.FileName, expected);

  {
    QFile existing(QString::fromStdString(expected));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  }
  d.FileName = "Опрос ООО Ромашка. Вариант 2";
  bool asked = false, stillOpen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTimer::singleShot(0, [&, dialog] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      asked = box != nullptr;
      if (box) box->button(QMessageBox::No)->click();
      QTimer::singleShot(0, [&, dialog] {
        stillOpen = QApplication::activeModalWidget() == dialog;
        dialog->reject();
      });
    });
    QMetaObject::invokeMethod(dialog, "accept");
  });
  EXPECT_FALSE(d.Execute(nullptr));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(stillOpen) << "refusing to replace goes back to the dialog";
}

}  // namespace
}  // namespace fr
