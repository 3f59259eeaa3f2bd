/*
 * Builds and drives the questionnaire's main window: organisation fields, a series selector, one
 * owner-drawn radio check list per option group stacked in a scrolling area, a growing note, and a
 * bottom panel with quantity, designation and commands. List handlers and the series selector
 * bracket their work with BeginStep and EndStep, which let the series and dependent rules move
 * ticks, rebuild the order code and designation, and record before-and-after snapshots of State()
 * for undo and redo. Every output goes through PrepareReport, which fills report variables and
 * per-group rows from FGroups; the PDF save also embeds the state as JSON. FormShow must run on
 * first show before the group accessors and StateChanged do anything, and saving_ blocks re-entry
 * and defers a close.
 */
#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app/button_glyph.h"
#include "app/catalogue.h"
#include "app/file_problems.h"
#include "app/input_widgets.h"
#include "app/preview_window.h"
#include "app/report_template.h"
#include "app/report_values.h"
#include "app/row_stack.h"
#include "engine/report_runtime.h"
#include "pdf/export_pdf.h"
#include "report/report.h"

namespace fr {
namespace {

// Window title; the constructor appends the unsaved-changes marker to it.
constexpr const char* kCaption = "Вакуумные выключатели серии ВВ-ЗАРН 35кВ";
// The program named in the PDF's properties as the one that made it.
constexpr const char* kCreatorTool = "Опросный лист ВВ-ЗАРН, ВВН-ЗАРН (questionnaire)";
// Nearest platform fonts with Cyrillic glyphs for "MS Sans Serif" and "Arial Unicode MS".
constexpr const char* kFormFont = "Liberation Sans";
constexpr int kFormFontPixels = 11;
constexpr const char* kHeadingFont = "Liberation Sans";
constexpr int kHeadingFontPixels = 15;

// A group row is its caption cell, kCaptionWidth wide, beside the list host, which takes the
// remaining 567 pixels and holds the list 2 pixels in from its left.
constexpr int kRowWidth = 968;
constexpr int kCaptionWidth = 401;
constexpr int kListWidth = 563;
// The bottom-aligned panel with the quantity, the designation and the buttons.
constexpr int kButtonPanelHeight = 62;
// The designed form above it: the client area less the panel and the bottom border.
constexpr int kFormHeight = TMainForm::ClientHeight - kButtonPanelHeight - TMainForm::BorderWidth;
constexpr int kNoteHeight = 21;
// The note grows with its lines up to this height, then scrolls.
constexpr int kNoteMaxHeight = 160;
// Undo keeps at most this many steps; PushStep drops the oldest beyond it.
constexpr int kUndoDepth = 200;

// Settings survive between runs: only the folder last used for files.
constexpr const char* kSettingsOrganisation = "Tabulorix";
constexpr const char* kSettingsApplication = "questionnaire";
constexpr const char* kLastFolderKey = "folders/last";

// Empty fields the form asks for are tinted, so that they show before saving.
const QColor kMissingTint(255, 236, 236);

// Builds from the explicit size, so the view need not end in a NUL.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }
std::string Quoted(std::string_view s) { return "«" + std::string(s) + "»"; }

// Creates a child owned by `parent` through Qt's parent chain; the object name is what GroupList
// and GroupPanel match when they look up group rows.
template <class W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// A label at its designed place; `text` carries its mnemonic ("&…").
TFieldLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, const char* text, QWidget* buddy) {
  auto* label = new TFieldLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  label->adjustSize();
  label->move(x, y);
  return label;
}

QFrame* MakePanel(QWidget* parent, const char* name, int y, int h, QFrame::Shape shape, QFrame::Shadow shadow) {
  auto* panel = Make<QFrame>(parent, name, 0, y, kRowWidth, h);
  panel->setFrameStyle(shape | shadow);
  return panel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text) {
  auto* button = Make<QPushButton>(parent, name, x, y, w, h);
  button->setText(QString::fromUtf8(text));
  // Enter presses the focused button, as Space does.
  button->setAutoDefault(true);
  return button;
}

// The validator is parented to the edit and deleted with it.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* edit = Make<QLineEdit>(parent, name, x, y, w, h);
  edit->setValidator(new TOneLineValidator(edit));
  return edit;
}

// Turning the tint off restores the application palette's Base colour for this widget, not a
// colour saved earlier.
void Tint(QWidget* w, bool on) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, on ? kMissingTint : QApplication::palette(w).color(QPalette::Base));
  w->setPalette(pal);
}

}  // namespace

// BuildControls runs first because FitToScreen reads the sizes of its widgets. The signals it
// connects call StateChanged, which stays inert until the first show, so the undo actions made
// later in BuildMenus are never touched too early. The minimum size is set before FitToScreen,
// which respects it.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  // "[*]" is where the window manager's title shows the unsaved-changes mark.
  setWindowTitle(QString::fromUtf8(kCaption) + QStringLiteral("[*]"));
  QFont font(QString::fromLatin1(kFormFont));
  font.setPixelSize(kFormFontPixels);
  setFont(font);
  BuildControls();
  BuildMenus();
  BuildReport();
  setMinimumSize(MinimumWidth, MinimumHeight);
  FitToScreen();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("Client"));
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);

  // The designed form at its designed size; the window scrolls it when smaller.
  formScroll_ = new QScrollArea(central);
  formScroll_->setObjectName(QStringLiteral("FormScroll"));
  formScroll_->setFrameShape(QFrame::NoFrame);
  formScroll_->setFocusPolicy(Qt::NoFocus);
  formScroll_->setWidgetResizable(false);
  formScroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Created without a parent; setWidget later hands it to formScroll_, which then owns it.
  formArea_ = new QWidget;
  formArea_->setObjectName(QStringLiteral("FormArea"));
  formArea_->setAutoFillBackground(true);
  formArea_->resize(ClientWidth, kFormHeight);
  // Every designed control hangs off this inner widget, offset by the border on the top and left.
  auto* client = Make<QWidget>(formArea_, "", BorderWidth, BorderWidth, kRowWidth, kFormHeight - BorderWidth);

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
  Edit3 = MakeEdit(Panel7, "Edit3", 216, 8, 737, 21);
  MakeLabel(Panel7, "Label4", 8, 12, "&Наименование организации", Edit3);
  Edit4 = MakeEdit(Panel7, "Edit4", 216, 33, 737, 21);
  MakeLabel(Panel7, "Label5", 8, 36, "&Адрес и номер телефона организации", Edit4);
  Edit5 = MakeEdit(Panel7, "Edit5", 216, 58, 737, 21);
  MakeLabel(Panel7, "Label6", 8, 62, "ФИО &контактного лица", Edit5);
  top += 86;

  QFrame* Panel3 = MakePanel(client, "Panel3", top, 62, QFrame::NoFrame, QFrame::Plain);
  // The visible selector lists only the series from FirstVisibleSeries on; the hidden ComboBox1
  // holds every series, and its index is what Series() reports.
  ComboBox2 = Make<TSeriesBox>(Panel3, "ComboBox2", -1, 5, 969, 21);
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
  connect(ComboBox2, &QComboBox::activated, this, [this](int) {
    BeginStep();
    ComboBox2Change();
    EndStep(0);
  });

  ScrollBox1 = Make<QScrollArea>(client, "ScrollBox1", 0, 176, kRowWidth, 552);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new TRowStack;
  rows_->setObjectName(QStringLiteral("ScrollBox1Rows"));
  rows_->resize(kRowWidth, 1);
  // Rows are added in slot order, so slot s's row belongs to group s + 1 everywhere in the window.
  for (int slot = 0; slot < GroupCount; ++slot) rows_->AddRow(BuildGroupRow(rows_, slot));
  ScrollBox1->setWidget(rows_);

  Edit6 = new TNoteEdit(client, kNoteHeight, kNoteMaxHeight);
  Edit6->setObjectName(QStringLiteral("Edit6"));
  Edit6->setGeometry(224, 732, 743, kNoteHeight);
  MakeLabel(client, "Label8", 0, 735, "Приме&чание, дополнительные требования", Edit6);
  // Nothing lies below the note: a longer note makes the form longer. The
  // view follows a note being typed, not one that an undo, reset or opened
  // file changed.
  Edit6->OnHeightChanged = [this, client] {
    // For example, a note grown to 61 pixels adds 40 to both the inner widget and the scrolled
    // form.
    const int grown = Edit6->height() - kNoteHeight;
    client->resize(kRowWidth, kFormHeight - BorderWidth + grown);
    formArea_->resize(ClientWidth, kFormHeight + grown);
    if (Edit6->hasFocus()) formScroll_->ensureWidgetVisible(Edit6, 0, BorderWidth);
  };
  formScroll_->setWidget(formArea_);
  layout->addWidget(formScroll_, 1);

  // The panel with the buttons keeps its designed height below the form and
  // is always in view; its right-anchored button follows the window's width.
  buttonRow_ = new QWidget(central);
  buttonRow_->setObjectName(QStringLiteral("ButtonRow"));
  // The extra border height leaves a margin below the panel; the event filter relays resizes of
  // this row to LayOutButtonRow.
  buttonRow_->setFixedHeight(kButtonPanelHeight + BorderWidth);
  buttonRow_->installEventFilter(this);
  layout->addWidget(buttonRow_);
  Panel1 = Make<QFrame>(buttonRow_, "Panel1", BorderWidth, 0, kRowWidth, kButtonPanelHeight);
  Panel1->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
  SpinEdit1 = Make<TQuantityBox>(Panel1, "SpinEdit1", 91, 6, 121, 22);
  // 0 can be typed and stays visible (marked, and refused when saving).
  SpinEdit1->setRange(0, QuantityMax);
  SpinEdit1->Least = QuantityMin;
  SpinEdit1->setValue(1);
  MakeLabel(Panel1, "Label7", 0, 9, "Ко&личество, шт.", SpinEdit1);
  Edit2 = MakeEdit(Panel1, "Edit2", 424, 6, 201, 21);
  MakeLabel(Panel1, "Label2", 224, 10, "&Условное обозначение выключателя", Edit2);
  // Shown only while a typed designation differs from the composed one; clicking it puts the
  // composed one back.
  designationButton_ = MakeButton(Panel1, "DesignationButton", 629, 6, 23, 21, "↺");
  designationButton_->hide();
  connect(designationButton_, &QPushButton::clicked, this, [this] { RestoreComposedDesignation(); });
  // Holds the order code, which BuildOrderCode writes; the report variables and the PDF keywords
  // read it.
  Edit1 = Make<QLineEdit>(Panel1, "Edit1", 680, 6, 209, 21);
  Edit1->hide();
  auto* Button1 = MakeButton(Panel1, "Button1", 0, 35, 121, 25, "&Сохранить в pdf");
  Button1->setIcon(SaveButtonGlyph());
  Button1->setIconSize(QSize(16, 16));
  Button1->setToolTip(QString::fromUtf8("Сохранить опросный лист в файл PDF (Ctrl+S)"));
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* Button3 = MakeButton(Panel1, "Button3", 129, 35, 121, 25, "&Открыть анкету…");
  Button3->setToolTip(QString::fromUtf8("Открыть анкету, сохранённую раньше (Ctrl+O)"));
  connect(Button3, &QPushButton::clicked, this, [this] { OpenStateClick(); });
  auto* Button4 = MakeButton(Panel1, "Button4", 258, 35, 131, 25, "Сохранить анке&ту…");
  Button4->setToolTip(QString::fromUtf8("Сохранить заполненную анкету, чтобы продолжить позже (Ctrl+Shift+S)"));
  connect(Button4, &QPushButton::clicked, this, [this] { SaveStateClick(); });
  auto* Button5 = MakeButton(Panel1, "Button5", 397, 35, 81, 25, "Прос&мотр");
  Button5->setToolTip(QString::fromUtf8("Показать страницы опросного листа такими, какими они будут в pdf"));
  connect(Button5, &QPushButton::clicked, this, [this] { PreviewClick(); });
  auto* Button6 = MakeButton(Panel1, "Button6", 486, 35, 75, 25, "П&ечать…");
  Button6->setToolTip(QString::fromUtf8("Напечатать опросный лист (Ctrl+P)"));
  connect(Button6, &QPushButton::clicked, this, [this] { PrintClick(); });
  Button2 = MakeButton(Panel1, "Button2", 893, 35, 75, 25, "&Закрыть");
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& text) {
    // settingDesignation_ marks the window's own writes, which leave the flag alone; typed text
    // equal to the composed designation counts as not edited.
    if (!settingDesignation_) designationEdited_ = S(text) != composedDesignation_;
    StateChanged();
  });
  for (QLineEdit* edit : {Edit3, Edit4, Edit5})
    connect(edit, &QLineEdit::textChanged, this, [this] { StateChanged(); });
  connect(Edit6, &QTextEdit::textChanged, this, [this] { StateChanged(); });
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { StateChanged(); });
  for (QLineEdit* edit : {Edit3, Edit4, Edit5}) edit->setPlaceholderText(QString::fromUtf8("обязательное поле"));

  auto* status = statusBar();
  status->setObjectName(QStringLiteral("StatusBar"));
  // A long note does not fit the line: its whole text shows on hovering.
  connect(status, &QStatusBar::messageChanged, status, [status](const QString& text) { status->setToolTip(text); });
  // Both buttons stay hidden until a PDF has been saved; they then open that file or its folder.
  openFileButton_ = new QPushButton(QString::fromUtf8("Открыть файл"), status);
  openFileButton_->setObjectName(QStringLiteral("OpenFileButton"));
  openFolderButton_ = new QPushButton(QString::fromUtf8("Открыть папку"), status);
  openFolderButton_->setObjectName(QStringLiteral("OpenFolderButton"));
  for (QPushButton* b : {openFileButton_, openFolderButton_}) {
    b->setFlat(true);
    b->setAutoDefault(true);
    b->hide();
    status->addPermanentWidget(b);
  }
  const auto open = [this](const std::string& path) {
    // OnOpenPath, when set, takes the place of the desktop's default handler.
    if (OnOpenPath) return OnOpenPath(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  };
  connect(openFileButton_, &QPushButton::clicked, this, [this, open] { open(savedPdf_); });
  connect(openFolderButton_, &QPushButton::clicked, this,
          [this, open] { open(S(QFileInfo(Q(savedPdf_)).absolutePath())); });

  // A field reached by Tab or its mnemonic is scrolled into view; one the
  // mouse clicked is in view already, and must not move from under it.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && formArea_->isAncestorOf(now) && QGuiApplication::mouseButtons() == Qt::NoButton)
      formScroll_->ensureWidgetVisible(now, BorderWidth, BorderWidth);
  });

  // The lists were filled as their stored form is read; now loading has finished.
  for (int n = 1; n <= GroupCount; ++n)
    if (TJvxCheckListBox* list = GroupList(n)) list->Loaded();
}

void TMainForm::BuildMenus() {
  // Each action shares its slot with the matching button, so menu and button run the same code;
  // the shortcuts are optional.
  const auto add = [this](QMenu* menu, const char* text, auto slot, QList<QKeySequence> keys = {}) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setShortcuts(keys);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = menuBar()->addMenu(QString::fromUtf8("&Файл"));
  add(file, "&Открыть анкету…", [this] { OpenStateClick(); }, {QKeySequence::Open});
  add(file, "Сохранить ан&кету…", [this] { SaveStateClick(); }, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
  add(file, "&Сохранить в pdf…", [this] { Button1Click(); }, {QKeySequence::Save});
  file->addSeparator();
  add(file, "Прос&мотр", [this] { PreviewClick(); });
  add(file, "П&ечать…", [this] { PrintClick(); }, {QKeySequence::Print});
  file->addSeparator();
  add(file, "&Закрыть", [this] { close(); }, {QKeySequence::Quit});
  QMenu* edit = menuBar()->addMenu(QString::fromUtf8("&Правка"));
  undoAction_ = add(edit, "&Отменить", [this] { Undo(); }, {QKeySequence::Undo});
  redoAction_ = add(edit, "&Повторить", [this] { Redo(); },
                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  edit->addSeparator();
  add(edit, "С&бросить", [this] { Reset(); });
  // StateChanged enables them later from CanUndo and CanRedo.
  undoAction_->setEnabled(false);
  redoAction_->setEnabled(false);
}

// slot is zero-based: slot 0 becomes Panel101 and JvxCheckListBox1, which GroupPanel(1) and
// GroupList(1) find under Panel100+n and JvxCheckListBox+n.
QWidget* TMainForm::BuildGroupRow(QWidget* parent, int slot) {
  const TOptionGroupInfo& info = OptionGroups()[slot];
  const int h = info.RowHeight;
  auto* row = Make<QFrame>(parent, QString("Panel%1").arg(101 + slot).toLatin1().constData(), 0, 0, kRowWidth, h);

  auto* caption = Make<QFrame>(row, "", 0, 0, kCaptionWidth, h);
  caption->setFrameStyle(QFrame::Box | QFrame::Plain);
  caption->setAutoFillBackground(true);
  auto* text = new TFieldLabel(Q(info.Caption), caption);
  // One pixel of the caption's box frame plus three of padding.
  constexpr int inner = 1 + 3;
  if (info.WrappedCaption) {
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  } else {
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  // A wrapped caption is inset on all four sides and starts at the top; a single-line caption
  // spans the height less the frame and is centred vertically.
  text->setGeometry(inner, info.WrappedCaption ? inner : 1, kCaptionWidth - 2 * inner,
                    info.WrappedCaption ? h - 2 * inner : h - 2);

  auto* host = Make<QFrame>(row, "", kCaptionWidth, 0, kRowWidth - kCaptionWidth, h);
  host->setFrameStyle(QFrame::Box | QFrame::Plain);
  host->setAutoFillBackground(true);

  auto* list = Make<TJvxCheckListBox>(host, QString("JvxCheckListBox%1").arg(slot + 1).toLatin1().constData(), 2, 1,
                                      kListWidth, info.ListHeight);
  text->setBuddy(list);
  // The list stays in its reading phase while its kind, layout and items are set; Loaded at the
  // end of BuildControls ends that phase for every group.
  list->Items().BeginReading();
  list->SetCheckKind(ckRadioButtons);
  list->SetColumns(info.Columns);
  list->SetItemHeight(18);
  list->SetStyle(lbOwnerDrawFixed);
  // The tag carries the slot: handlers use it as the FChoices index, and Tag() + 1 as the group
  // number.
  list->SetTag(slot);
  // The arrows look through the options; Space, Enter or a click ticks one.
  list->SetBrowseWithKeys(true);
  list->OnStateChange = [this](TJvxCheckListBox* l, int i) { CheckListBoxStateChange(l, i); };
  list->OnClick = [this](TJvxCheckListBox* l) { CheckListBoxClick(l); };
  list->OnClickCheck = [this](TJvxCheckListBox* l) { CheckListBoxClickCheck(l); };
  list->OnDrawItem = [this](TJvxCheckListBox* l, int i, const QRect& r, TOwnerDrawState s) {
    CheckListBoxDrawItem(l, i, r, s);
  };
  list->OnBrowse = [this](TJvxCheckListBox* l) { Browsed(l); };
  list->OnItemHint = [this](TJvxCheckListBox* l, int i) { return ItemHint(l, i); };
  list->setAccessibleName(Q(info.Caption));
  std::vector<TStoredCheckItem> items;
  for (int k = 0; k < static_cast<int>(info.Options.size()); ++k)
    items.push_back({std::string(info.Options[k]), k == info.DefaultOption ? cbChecked : cbUnchecked, false, true});
  list->Items().ReadStoredItems(TCheckListModel::CurrentVersion, items);
  return row;
}

void TMainForm::FitToScreen() {
  // Cleared first: if no screen is found, the deferred refit in showEvent cannot match the current
  // size.
  fittedSize_ = QSize();
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame is known once the window manager has framed the window; until
  // then a title bar and thin borders are assumed.
  QSize frame = frameGeometry().size() - geometry().size();
  if (frame.width() <= 0 && frame.height() <= 0) frame = QSize(8, 36);
  // The menu bar, button row and status bar sit outside the scrolled form, so they add to the
  // height it needs.
  const int chrome = menuBar()->sizeHint().height() + buttonRow_->height() + statusBar()->sizeHint().height();
  const int wantHeight = chrome + formArea_->height();
  // For example, a form needing 1100 pixels with 900 available and a 36-pixel frame gets h = 864,
  // so it scrolls and the scroll bar's width is added below.
  const int h = std::min(wantHeight, area.height() - frame.height());
  // The scroll bar's own width, as its style draws it on this screen: the
  // style's metric without the widget is the unscaled one.
  int w = formArea_->width() + 2 * formScroll_->frameWidth();
  // A height capped by the screen makes the form scroll vertically; the bar's width is added so
  // that no horizontal bar appears as well.
  if (h < wantHeight) w += formScroll_->verticalScrollBar()->sizeHint().width();
  // A fractional scale rounds the window's pixels, and so its width, down by
  // up to a pixel, enough for a horizontal scroll bar to appear.
  const qreal ratio = screen->devicePixelRatio();
  if (ratio != std::floor(ratio)) w += 1;
  w = std::min(w, area.width() - frame.width());
  // The minimum size wins over the fitted one, but never beyond the screen's available area.
  resize(std::max(w, std::min(MinimumWidth, area.width())), std::max(h, std::min(MinimumHeight, area.height())));
  // Centred in the available area, and clamped so that it never starts left of it or above it.
  move(area.left() + std::max(0, (area.width() - width() - frame.width()) / 2),
       area.top() + std::max(0, (area.height() - height() - frame.height()) / 2));
  fittedSize_ = size();
}

void TMainForm::LayOutButtonRow() {
  // Designed at the form's width; narrower, the right-anchored button follows the edge.
  const int w = std::min(kRowWidth, buttonRow_->width() - 2 * BorderWidth);
  Panel1->setGeometry(BorderWidth, 0, std::max(w, 0), kButtonPanelHeight);
  Button2->move(Panel1->width() - Button2->width(), Button2->y());
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buttonRow_ && event->type() == QEvent::Resize) LayOutButtonRow();
  return QMainWindow::eventFilter(watched, event);
}

TJvxCheckListBox* TMainForm::GroupList(int group) const {
  // The list class has no meta-object of its own: look up by name, then check the type.
  return dynamic_cast<TJvxCheckListBox*>(findChild<QWidget*>(QString("JvxCheckListBox%1").arg(group)));
}

QWidget* TMainForm::GroupPanel(int group) const { return findChild<QWidget*>(QString("Panel%1").arg(100 + group)); }

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // FormShow runs on the first show only; a window shown again after hiding keeps its state.
  if (shown_) return;
  shown_ = true;
  FormShow();
  // Once framed, the window is fitted again with its real frame, unless it
  // has been resized meanwhile.
  QTimer::singleShot(0, this, [this] {
    // Runs after pending events, once the window manager has framed the window; a maximised,
    // full-screen or user-resized window is left alone.
    if (isWindow() && !isMaximized() && !isFullScreen() && size() == fittedSize_) FitToScreen();
  });
}

// Caches each group's panel, its designed top and its list, which the group accessors below read.
// It then applies the series rules and takes the result as both the start state and the saved
// state, so a fresh window is unmodified, and it settles the undo baseline.
void TMainForm::FormShow() {
  for (int i = 0; i < GroupCount; ++i) {
    FGroups[i].Panel = GroupPanel(i + 1);
    FGroups[i].Top = FGroups[i].Panel ? FGroups[i].Panel->y() : 0;
    FGroups[i].List = GroupList(i + 1);
    if (FGroups[i].List) FChoices[i] = static_cast<std::int8_t>(FGroups[i].List->CheckedIndex());
  }
  ComboBox2Change();
  startState_ = savedState_ = State();
  Settle();
}

void TMainForm::ComboBox2Change() {
  // The hidden full list is one ahead of the visible one.
  ComboBox1->setCurrentIndex(ComboBox2->currentIndex() + 1);
  ComboBox1Change();
}

void TMainForm::ComboBox1Change() { ApplySeriesRules(*this); }

// Out-of-range tags are ignored. This only records the tick and rebuilds the order code; no undo
// step is recorded here.
void TMainForm::CheckListBoxStateChange(TJvxCheckListBox* sender, int) {
  const int slot = sender->Tag();
  if (slot < 0 || slot >= GroupCount) return;
  FChoices[slot] = static_cast<std::int8_t>(sender->CheckedIndex());
  BuildOrderCode();
}

// A click on a disabled option leaves the tick where it was and shows the reason in the status
// bar. EndStep gets the clicked group so that the report of rule moves skips the change the user
// made.
void TMainForm::CheckListBoxClick(TJvxCheckListBox* sender) {
  BeginStep();
  const int i = sender->ItemIndex();
  if (i >= 0 && i < sender->Count()) {
    if (sender->ItemEnabled(i))
      sender->SetItemChecked(i, true);
    else
      ShowStatus(Q(Quoted(sender->Items().Text(i)) + " " + ItemHint(sender, i)));
  }
  UpdateDependentItems(sender);
  EndStep(sender->Tag() + 1);
}

// A tick moved by Space on the current item is not a selection change, so the
// click handler does not see it; the dependent rules must still follow it.
void TMainForm::CheckListBoxClickCheck(TJvxCheckListBox* sender) {
  BeginStep();
  const int i = sender->ItemIndex();
  if (i >= 0 && i < sender->Count() && !sender->ItemEnabled(i))
    ShowStatus(Q(Quoted(sender->Items().Text(i)) + " " + ItemHint(sender, i)));
  UpdateDependentItems(sender);
  EndStep(sender->Tag() + 1);
}

void TMainForm::CheckListBoxDrawItem(TJvxCheckListBox* sender, int index, const QRect& rect, TOwnerDrawState) {
  // No selection colour: the tick is the answer. Options the rules rule out
  // take the platform's disabled text colour.
  TCanvas& canvas = sender->Canvas();
  canvas.BrushColor = sender->Color();
  canvas.FillRect(rect);
  canvas.FontColor = sender->palette().color(sender->ItemEnabled(index) ? QPalette::Active : QPalette::Disabled,
                                             QPalette::WindowText);
  // The text starts at the rect's left edge and one pixel down, without the 2-pixel indent of the
  // default drawing.
  canvas.TextRect(rect, rect.left(), rect.top() + 1, QString::fromStdString(sender->Items().Text(index)));
}

std::string TMainForm::ItemHint(TJvxCheckListBox* list, int index) const {
  // Enabled options, null lists and out-of-range indices have no hint.
  if (!list || index < 0 || index >= list->Count() || list->ItemEnabled(index)) return {};
  const std::string reason = DisabledReason(Series(), FChoices, list->Tag() + 1, index);
  // A disabled option for which the rules give no reason gets a generic word.
  return reason.empty() ? "недоступно" : reason;
}

void TMainForm::Browsed(TJvxCheckListBox* list) {
  // Shows one of three status texts: why the option is unavailable, that it is ticked, or which
  // keys will tick it.
  const int i = list->ItemIndex();
  if (i < 0 || i >= list->Count()) return;
  const std::string option = Quoted(list->Items().Text(i));
  if (!list->ItemEnabled(i))
    ShowStatus(Q(option + " " + ItemHint(list, i)));
  else if (list->ItemChecked(i))
    ShowStatus(Q(option + " отмечено"));
  else
    ShowStatus(Q("Пробел или Enter отметит " + option));
}

void TMainForm::BuildReport() {
  // The report runtime is installed before the template loads, and the window's data set exists
  // first so that the template can find it by name.
  InstallReportRuntime();
  frxUserDataSet1 = std::make_unique<TfrxUserDataSet>();
  frxUserDataSet1->SetName("frxUserDataSet1");
  // The record count itself is set in PrepareReport, to GroupCount, one record per group.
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
  // A load exception and the report's own errors are joined, one per line, into a single message.
  for (const std::string& line : frxReport1->Errors()) templateError_ += (templateError_.empty() ? "" : "\n") + line;
  // The rows are looked up by name among every data source of the process;
  // the template must have found this window's own.
  if (templateError_.empty() &&
      (frxReport1->DataSets.Count() != 1 || frxReport1->DataSets.At(0)->DataSet() != frxUserDataSet1.get()))
    templateError_ = "frxUserDataSet1: шаблон отчёта не связан со строками параметров этого окна";
  // Cleared after copying, so the errors read after a failed Prepare belong to that preparation
  // only.
  frxReport1->ClearErrors();
  frxReport1->OnShowMessage = [this](const std::string& text, const std::string& caption) {
    ShowMessage(text, caption);
  };
  // Repaint while preparing and exporting, but take no input: the save reads
  // the window as it was when the button was pressed.
  frxReport1->OnProcessMessages = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };

  frxPDFExport1 = std::make_unique<TfrxPDFExport>();
  // The window shows its own save dialog with its own overwrite prompt, so the exporter's dialog
  // and prompt are off.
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
  SaveDialog2.Filter = "Анкета опросного листа (*.json)|*.json";
  SaveDialog2.DefaultExt = "json";
  SaveDialog2.OverwritePrompt = true;
  // A PDF saved by the window carries its questionnaire, so it opens as well.
  OpenDialog1.Filter = "Анкета или опросный лист в pdf (*.json *.pdf)|*.json;*.pdf|Все файлы (*)|*";
}

void TMainForm::ShowMessage(const std::string& text, const std::string& caption, const std::string& details,
                            TMessageKind kind) {
  // OnShowMessage, when set, receives the text, caption and details but not the kind.
  if (OnShowMessage) {
    OnShowMessage(text, caption, details);
    return;
  }
  const QMessageBox::Icon icon = kind == TMessageKind::Error     ? QMessageBox::Critical
                                 : kind == TMessageKind::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
  QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, this);
  if (!details.empty()) box.setDetailedText(Q(details));
  box.exec();
}

int TMainForm::Ask(const TQuestion& q) {
  if (OnAsk) return OnAsk(q);
  QMessageBox box(QMessageBox::Question, Q(q.Caption), Q(q.Text), QMessageBox::NoButton, this);
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < q.Buttons.size(); ++i)
    buttons.push_back(box.addButton(Q(q.Buttons[i]), static_cast<int>(i) == q.Escape ? QMessageBox::RejectRole
                                                                                      : QMessageBox::AcceptRole));
  if (q.Default >= 0 && q.Default < static_cast<int>(buttons.size())) box.setDefaultButton(buttons[q.Default]);
  if (q.Escape >= 0 && q.Escape < static_cast<int>(buttons.size())) box.setEscapeButton(buttons[q.Escape]);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  // Nothing matched, for example when the box closed without any button: the Escape answer is
  // returned.
  return q.Escape;
}

void TMainForm::SetReportVariables() {
  TfrxVariables& v = frxReport1->Variables;
  // Each value passes through ReportStringExpression before it is stored under its report
  // variable's name.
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

// The document's properties say what it is and for whom, as a file manager
// or reader lists them; the questionnaire itself travels inside, so that a
// returned PDF can be opened again and its order read by other programs.
void TMainForm::SetDocumentProperties(const TQuestionnaireState& state) {
  // Title, subject and author come from the printed state, trimmed. For example, contact A and
  // organisation B give the author "A, B"; with neither, a fixed default is used.
  const std::string designation = S(Q(state.Designation).trimmed());
  frxPDFExport1->Title = "Опросный лист" + (designation.empty() ? std::string() : ": " + designation);
  frxPDFExport1->Subject = designation;
  std::string author = S(Q(state.Contact).trimmed());
  const std::string organisation = S(Q(state.Organisation).trimmed());
  if (!organisation.empty()) author += (author.empty() ? "" : ", ") + organisation;
  frxPDFExport1->Author = author.empty() ? "Tabulorix" : author;
  frxPDFExport1->Keywords = S(Edit1->text());
  frxPDFExport1->Creator = kCreatorTool;
  // Cleared so that a repeated save carries one state attachment, not one per save.
  frxPDFExport1->Attachments.clear();
  const QByteArray json = StateToJson(state);
  TfrxPDFAttachment order;
  order.Name = std::string(StateAttachmentName);
  order.Data.assign(json.constData(), static_cast<std::size_t>(json.size()));
  order.MimeType = std::string(StateMimeType);
  order.Description = "Анкета опросного листа (" + std::string(StateFileKind) + ", формат " +
                      std::to_string(StateFormatVersion) + ")";
  order.Relationship = "Data";
  frxPDFExport1->Attach(std::move(order));
}

// Whitespace-only text counts as empty. Every empty field is named in the question, but focus goes
// to the first one when the customer goes back; with nothing empty it returns true without asking.
bool TMainForm::ConfirmEmptyFields(const char* caption, const char* goAhead) {
  const std::pair<QLineEdit*, const char*> fields[] = {
      {Edit3, "Наименование организации"},
      {Edit4, "Адрес и номер телефона организации"},
      {Edit5, "ФИО контактного лица"},
  };
  std::string names;
  QLineEdit* first = nullptr;
  for (const auto& [edit, name] : fields) {
    if (!edit->text().trimmed().isEmpty()) continue;
    names += "\n    " + Quoted(name);
    if (!first) first = edit;
  }
  if (!first) return true;
  // Both the default and the Escape answer are the second button, which goes back to filling in.
  const int answer = Ask({caption,
                          "Не заполнены поля:" + names + "\n\nВ опросном листе они останутся пустыми.",
                          {goAhead, "Вернуться к заполнению"},
                          1,
                          1});
  if (answer == 0) return true;
  first->setFocus(Qt::OtherFocusReason);
  return false;
}

std::string TMainForm::ProposedName(const char* ext) const {
  const std::string parts = S(Edit3->text()) + " " + S(Edit2->text());
  // FileNameOf turns the organisation and designation into the base name; the extension is added
  // after it.
  return FileNameOf(parts, "Опросный лист") + "." + ext;
}

std::string TMainForm::RememberedFolder() const {
  const QSettings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
  const QString last = settings.value(QString::fromLatin1(kLastFolderKey)).toString();
  // A remembered folder that no longer exists falls back to Documents, then to the home folder.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return S(last);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return S(documents);
  return S(QDir::homePath());
}

void TMainForm::RememberFolder(const std::string& file) {
  // Nothing is stored when remembering is off or no file was chosen; the file's folder is kept,
  // not the file.
  if (!RemembersFolders || file.empty()) return;
  QSettings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
  settings.setValue(QString::fromLatin1(kLastFolderKey), QFileInfo(Q(file)).absolutePath());
}

// What every output of the report does first: checks the form, asks about
// empty organisation fields unless `goAhead` (the answer that goes on) is
// null, and prepares the report from the window. False (the reason shown, or
// the customer went back) otherwise.
bool TMainForm::PrepareReport(const char* caption, const char* goAhead, TSaveOutcome& outcome, std::string& error) {
  // Template errors come first, since nothing else can produce a report.
  if (!templateError_.empty()) {
    ShowMessage(templateError_, "Ошибка");
    outcome = TSaveOutcome::PrepareFailed;
    error = templateError_;
    return false;
  }
  // An invalid quantity stops every output, preview included, and focuses the field.
  if (!SpinEdit1->Valid()) {
    error = "Укажите количество: число от " + std::to_string(QuantityMin) + " до " + std::to_string(QuantityMax) + ".";
    ShowMessage(error, caption, {}, TMessageKind::Warning);
    SpinEdit1->setFocus(Qt::OtherFocusReason);
    outcome = TSaveOutcome::Incomplete;
    return false;
  }
  if (goAhead && !ConfirmEmptyFields(caption, goAhead)) {
    outcome = TSaveOutcome::Incomplete;
    error = "не заполнены поля организации";
    return false;
  }
  // One data row per group, read through frxUserDataSet1GetValue.
  frxUserDataSet1->RangeEndCount = GroupCount;
  // Set before Prepare, which reads them.
  SetReportVariables();
  bool prepared = false;
  try {
    prepared = frxReport1->Prepare(true);
  } catch (const std::exception& e) {
    // Raised past the report's own error list: still one message, same caption.
    ShowMessage(e.what(), "Ошибка");
    outcome = TSaveOutcome::PrepareFailed;
    error = e.what();
    return false;
  }
  if (!prepared) {
    // The report has shown its errors already.
    error.clear();
    // The error text is rebuilt from the report's list, so callers receive it even though the user
    // has already seen it.
    for (const std::string& line : frxReport1->Errors()) error += (error.empty() ? "" : "\n") + line;
    outcome = TSaveOutcome::PrepareFailed;
    return false;
  }
  return true;
}

void TMainForm::Button1Click() {
  // saving_ stays set until FinishSave or EndBusy; a second request meanwhile is ignored, and a
  // close request waits.
  if (saving_) return;
  saving_ = true;
  lastSaveError_.clear();
  // What is printed is what travels inside the PDF.
  const TQuestionnaireState printed = State();
  TSaveOutcome outcome = TSaveOutcome::None;
  std::string error;
  if (!PrepareReport("Сохранение в pdf", "Сохранить без них", outcome, error)) {
    FinishSave(outcome, error);
    return;
  }
  // The first save proposes a name made of the organisation and the
  // designation; later ones the name chosen before.
  SaveDialog1.FileName = frxPDFExport1->FileName.empty() ? ProposedName("pdf") : frxPDFExport1->FileName;
  SaveDialog1.InitialDir = RememberedFolder();
  if (!SaveDialog1.Execute(this)) {
    FinishSave(TSaveOutcome::Cancelled, {});
    return;
  }
  // The folder is remembered as soon as a name is chosen, even if the export then fails.
  RememberFolder(SaveDialog1.FileName);
  frxPDFExport1->FileName = SaveDialog1.FileName;
  SetDocumentProperties(printed);

  // Errors added after this count belong to this export; if there are none, the failure is
  // reported as a stop.
  const std::size_t errorsBefore = frxReport1->Errors().size();
  std::string failure, problem;
  // A folder is never replaced by the document, whatever the writer would do;
  // nor is a device or a pipe, which the writer would replace by a plain file.
  const QFileInfo target(Q(frxPDFExport1->FileName));
  // A folder gets no problem text here; WriteProblem supplies the reason below.
  if (target.isDir()) {
    failure = "the target is a folder";
  } else if (target.exists() && !target.isFile()) {
    failure = "the target is a device or a pipe";
    problem = Quoted(frxPDFExport1->FileName) + " — не файл, а устройство или канал";
  }
  try {
    if (failure.empty() && !frxReport1->RunExport(*frxPDFExport1)) {
      failure = frxReport1->Errors().size() > errorsBefore ? frxReport1->Errors().back() : "the export was stopped";
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    // WriteProblem explains the failure from the target path unless a reason was set above.
    if (problem.empty()) problem = WriteProblem(frxPDFExport1->FileName);
    const std::string text = "Не удалось сохранить файл " + Quoted(frxPDFExport1->FileName) + ".\n" +
                             (problem.empty() ? "Ошибка при записи файла." : "Причина: " + problem + ".");
    ShowMessage(text, "Ошибка", failure);
    FinishSave(TSaveOutcome::ExportFailed, text + "\n" + failure);
    return;
  }
  savedPdf_ = frxPDFExport1->FileName;
  // The saved state is the snapshot embedded in the PDF; StateChanged then sets the modified mark
  // against it.
  savedState_ = printed;
  ShowSavedFile(savedPdf_);
  StateChanged();
  FinishSave(TSaveOutcome::Saved, {});
}

void TMainForm::PreviewClick() {
  if (saving_) return;
  saving_ = true;
  TSaveOutcome outcome = TSaveOutcome::None;
  std::string error;
  // Only looking: the empty fields show on the pages themselves.
  if (PrepareReport("Просмотр", nullptr, outcome, error)) {
    // OnPreview, when set, replaces the preview window.
    if (OnPreview)
      OnPreview(*frxReport1);
    else
      ShowReportPreview(this, *frxReport1);
  }
  EndBusy();
}

void TMainForm::PrintClick() {
  if (saving_) return;
  saving_ = true;
  TSaveOutcome outcome = TSaveOutcome::None;
  std::string error;
  if (PrepareReport("Печать", "Напечатать без них", outcome, error)) {
    QString why;
    const bool printed = OnPrint ? OnPrint(*frxReport1, &why) : PrintReport(this, *frxReport1, &why);
    // A failed print with no reason shows nothing, as for a cancelled print dialog.
    if (printed)
      ShowStatus(QString::fromUtf8("Опросный лист отправлен на печать"));
    else if (!why.isEmpty())
      ShowMessage("Не удалось напечатать опросный лист:\n" + S(why), "Печать");
  }
  EndBusy();
}

void TMainForm::FinishSave(TSaveOutcome outcome, const std::string& error) {
  // lastSave_ is what closeEvent reads after it starts a PDF save.
  lastSave_ = outcome;
  lastSaveError_ = error;
  EndBusy();
}

void TMainForm::EndBusy() {
  saving_ = false;
  // A close asked for while busy is carried out now.
  if (closeRequested_) {
    closeRequested_ = false;
    close();
  }
}

void TMainForm::ShowSavedFile(const std::string& path) {
  ShowStatus(Q("Опросный лист сохранён: " + S(QDir::toNativeSeparators(Q(path)))));
  openFileButton_->show();
  openFolderButton_->show();
}

void TMainForm::closeEvent(QCloseEvent* e) {
  // Closing during a save is postponed until EndBusy.
  if (saving_) {
    closeRequested_ = true;
    e->ignore();
    return;
  }
  if (IsModified()) {
    const int answer = Ask({"Закрытие",
                            "Изменения в опросном листе не сохранены.\nСохранить их перед закрытием?",
                            {"Сохранить в pdf…", "Сохранить анкету…", "Закрыть без сохранения", "Отмена"},
                            0,
                            3});
    // The answers are 0 PDF, 1 questionnaire file, 2 close unsaved and 3 cancel, which Escape also
    // gives. The window closes only if the chosen save succeeded or the user chose to discard.
    bool closing = answer == 2;
    if (answer == 0) {
      Button1Click();
      closing = lastSave_ == TSaveOutcome::Saved;
    } else if (answer == 1) {
      closing = SaveStateClick();
    }
    if (!closing) {
      e->ignore();
      return;
    }
  }
  QMainWindow::closeEvent(e);
}

void TMainForm::frxUserDataSet1GetValue(const std::string& VarName, Variant& Value) {
  // The report asks for one record at a time, and its record number is the group index.
  const int r = frxUserDataSet1->RecNo;
  // Only the twenty rows exist; any other record has no fields.
  if (r < 0 || r >= GroupCount) return;
  const TOptionGroup& g = FGroups[r];
  if (VarName == "Param") {
    Value = Variant(RowNames[r]);
  } else if (VarName == "Value") {
    const int k = g.List ? g.List->CheckedIndex() : -1;
    // An unticked group, or one with no list, gives empty text.
    Value = Variant(k >= 0 && k < g.List->Count() ? g.List->Items().Text(k) : std::string());
  } else if (VarName == "Visible") {
    // Rows hidden by the series rules are reported as invisible, so the report can tell them
    // apart.
    Value = Variant(g.Panel != nullptr && !g.Panel->isHidden());
  }
}

void TMainForm::Button2Click() { close(); }

void TMainForm::UpdateDependentItems(TJvxCheckListBox* list) {
  // Group 0 means the sender is none of the cached lists.
  int group = 0;
  for (int i = 0; i < GroupCount; ++i)
    if (list && FGroups[i].List == list) group = i + 1;
  ApplyDependentRules(*this, group);
}

void TMainForm::CorrectChecks() {
  MoveTicksToEnabled(*this);
  // After ticks move, every cached row returns to the top recorded in FormShow.
  for (const TOptionGroup& g : FGroups)
    if (g.Panel) rows_->SetRowTop(g.Panel, g.Top);
}

void TMainForm::BuildOrderCode() {
  Edit1->clear();
  const TOrderCode code = ComposeOrderCode(Series(), FChoices);
  Edit1->setText(QString::fromStdString(code.Code));
  // Compared with the previous composition before that is overwritten.
  const bool changed = code.Designation != composedDesignation_;
  composedDesignation_ = code.Designation;
  // A designation typed by the customer stays until they ask for the composed one.
  if (!designationEdited_) {
    settingDesignation_ = true;
    Edit2->setText(QString::fromStdString(code.Designation));
    settingDesignation_ = false;
  } else if (changed && shown_ && stepDepth_ > 0) {
    ShowStatus(Q("Условное обозначение введено вручную и оставлено; по выбору получается " +
                 Quoted(code.Designation) + " (кнопка ↺ подставит его)"));
  }
  // The restore button shows only while the typed text still differs from the new composition.
  const bool differs = designationEdited_ && S(Edit2->text()) != composedDesignation_;
  designationButton_->setVisible(differs);
  designationButton_->setToolTip(Q("Вернуть обозначение, составленное по выбору: " + composedDesignation_));
}

void TMainForm::RestoreComposedDesignation() {
  // Clearing the flag first lets later compositions overwrite the designation again.
  designationEdited_ = false;
  settingDesignation_ = true;
  Edit2->setText(Q(composedDesignation_));
  settingDesignation_ = false;
  designationButton_->hide();
  StateChanged();
}

// An index in the full series list, not in the visible selector.
int TMainForm::Series() const { return ComboBox1->currentIndex(); }

int TMainForm::OptionCount(int group) const {
  // Groups are numbered from 1; FGroups is filled in FormShow, so these accessors need it to have
  // run.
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

// ---- the questionnaire as a whole ----

TQuestionnaireState TMainForm::State() const {
  TQuestionnaireState s;
  s.Series = Series();
  for (int n = 1; n <= GroupCount; ++n) {
    const TJvxCheckListBox* list = GroupList(n);
    // A missing list records option 0.
    s.Options[n - 1] = list ? list->CheckedIndex() : 0;
  }
  s.Organisation = S(Edit3->text());
  s.Address = S(Edit4->text());
  s.Contact = S(Edit5->text());
  s.Quantity = SpinEdit1->value();
  s.Designation = S(Edit2->text());
  s.DesignationEdited = designationEdited_;
  s.Note = S(Edit6->text());
  return s;
}

// Before the first show nothing counts as modified.
bool TMainForm::IsModified() const { return shown_ && State() != savedState_; }

// Steps nest, and only the outermost EndStep records.
void TMainForm::BeginStep() { ++stepDepth_; }

// A step starts from the state the last one left: Space and a click on the
// glyph have moved the tick before the handler hears of it.
void TMainForm::EndStep(int clickedGroup) {
  if (--stepDepth_ > 0) return;
  const TQuestionnaireState after = State();
  // Only series and tick changes make an undo step; text edits are not recorded here.
  if (after.Series != settled_.Series || after.Options != settled_.Options) {
    PushStep({settled_, after, false});
    const std::string moves = RuleMoves(settled_, after, clickedGroup);
    if (!moves.empty()) ShowStatus(Q("Правила изменили выбор: " + moves));
  }
  // The new baseline is what the next step compares against.
  Settle();
}

void TMainForm::Settle() {
  settled_ = State();
  StateChanged();
}

void TMainForm::PushStep(TStep step) {
  undo_.push_back(std::move(step));
  // With a full history, the next step pushes out the oldest; any new step also empties redo.
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  redo_.clear();
}

std::string TMainForm::RuleMoves(const TQuestionnaireState& before, const TQuestionnaireState& after,
                                 int clickedGroup) const {
  TChoices ticks{};
  for (int i = 0; i < GroupCount; ++i) ticks[i] = static_cast<std::int8_t>(after.Options[i]);
  std::string out;
  for (int n = 1; n <= GroupCount; ++n) {
    const int from = before.Options[n - 1], to = after.Options[n - 1];
    // Skipped: the group the user clicked, unchanged groups, rows hidden for the new series, and
    // indices outside the group's options.
    if (n == clickedGroup || from == to || !RowShown(after.Series, n)) continue;
    const TOptionGroupInfo& info = OptionGroups()[n - 1];
    if (from < 0 || from >= static_cast<int>(info.Options.size()) || to < 0 ||
        to >= static_cast<int>(info.Options.size()))
      continue;
    std::string move = Quoted(info.Caption) + ": " + std::string(info.Options[from]) + " → " +
                       std::string(info.Options[to]);
    const std::string reason = DisabledReason(after.Series, ticks, n, from);
    // The reason is asked for the old option under the new ticks, giving e.g. «Caption»: old → new
    // (old reason); moves are joined with semicolons.
    if (!reason.empty()) move += " (" + std::string(info.Options[from]) + " " + reason + ")";
    out += (out.empty() ? "" : "; ") + move;
  }
  return out;
}

void TMainForm::ApplyTicks(const TQuestionnaireState& state) {
  // A series outside the visible range is clamped into it.
  const int series = std::clamp(state.Series, FirstVisibleSeries, SeriesCount - 1);
  ComboBox2->setCurrentIndex(series - FirstVisibleSeries);
  ComboBox1->setCurrentIndex(series);
  // Every option enabled first: the series rules then set each flag from these
  // ticks alone, not from what the window showed before (the tick correction
  // runs before the last rules, and would read their old flags).
  for (int n = 1; n <= GroupCount; ++n) {
    TJvxCheckListBox* list = GroupList(n);
    if (!list) continue;
    for (int k = 0; k < list->Count(); ++k) list->SetItemEnabled(k, true);
    if (state.Options[n - 1] >= 0 && state.Options[n - 1] < list->Count())
      list->SetItemChecked(state.Options[n - 1], true);
  }
  // The rules move only the ticks they do not allow.
  ComboBox1Change();
}

void TMainForm::ApplyWhole(const TQuestionnaireState& state) {
  // Reset first so that BuildOrderCode writes the composed designation unless the state carries a
  // typed one. Setting Edit2 runs its change handler, which sets the flag by comparing the text
  // with the composed designation.
  designationEdited_ = false;
  ApplyTicks(state);
  Edit3->setText(Q(state.Organisation));
  Edit4->setText(Q(state.Address));
  Edit5->setText(Q(state.Contact));
  Edit6->setText(Q(state.Note));
  SpinEdit1->setValue(state.Quantity);
  if (state.DesignationEdited) Edit2->setText(Q(state.Designation));
  BuildOrderCode();
}

void TMainForm::LoadState(const TQuestionnaireState& state, std::string* corrections) {
  const TQuestionnaireState before = State();
  ApplyWhole(state);
  const TQuestionnaireState after = State();
  // The corrections compare the loaded state with what the rules allowed, not with the window
  // before.
  if (corrections) *corrections = RuleMoves(state, after, 0);
  // Loading counts as one whole step only when the window actually changed.
  if (after != before) PushStep({before, after, true});
  Settle();
}

void TMainForm::Undo() { Replay(undo_, redo_, true); }

void TMainForm::Redo() { Replay(redo_, undo_, false); }

// Takes the last step of `from` back (or again) and moves it to `to`.
void TMainForm::Replay(std::vector<TStep>& from, std::vector<TStep>& to, bool back) {
  if (from.empty()) return;
  const TStep step = from.back();
  from.pop_back();
  const TQuestionnaireState& target = back ? step.Before : step.After;
  // Whole steps restore the text fields as well; tick steps restore only series and ticks, so text
  // typed since then stays.
  if (step.Whole)
    ApplyWhole(target);
  else
    ApplyTicks(target);
  to.push_back(step);
  ShowStatus(QString::fromUtf8(back ? "Отменено" : "Повторено"));
  // Settling moves the baseline, so the replay is not recorded again as a new step.
  Settle();
}

void TMainForm::Reset() {
  const TQuestionnaireState before = State();
  // Already at the start state: no step and no message.
  if (before == startState_) return;
  ApplyWhole(startState_);
  PushStep({before, State(), true});
  ShowStatus(QString::fromUtf8("Анкета сброшена к начальному состоянию (Ctrl+Z вернёт введённое)"));
  Settle();
}

bool TMainForm::OpenStateFile(const std::string& path) {
  TQuestionnaireState state;
  std::string error;
  if (!ReadStateFile(path, state, error)) {
    ShowMessage("Не удалось открыть анкету " + Quoted(path) + ":\n" + error + ".", "Ошибка");
    return false;
  }
  std::string corrections;
  LoadState(state, &corrections);
  // The opened answers, after any correction by the rules, become the saved state.
  savedState_ = State();
  ShowStatus(Q("Открыта анкета: " + path));
  if (!corrections.empty())
    ShowMessage("Не все ответы анкеты допускаются правилами; изменено:\n" + corrections, "Открытие анкеты", {},
                TMessageKind::Warning);
  StateChanged();
  return true;
}

bool TMainForm::SaveStateFile(const std::string& path) {
  std::string error;
  // A folder is refused without trying to write; WriteProblem explains failures for which the
  // writer gave no reason.
  if (QFileInfo(Q(path)).isDir() || !WriteStateFile(path, State(), error)) {
    if (error.empty()) error = WriteProblem(path);
    ShowMessage("Не удалось сохранить анкету " + Quoted(path) + ":\n" + error + ".", "Ошибка");
    return false;
  }
  savedState_ = State();
  // The next questionnaire save proposes this same path.
  SaveDialog2.FileName = path;
  ShowStatus(Q("Анкета сохранена: " + path));
  StateChanged();
  return true;
}

bool TMainForm::OpenStateClick() {
  OpenDialog1.InitialDir = RememberedFolder();
  // Each open starts with an empty file name in the remembered folder.
  OpenDialog1.FileName.clear();
  if (!OpenDialog1.Execute(this)) return false;
  RememberFolder(OpenDialog1.FileName);
  return OpenStateFile(OpenDialog1.FileName);
}

bool TMainForm::SaveStateClick() {
  // Only the first save proposes a name; later ones reuse the last path.
  if (SaveDialog2.FileName.empty()) SaveDialog2.FileName = ProposedName("json");
  SaveDialog2.InitialDir = RememberedFolder();
  if (!SaveDialog2.Execute(this)) return false;
  RememberFolder(SaveDialog2.FileName);
  return SaveStateFile(SaveDialog2.FileName);
}

QString TMainForm::StatusText() const { return statusBar()->currentMessage(); }

// Messages clear after 30 seconds.
void TMainForm::ShowStatus(const QString& text) { statusBar()->showMessage(text, 30000); }

void TMainForm::StateChanged() {
  // Inert until the first show; afterwards it refreshes the modified mark, the empty-field tints,
  // the quantity tooltip, the undo actions and the restore button.
  if (!shown_) return;
  setWindowModified(IsModified());
  for (QLineEdit* edit : {Edit3, Edit4, Edit5}) Tint(edit, edit->text().trimmed().isEmpty());
  Tint(SpinEdit1, !SpinEdit1->Valid());
  SpinEdit1->setToolTip(SpinEdit1->Valid() ? QString()
                                           : QString::fromUtf8("Количество должно быть от 1 до 999999"));
  undoAction_->setEnabled(CanUndo());
  redoAction_->setEnabled(CanRedo());
  designationButton_->setVisible(designationEdited_ && S(Edit2->text()) != composedDesignation_);
}

}  // namespace fr
