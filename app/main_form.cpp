#include "app/main_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QMessageBox>
#include <QSpinBox>

#include "app/button_glyph.h"
#include "app/catalogue.h"
#include "app/report_template.h"
#include "app/report_values.h"
#include "app/row_stack.h"
#include "engine/memo_layout.h"
#include "pdf/export_pdf.h"
#include "report/report.h"
#include "engine/report_runtime.h"

namespace fr {
namespace {

constexpr const char* kCaption = "Вакуумные выключатели серии ВВ-ЗАРН 35кВ";
// Nearest platform fonts with Cyrillic glyphs for "MS Sans Serif" and "Arial Unicode MS".
constexpr const char* kFormFont = "Liberation Sans";
constexpr int kFormFontPixels = 11;
constexpr const char* kHeadingFont = "Liberation Sans";
constexpr int kHeadingFontPixels = 15;

constexpr int kRowWidth = 968;
constexpr int kCaptionWidth = 401;
constexpr int kListWidth = 563;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

template <class W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->adjustSize();
  label->move(x, y);
  return label;
}

QFrame* MakePanel(QWidget* parent, const char* name, int y, int h, QFrame::Shape shape, QFrame::Shadow shadow) {
  auto* panel = Make<QFrame>(parent, name, 0, y, kRowWidth, h);
  panel->setFrameStyle(shape | shadow);
  return panel;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QString::fromUtf8(kCaption));
  QFont font(QString::fromLatin1(kFormFont));
  font.setPixelSize(kFormFontPixels);
  setFont(font);
  setAutoFillBackground(true);
  setFixedSize(ClientWidth, ClientHeight);
  BuildControls();
  BuildReport();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - OuterWidth) / 2, area.top() + (area.height() - OuterHeight) / 2);
  }
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildControls() {
  // Everything sits inside the window's 8-px border; top-aligned panels first.
  auto* client = Make<QWidget>(this, "", BorderWidth, BorderWidth, kRowWidth, ClientHeight - 2 * BorderWidth);
  int top = 0;

  auto* StaticText4 = Make<QLabel>(client, "StaticText4", 0, top, kRowWidth, 24);
  StaticText4->setText(QString::fromUtf8(" Данные организации, заполнившей опросный лист"));
  StaticText4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QFont heading(QString::fromLatin1(kHeadingFont));
  heading.setPixelSize(kHeadingFontPixels);
  StaticText4->setFont(heading);
  StaticText4->setStyleSheet(QStringLiteral("color: black"));
  top += 24;

  QFrame* Panel7 = MakePanel(client, "Panel7", top, 86, QFrame::Panel, QFrame::Sunken);
  MakeLabel(Panel7, "Label4", 8, 12, "Наименование организации");
  Edit3 = Make<QLineEdit>(Panel7, "Edit3", 216, 8, 737, 21);
  MakeLabel(Panel7, "Label5", 8, 36, "Адрес и номер телефона организации");
  Edit4 = Make<QLineEdit>(Panel7, "Edit4", 216, 33, 737, 21);
  MakeLabel(Panel7, "Label6", 8, 62, "ФИО контактного лица");
  Edit5 = Make<QLineEdit>(Panel7, "Edit5", 216, 58, 737, 21);
  top += 86;

  QFrame* Panel3 = MakePanel(client, "Panel3", top, 62, QFrame::NoFrame, QFrame::Plain);
  ComboBox2 = Make<QComboBox>(Panel3, "ComboBox2", -1, 5, 969, 21);
  for (int s = FirstVisibleSeries; s < SeriesCount; ++s) ComboBox2->addItem(Q(SeriesNames[s]));
  ComboBox2->setCurrentIndex(0);
  ComboBox1 = Make<QComboBox>(Panel3, "ComboBox1", 424, 29, 545, 21);
  for (const auto& name : SeriesNames) ComboBox1->addItem(Q(name));
  ComboBox1->setCurrentIndex(0);
  ComboBox1->hide();
  auto* Label1 = Make<QLabel>(Panel3, "Label1", 0, 30, 969, 31);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setText(QString::fromUtf8(
      "Для заполнения этой формы поставьте галочки в соответствии со своим выбором. Необходимо заполнить все "
      "поля. В случае, если нет возможности выбрать какой-либо параметр, значит, осуществление заказа "
      "выключателя с подобными характеристиками не представляется возможным"));
  Label1->raise();  // the hidden ComboBox1 lies under it
  // The series is the user's pick: re-picking the same item applies it again.
  connect(ComboBox2, &QComboBox::activated, this, [this](int) { ComboBox2Change(); });

  ScrollBox1 = Make<QScrollArea>(client, "ScrollBox1", 0, 176, kRowWidth, 552);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new TRowStack;
  rows_->setObjectName(QStringLiteral("ScrollBox1Rows"));
  rows_->resize(kRowWidth, 1);
  for (int slot = 0; slot < GroupCount; ++slot) rows_->AddRow(BuildGroupRow(rows_, slot));
  ScrollBox1->setWidget(rows_);

  MakeLabel(client, "Label8", 0, 735, "Примечание, дополнительные требования");
  Edit6 = Make<QLineEdit>(client, "Edit6", 224, 732, 743, 21);

  const int bottomTop = client->height() - 62;
  QFrame* Panel1 = MakePanel(client, "Panel1", bottomTop, 62, QFrame::NoFrame, QFrame::Plain);
  MakeLabel(Panel1, "Label7", 0, 9, "Количество, шт.");
  SpinEdit1 = Make<QSpinBox>(Panel1, "SpinEdit1", 91, 6, 121, 22);
  SpinEdit1->setRange(1, 999999);
  SpinEdit1->setValue(1);
  MakeLabel(Panel1, "Label2", 224, 10, "Условное обозначение выключателя");
  Edit2 = Make<QLineEdit>(Panel1, "Edit2", 424, 6, 201, 21);
  Edit1 = Make<QLineEdit>(Panel1, "Edit1", 680, 6, 209, 21);
  Edit1->hide();
  auto* Button1 = Make<QPushButton>(Panel1, "Button1", 0, 35, 121, 25);
  Button1->setText(QString::fromUtf8("Сохранить в pdf"));
  Button1->setIcon(SaveButtonGlyph());
  Button1->setIconSize(QSize(16, 16));
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* Button2 = Make<QPushButton>(Panel1, "Button2", 893, 35, 75, 25);
  Button2->setText(QString::fromUtf8("Закрыть"));
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  // The lists were filled as their stored form is read; now loading has finished.
  for (int n = 1; n <= GroupCount; ++n)
    if (TJvxCheckListBox* list = GroupList(n)) list->Loaded();
}

QWidget* TMainForm::BuildGroupRow(QWidget* parent, int slot) {
  const TOptionGroupInfo& info = OptionGroups()[slot];
  const int h = info.RowHeight;
  auto* row = Make<QFrame>(parent, QString("Panel%1").arg(101 + slot).toLatin1().constData(), 0, 0, kRowWidth, h);

  auto* caption = Make<QFrame>(row, "", 0, 0, kCaptionWidth, h);
  caption->setFrameStyle(QFrame::Box | QFrame::Plain);
  caption->setAutoFillBackground(true);
  auto* text = new QLabel(Q(info.Caption), caption);
  constexpr int inner = 1 + 3;
  if (info.WrappedCaption) {
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  } else {
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  text->setGeometry(inner, info.WrappedCaption ? inner : 1, kCaptionWidth - 2 * inner,
                    info.WrappedCaption ? h - 2 * inner : h - 2);

  auto* host = Make<QFrame>(row, "", kCaptionWidth, 0, kRowWidth - kCaptionWidth, h);
  host->setFrameStyle(QFrame::Box | QFrame::Plain);
  host->setAutoFillBackground(true);

  auto* list = Make<TJvxCheckListBox>(host, QString("JvxCheckListBox%1").arg(slot + 1).toLatin1().constData(), 2, 1,
                                      kListWidth, info.ListHeight);
  list->Items().BeginReading();
  list->SetCheckKind(ckRadioButtons);
  list->SetColumns(info.Columns);
  list->SetItemHeight(18);
  list->SetStyle(lbOwnerDrawFixed);
  list->SetTag(slot);
  list->OnStateChange = [this](TJvxCheckListBox* l, int i) { CheckListBoxStateChange(l, i); };
  list->OnClick = [this](TJvxCheckListBox* l) { CheckListBoxClick(l); };
  list->OnClickCheck = [this](TJvxCheckListBox* l) { CheckListBoxClickCheck(l); };
  list->OnDrawItem = [this](TJvxCheckListBox* l, int i, const QRect& r, TOwnerDrawState s) {
    CheckListBoxDrawItem(l, i, r, s);
  };
  std::vector<TStoredCheckItem> items;
  for (int k = 0; k < static_cast<int>(info.Options.size()); ++k)
    items.push_back({std::string(info.Options[k]), k == info.DefaultOption ? cbChecked : cbUnchecked, false, true});
  list->Items().ReadStoredItems(TCheckListModel::CurrentVersion, items);
  return row;
}

TJvxCheckListBox* TMainForm::GroupList(int group) const {
  // The list class has no meta-object of its own: look up by name, then check the type.
  return dynamic_cast<TJvxCheckListBox*>(findChild<QWidget*>(QString("JvxCheckListBox%1").arg(group)));
}

QWidget* TMainForm::GroupPanel(int group) const { return findChild<QWidget*>(QString("Panel%1").arg(100 + group)); }

void TMainForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TMainForm::FormShow() {
  for (int i = 0; i < GroupCount; ++i) {
    FGroups[i].Panel = GroupPanel(i + 1);
    FGroups[i].Top = FGroups[i].Panel ? FGroups[i].Panel->y() : 0;
    FGroups[i].List = GroupList(i + 1);
    if (FGroups[i].List) FChoices[i] = static_cast<std::int8_t>(FGroups[i].List->CheckedIndex());
  }
  ComboBox2Change();
}

void TMainForm::ComboBox2Change() {
  ComboBox1->setCurrentIndex(ComboBox2->currentIndex() + 1);
  ComboBox1Change();
}

void TMainForm::ComboBox1Change() { ApplySeriesRules(*this); }

void TMainForm::CheckListBoxStateChange(TJvxCheckListBox* sender, int) {
  const int slot = sender->Tag();
  if (slot < 0 || slot >= GroupCount) return;
  FChoices[slot] = static_cast<std::int8_t>(sender->CheckedIndex());
  BuildOrderCode();
}

void TMainForm::CheckListBoxClick(TJvxCheckListBox* sender) {
  const int i = sender->ItemIndex();
  if (i >= 0 && i < sender->Count() && sender->ItemEnabled(i)) sender->SetItemChecked(i, true);
  UpdateDependentItems(sender);
}

// A tick moved by Space on the current item is not a selection change, so the
// click handler does not see it; the dependent rules must still follow it.
void TMainForm::CheckListBoxClickCheck(TJvxCheckListBox* sender) { UpdateDependentItems(sender); }

void TMainForm::CheckListBoxDrawItem(TJvxCheckListBox* sender, int index, const QRect& rect, TOwnerDrawState) {
  // Every text looks alike: no selection colour, disabled options keep the normal colour.
  TCanvas& canvas = sender->Canvas();
  canvas.BrushColor = sender->Color();
  canvas.FillRect(rect);
  canvas.FontColor = sender->palette().color(QPalette::WindowText);
  canvas.TextRect(rect, rect.left(), rect.top() + 1, QString::fromStdString(sender->Items().Text(index)));
}

void TMainForm::BuildReport() {
  InstallReportRuntime();
  frxUserDataSet1 = std::make_unique<TfrxUserDataSet>();
  frxUserDataSet1->SetName("frxUserDataSet1");
  frxUserDataSet1->RangeEnd = reCount;
  frxUserDataSet1->Fields.Lines = {"Param", "Value", "Visible"};
  frxUserDataSet1->OnGetValue = [this](const std::string& name, Variant& value) {
    frxUserDataSet1GetValue(name, value);
  };

  frxReport1 = std::make_unique<TfrxReport>();
  frxReport1->SetName("frxReport1");
  try {
    frxReport1->LoadFromString(QuestionnaireTemplate());
  } catch (const std::exception& e) {
    templateError_ = e.what();
  }
  for (const std::string& line : frxReport1->Errors()) templateError_ += (templateError_.empty() ? "" : "\n") + line;
  // The rows are looked up by name among every data source of the process;
  // the template must have found this window's own.
  if (templateError_.empty() &&
      (frxReport1->DataSets.Count() != 1 || frxReport1->DataSets.At(0)->DataSet() != frxUserDataSet1.get()))
    templateError_ = "frxUserDataSet1: the report template is not bound to this window's option rows";
  frxReport1->ClearErrors();
  frxReport1->OnShowMessage = [this](const std::string& text, const std::string& caption) {
    ShowMessage(text, caption);
  };
  // Repaint while preparing and exporting, but take no input: the save reads
  // the window as it was when the button was pressed.
  frxReport1->OnProcessMessages = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };

  frxPDFExport1 = std::make_unique<TfrxPDFExport>();
  frxPDFExport1->ShowDialog = false;
  frxPDFExport1->OverwritePrompt = false;
  frxPDFExport1->ShowProgress = true;
  frxPDFExport1->UseFileCache = true;
  frxPDFExport1->DataOnly = false;
  frxPDFExport1->PrintOptimized = false;
  frxPDFExport1->Outline = false;
  frxPDFExport1->Background = false;
  frxPDFExport1->HTMLTags = true;
  frxPDFExport1->Quality = 95;
  frxPDFExport1->Author = "Tabulorix";
  frxPDFExport1->Subject = "Tabulorix PDF export";
  frxPDFExport1->ProtectionFlags = ePrint | eModify | eCopy | eAnnot;
  frxPDFExport1->HideToolbar = frxPDFExport1->HideMenubar = frxPDFExport1->HideWindowUI = false;
  frxPDFExport1->FitWindow = frxPDFExport1->CenterWindow = frxPDFExport1->PrintScaling = false;

  SaveDialog1.Filter = "Файл Adobe PDF (*.pdf)|*.pdf";
  SaveDialog1.DefaultExt = "pdf";
  SaveDialog1.OverwritePrompt = true;
}

void TMainForm::ShowMessage(const std::string& text, const std::string& caption) {
  if (OnShowMessage) {
    OnShowMessage(text, caption);
    return;
  }
  QMessageBox::critical(this, QString::fromStdString(caption), QString::fromStdString(text));
}

void TMainForm::SetReportVariables() {
  TfrxVariables& v = frxReport1->Variables;
  auto set = [&v](const char* name, const QString& text) {
    v.Set(name, Variant(ReportStringExpression(text.toStdString())));
  };
  set("Наименование серии", ComboBox1->currentText());
  set("Наименование организации", Edit3->text());
  set("Адрес и номер телефона организации", Edit4->text());
  set("ФИО контактного лица", Edit5->text());
  set("Количество данного типоисполнения", QString::number(SpinEdit1->value()));
  set("Описание", Edit2->text());
  set("Примечание", Edit6->text());
  set("Код для заказа", Edit1->text());
}

void TMainForm::Button1Click() {
  if (saving_) return;
  saving_ = true;
  lastSaveError_.clear();
  if (!templateError_.empty()) {
    ShowMessage(templateError_, "Ошибка");
    FinishSave(TSaveOutcome::PrepareFailed, templateError_);
    return;
  }
  frxUserDataSet1->RangeEndCount = GroupCount;
  SetReportVariables();
  SaveDialog1.FileName = frxPDFExport1->FileName;

  bool prepared = false;
  try {
    prepared = frxReport1->Prepare(true);
  } catch (const std::exception& e) {
    // Raised past the report's own error list: still one message, same caption.
    ShowMessage(e.what(), "Ошибка");
    FinishSave(TSaveOutcome::PrepareFailed, e.what());
    return;
  }
  if (!prepared) {
    // The report has shown its errors already.
    std::string errors;
    for (const std::string& line : frxReport1->Errors()) errors += (errors.empty() ? "" : "\n") + line;
    FinishSave(TSaveOutcome::PrepareFailed, errors);
    return;
  }

  if (!SaveDialog1.Execute(this)) {
    FinishSave(TSaveOutcome::Cancelled, {});
    return;
  }
  frxPDFExport1->FileName = SaveDialog1.FileName;

  const std::size_t errorsBefore = frxReport1->Errors().size();
  std::string failure;
  try {
    if (!frxReport1->RunExport(*frxPDFExport1)) {
      failure = frxReport1->Errors().size() > errorsBefore ? frxReport1->Errors().back() : "the export was stopped";
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    const std::string text = "Не удалось сохранить файл \"" + frxPDFExport1->FileName + "\".\n" + failure;
    ShowMessage(text, "Ошибка");
    FinishSave(TSaveOutcome::ExportFailed, text);
    return;
  }
  FinishSave(TSaveOutcome::Saved, {});
}

void TMainForm::FinishSave(TSaveOutcome outcome, const std::string& error) {
  lastSave_ = outcome;
  lastSaveError_ = error;
  saving_ = false;
  if (closeRequested_) {
    closeRequested_ = false;
    close();
  }
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (saving_) {
    closeRequested_ = true;
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

void TMainForm::frxUserDataSet1GetValue(const std::string& VarName, Variant& Value) {
  const int r = frxUserDataSet1->RecNo;
  // Only the twenty rows exist; any other record has no fields.
  if (r < 0 || r >= GroupCount) return;
  const TOptionGroup& g = FGroups[r];
  if (VarName == "Param") {
    Value = Variant(RowNames[r]);
  } else if (VarName == "Value") {
    const int k = g.List ? g.List->CheckedIndex() : -1;
    Value = Variant(k >= 0 && k < g.List->Count() ? g.List->Items().Text(k) : std::string());
  } else if (VarName == "Visible") {
    Value = Variant(g.Panel != nullptr && !g.Panel->isHidden());
  }
}

void TMainForm::Button2Click() { close(); }

void TMainForm::UpdateDependentItems(TJvxCheckListBox* list) {
  int group = 0;
  for (int i = 0; i < GroupCount; ++i)
    if (list && FGroups[i].List == list) group = i + 1;
  ApplyDependentRules(*this, group);
}

void TMainForm::CorrectChecks() {
  MoveTicksToEnabled(*this);
  for (const TOptionGroup& g : FGroups)
    if (g.Panel) rows_->SetRowTop(g.Panel, g.Top);
}

void TMainForm::BuildOrderCode() {
  Edit1->clear();
  Edit2->clear();
  const TOrderCode code = ComposeOrderCode(Series(), FChoices);
  Edit1->setText(QString::fromStdString(code.Code));
  Edit2->setText(QString::fromStdString(code.Designation));
}

int TMainForm::Series() const { return ComboBox1->currentIndex(); }

int TMainForm::OptionCount(int group) const {
  const TJvxCheckListBox* list = FGroups[group - 1].List;
  return list ? list->Count() : 0;
}

int TMainForm::Checked(int group) const {
  const TJvxCheckListBox* list = FGroups[group - 1].List;
  return list ? list->CheckedIndex() : -1;
}

bool TMainForm::OptionEnabled(int group, int option) const { return FGroups[group - 1].List->ItemEnabled(option); }

void TMainForm::SetOptionEnabled(int group, int option, bool on) {
  if (TJvxCheckListBox* list = FGroups[group - 1].List) list->SetItemEnabled(option, on);
}

void TMainForm::SetChecked(int group, int option) {
  if (TJvxCheckListBox* list = FGroups[group - 1].List) list->SetItemChecked(option, true);
}

void TMainForm::SetRowVisible(int group, bool on) {
  if (QWidget* panel = FGroups[group - 1].Panel) panel->setVisible(on);
}

}  // namespace fr
