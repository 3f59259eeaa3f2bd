// The window as a customer uses it on a desktop: fitting the screen, the
// keyboard, the wheel, undo, closing with unsaved changes, keeping a
// half-filled questionnaire in a file, and Qt's own texts in Russian.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTextEdit>
#include <QTimer>
#include <set>

#include "app/input_widgets.h"
#include "app/main_form.h"
#include "app/translations.h"
#include "tests/app/qt_app.h"

namespace fr::test {
namespace {

// Expected texts are UTF-8 literals and are decoded as such.
QString U(const char* s) { return QString::fromUtf8(s); }

// The focus is in w, or in the part of w that takes it (a spin box's edit box).
bool HasFocusIn(const QWidget* form, QWidget* w) {
  // focusWidget is the window's focused child. A spin box hands its focus to an inner edit box,
  // hence the focusProxy comparison.
  QWidget* focused = form->focusWidget();
  return focused && (focused == w || focused == w->focusProxy());
}

// A shown window whose questions and messages are answered and recorded.
class WindowUse : public ::testing::Test {
 public:
  // Each test gets a shown window and a fresh temporary folder. Messages are recorded instead of
  // shown. Every question is answered with the first entry of answers_, or with the question's
  // Escape choice when answers_ is empty, so no dialog waits for a user.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    form_ = std::make_unique<TMainForm>();
    form_->show();
    form_->OnShowMessage = [this](const std::string& text, const std::string&, const std::string&) {
      messages_.push_back(text);
    };
    form_->OnAsk = [this](const TQuestion& q) {
      questions_.push_back(q);
      return answers_.empty() ? q.Escape : answers_.front();
    };
  }

  template <class W>
  W* Control(const char* name) const {
    // A missing control is reported as a failure and null is returned; the test carries on.
    W* w = form_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Files go in the test's temporary folder, which is removed along with its contents when the
  // fixture is destroyed.
  std::string Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
  // A click on the text of option k of group n, as the mouse does it.
  void Click(int group, int option) {
    TJvxCheckListBox* list = form_->GroupList(group);
    const QRect r = list->ItemRect(option);
    // Aims at the option's text, 4 px past the glyph, with a full press and release. There the
    // list only selects, and the window turns that selection into a tick.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + TJvxCheckListBox::CheckWidth + 4, r.center().y()));
  }
  std::string Ticks() const {
    std::string s;
    // One digit per group, the checked index added to '0', group 1 first.
    for (int n = 1; n <= GroupCount; ++n) s += static_cast<char>('0' + form_->GroupList(n)->CheckedIndex());
    return s;
  }
  void Activate() {
    // Shortcuts and keyboard focus need the window to be active, so tests that use them wait for
    // it here.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  QTemporaryDir dir_;
  std::unique_ptr<TMainForm> form_;
  std::vector<std::string> messages_;
  std::vector<TQuestion> questions_;
  // answers_ is read from the front and never shortened.
  std::vector<int> answers_;
};

// The ticks of a fresh window, group 1 first.
constexpr const char* kStartTicks = "11101022000000000000";

// ---- fitting the screen ----

TEST_F(WindowUse, StartsInsideTheScreenWithTheButtonsInView) {
  const QRect area = form_->screen()->availableGeometry();
  // Processes pending events so that the frame geometry is up to date.
  QCoreApplication::processEvents();
  EXPECT_TRUE(area.contains(form_->frameGeometry())) << "the window starts no larger than the screen";
  // The offscreen screen is smaller than the designed form: the form scrolls,
  // the buttons stay in view. Also at the least size the window may take.
  for (const QSize size : {form_->size(), QSize(TMainForm::MinimumWidth, TMainForm::MinimumHeight)}) {
    // Runs the checks at the starting size and again at the minimum size.
    form_->resize(size);
    QCoreApplication::processEvents();
    SCOPED_TRACE(std::to_string(form_->width()) + "x" + std::to_string(form_->height()));
    // place gives a control's rectangle in the window's coordinates, so its nesting inside the
    // scroll area does not matter.
    const auto place = [this](const char* name) {
      QWidget* w = Control<QWidget>(name);
      return QRect(w->mapTo(form_.get(), QPoint(0, 0)), w->size());
    };
    for (const char* name : {"Button1", "Button3", "Button4", "Button5", "Button6", "Button2", "SpinEdit1", "Edit2"})
      EXPECT_TRUE(form_->rect().contains(place(name))) << name;
    // Button6 and Button2 must not overlap, even at the minimum width.
    EXPECT_FALSE(place("Button6").intersects(place("Button2")));
    EXPECT_TRUE(Control<QScrollArea>("FormScroll")->verticalScrollBar()->isVisible());
  }
  // Large enough, the whole designed form shows without scrolling.
  form_->resize(TMainForm::ClientWidth + 40, TMainForm::ClientHeight + 120);
  // After growing to the designed client size plus margins, neither scroll bar remains.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Control<QScrollArea>("FormScroll")->verticalScrollBar()->isVisible());
  EXPECT_FALSE(Control<QScrollArea>("FormScroll")->horizontalScrollBar()->isVisible());
}

// ---- the keyboard ----

TEST_F(WindowUse, TabVisitsOnlyControlsThatShowTheFocus) {
  std::vector<std::string> chain;
  // Follows the window's focus chain once round, keeping only what a Tab press could land on:
  // shown, enabled, accepting Tab, and not handing its focus to another widget.
  for (QWidget* w = form_->nextInFocusChain(); w != form_.get(); w = w->nextInFocusChain()) {
    if (!w->isVisibleTo(form_.get()) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
      continue;
    // A spin box's edit box takes the focus for it.
    QWidget* owner = w->parentWidget() && w->parentWidget()->focusProxy() == w ? w->parentWidget() : w;
    // A spin box's inner edit box is recorded under its parent's name, so SpinEdit1 appears once.
    chain.push_back(owner->objectName().toStdString());
  }
  // The expected order is the organisation fields, the series, every group list except the hidden
  // groups 16 and 18, then the note, quantity, designation and buttons.
  std::vector<std::string> expected = {"Edit3", "Edit4", "Edit5", "ComboBox2"};
  for (int n = 1; n <= GroupCount; ++n)
    if (n != 16 && n != 18) expected.push_back("JvxCheckListBox" + std::to_string(n));
  for (const char* name :
       {"Edit6", "SpinEdit1", "Edit2", "Button1", "Button3", "Button4", "Button5", "Button6", "Button2"})
    expected.push_back(name);
  EXPECT_EQ(chain, expected);
}

TEST_F(WindowUse, LabelsFocusTheirFields) {
  struct Case {
    const char* label;
    const char* field;
  };
  // Clicking each label must move the focus to its field. SpinEdit1 counts as focused through its
  // inner edit box.
  const Case cases[] = {{"Label4", "Edit3"}, {"Label5", "Edit4"},     {"Label6", "Edit5"}, {"Label8", "Edit6"},
                        {"Label7", "SpinEdit1"}, {"Label2", "Edit2"}};
  for (const Case& c : cases) {
    QTest::mouseClick(Control<QLabel>(c.label), Qt::LeftButton);
    EXPECT_TRUE(HasFocusIn(form_.get(), Control<QWidget>(c.field))) << c.label;
  }
  // A group's caption focuses its list.
  QLabel* caption = nullptr;
  // Finds group 2's caption by its text, then expects a click on it to focus that group's list.
  for (QLabel* l : form_->GroupPanel(2)->findChildren<QLabel*>())
    if (l->text() == U("Номинальный ток")) caption = l;
  ASSERT_NE(caption, nullptr);
  QTest::mouseClick(caption, Qt::LeftButton);
  EXPECT_EQ(form_->focusWidget(), form_->GroupList(2));
}

// Every Alt mnemonic reaches one control only.
TEST_F(WindowUse, MnemonicsAreUnique) {
  // Collects every text that can carry an Alt mnemonic: labels with a buddy, shown buttons and
  // menu-bar entries.
  std::vector<QString> texts;
  for (QLabel* l : form_->findChildren<QLabel*>())
    if (l->buddy()) texts.push_back(l->text());
  for (QPushButton* b : form_->findChildren<QPushButton*>())
    if (!b->isHidden()) texts.push_back(b->text());
  for (QAction* a : form_->menuBar()->actions()) texts.push_back(a->text());
  std::set<int> keys;
  int marked = 0;
  for (const QString& t : texts) {
    // mnemonic returns the Alt shortcut marked by '&', or an empty sequence when there is none.
    const QKeySequence key = QKeySequence::mnemonic(t);
    if (key.isEmpty()) continue;
    ++marked;
    // insert fails when a second text has the same key, and the failure names that text.
    EXPECT_TRUE(keys.insert(key[0].toCombined()).second) << t.toStdString();
  }
  // At least twelve texts must carry a mnemonic, so the uniqueness check cannot pass on a
  // near-empty set.
  EXPECT_GE(marked, 12);
}

TEST_F(WindowUse, EnterPressesTheFocusedButtonAndCtrlSSaves) {
  Activate();
  int dialogs = 0;
  // The PDF save dialog is replaced by a counter that cancels, so no file is written.
  form_->SaveDialog1.OnExecute = [&dialogs](TFileDialog&) {
    ++dialogs;
    return false;
  };
  answers_ = {0};  // save without the organisation fields
  Control<QPushButton>("Button1")->setFocus();
  // Return on the focused button presses it.
  QTest::keyClick(Control<QPushButton>("Button1"), Qt::Key_Return);
  EXPECT_EQ(dialogs, 1);
  form_->GroupList(5)->setFocus();
  // Ctrl+S reaches the save from a list, not only from the button.
  QTest::keyClick(form_->GroupList(5), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs, 2);
  Control<QPushButton>("Button2")->setFocus();
  // Enter on the close button closes the window. With nothing changed, no question is asked.
  QTest::keyClick(Control<QPushButton>("Button2"), Qt::Key_Enter);
  EXPECT_FALSE(form_->isVisible()) << "nothing changed, so nothing to ask";
}

TEST_F(WindowUse, ArrowsBrowseAndSayWhyAnOptionIsUnavailable) {
  TJvxCheckListBox* list = form_->GroupList(2);
  Activate();
  list->setFocus();
  // Focusing the list selects the option that carries the tick.
  EXPECT_EQ(list->ItemIndex(), 1) << "the focus lands on the ticked option";
  QTest::keyClick(list, Qt::Key_Left);
  EXPECT_EQ(list->ItemIndex(), 0);
  // Left reaches option 0, which the first series disables, and the status line says why.
  EXPECT_EQ(form_->StatusText(), U("«630 А» недоступно для серии ВВ-ЗАРН-35"));
  // Space on the disabled option ticks nothing, so the rules move nothing either.
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(Ticks(), kStartTicks) << "nothing ticked, nothing moved";
  // The tooltip of a disabled option names the rule; enabled ones have none.
  EXPECT_EQ(list->OnItemHint(list, 0), "недоступно для серии ВВ-ЗАРН-35");
  EXPECT_EQ(list->OnItemHint(list, 2), "");
  // Group 3's first option gives the same reason in its hint.
  EXPECT_EQ(form_->GroupList(3)->OnItemHint(form_->GroupList(3), 0), "недоступно для серии ВВ-ЗАРН-35");
}

TEST_F(WindowUse, StatusLineSaysWhichTicksTheRulesMoved) {
  Click(2, 3);  // 2000 А
  const QString status = form_->StatusText();
  // The status line names each group the rules moved, with its old option, its new option and the
  // reason. Here 25 kA gives way to 31,5 kA because 2000 A rules it out.
  EXPECT_TRUE(status.startsWith(U("Правила изменили выбор: "))) << status.toStdString();
  EXPECT_TRUE(status.contains(U("«Номинальный ток отключения при коротком замыкании»: 25 kA → 31,5 kA "
                                "(25 kA недоступно при номинальном токе 2000 А)")))
      << status.toStdString();
  EXPECT_TRUE(status.contains(U("«Межфазное расстояние (Р)»: 275 mm → 280 mm"))) << status.toStdString();
  // The group the customer clicked is not listed among the rules' moves.
  EXPECT_FALSE(status.contains(U("«Номинальный ток»:"))) << "the clicked group is the customer's own move";
}

// ---- the wheel ----

TEST_F(WindowUse, WheelChangesOnlyFocusedControlsAndOtherwiseScrolls) {
  auto* series = Control<QComboBox>("ComboBox2");
  auto* quantity = Control<QSpinBox>("SpinEdit1");
  QScrollBar* scroll = Control<QScrollArea>("FormScroll")->verticalScrollBar();
  ASSERT_TRUE(scroll->isVisible());
  // As from the mouse: a wheel turn the widget ignores goes on to its parents.
  const auto wheel = [](QWidget* w, int delta) {
    // Builds a wheel event at (5, 5) inside w. A delta of 120 is one notch, and a negative delta
    // turns downward.
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked spontaneous, like an event from the mouse. An unhandled turn then travels up to the
    // parents, and notify keeps the mark.
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(w, &e);  // sendEvent would clear the mark
  };
  Activate();
  // The focus is elsewhere, so neither turn may change a value.
  Control<QWidget>("Edit3")->setFocus();
  scroll->setValue(0);
  wheel(series, -120);
  wheel(quantity, 120);
  EXPECT_EQ(series->currentIndex(), 0);
  // Series() is the combo index plus one: 1 at index 0 and 2 at index 1.
  EXPECT_EQ(form_->Series(), 1);
  EXPECT_EQ(quantity->value(), 1);
  EXPECT_GT(scroll->value(), 0) << "the turn scrolled the form instead";

  // Once focused, the combo moves one item down on a downward turn and the spin box one step up on
  // an upward turn.
  series->setFocus();
  wheel(series, -120);
  EXPECT_EQ(series->currentIndex(), 1);
  EXPECT_EQ(form_->Series(), 2);
  quantity->setFocus();
  wheel(quantity, 120);
  EXPECT_EQ(quantity->value(), 2);
}

// A control reached by the keyboard is scrolled into view; one the mouse
// clicks stays where it is, under the mouse.
TEST_F(WindowUse, OnlyTheKeyboardScrollsTheFocusIntoView) {
  // The minimum size forces both scroll bars to appear.
  form_->resize(TMainForm::MinimumWidth, TMainForm::MinimumHeight);
  Activate();
  QScrollArea* area = Control<QScrollArea>("FormScroll");
  QScrollBar* across = area->horizontalScrollBar();
  QScrollBar* down = area->verticalScrollBar();
  ASSERT_TRUE(across->isVisible());
  TJvxCheckListBox* list = form_->GroupList(2);
  // Scrolls so that list 2 starts 20 px below the top of the view; top keeps that position for the
  // later check.
  down->setValue(list->mapTo(area->widget(), QPoint(0, 0)).y() - 20);
  across->setValue(0);
  const int top = down->value();
  // "1600 А", in view; the list does not fit beside its caption.
  const QRect item = list->ItemRect(2);
  const QPoint text(item.left() + TJvxCheckListBox::CheckWidth + 4, item.center().y());
  ASSERT_LT(list->mapTo(area->viewport(), text).x(), area->viewport()->width());
  // The chosen text lies inside the view while the list's right end lies past it, so scrolling the
  // whole list into view would move the view.
  ASSERT_GT(list->mapTo(area->viewport(), QPoint(list->width(), 0)).x(), area->viewport()->width());
  // The click goes to the window at the text's position and reaches the list through the window,
  // as a real mouse click does.
  QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier, list->mapTo(form_.get(), text));
  EXPECT_TRUE(HasFocusIn(form_.get(), list));
  // The click ticks "1600 А", and neither scroll bar moves.
  EXPECT_EQ(list->CheckedIndex(), 2);
  EXPECT_EQ(across->value(), 0);
  EXPECT_EQ(down->value(), top);

  TJvxCheckListBox* last = form_->GroupList(20);
  form_->GroupList(19)->setFocus();
  down->setValue(0);
  // Tab from list 19 lands on list 20, and the view scrolls down until the list's bottom edge lies
  // inside the viewport.
  QTest::keyClick(form_->GroupList(19), Qt::Key_Tab);
  ASSERT_TRUE(HasFocusIn(form_.get(), last));
  EXPECT_GT(down->value(), 0);
  EXPECT_GT(last->mapTo(area->viewport(), QPoint(0, last->height())).y(), 0);
  EXPECT_LE(last->mapTo(area->viewport(), QPoint(0, last->height())).y(), area->viewport()->height());
}

// ---- undo, redo and reset ----

TEST_F(WindowUse, UndoRedoTicksAndSeries) {
  Click(2, 3);
  const std::string after2000 = Ticks();
  ASSERT_NE(after2000, kStartTicks);
  // Undo reverts the rules' moves and the designation together with the click.
  form_->Undo();
  EXPECT_EQ(Ticks(), kStartTicks) << "the ticks the rules moved come back too";
  EXPECT_EQ(Control<QLineEdit>("Edit2")->text(), U("ВВ-ЗАРН-2-35-С-25/1250 У3"));
  form_->Redo();
  EXPECT_EQ(Ticks(), after2000);
  // Space moves the tick before the window hears of it: Undo still finds the state before.
  form_->Undo();
  // Selects option 3 and ticks it with Space. The list changes the tick itself before the window
  // is told, yet Undo still returns to the start.
  form_->GroupList(2)->SetItemIndex(3);
  QTest::keyClick(form_->GroupList(2), Qt::Key_Space);
  ASSERT_EQ(Ticks(), after2000);
  form_->Undo();
  EXPECT_EQ(Ticks(), kStartTicks);
  form_->Redo();

  auto* series = Control<QComboBox>("ComboBox2");
  // Picking the second series through activated counts as a step of its own.
  series->setCurrentIndex(1);
  emit series->activated(1);
  ASSERT_EQ(form_->Series(), 2);
  // Keys reach undo through the window's shortcuts, outside the edit boxes.
  Activate();
  form_->GroupList(1)->setFocus();
  // Ctrl+Z from a list goes through the window's shortcut and undoes only the series. The combo
  // returns to index 0, the ticks stay as after 2000 A, and group 7, hidden under the second
  // series, shows again.
  QTest::keyClick(form_->GroupList(1), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form_->Series(), 1);
  EXPECT_EQ(series->currentIndex(), 0);
  EXPECT_EQ(Ticks(), after2000);
  EXPECT_FALSE(form_->GroupPanel(7)->isHidden());
  // Ctrl+Shift+Z redoes the series change.
  QTest::keyClick(form_->GroupList(1), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form_->Series(), 2);
  // A new step forgets what could be redone; a click that changes nothing is no step.
  form_->Undo();
  // Clicking group 3's already ticked option changes nothing, so the redo stays available.
  // Clicking group 5's option 0 is a new step and clears it.
  Click(3, form_->GroupList(3)->CheckedIndex());
  EXPECT_TRUE(form_->CanRedo());
  Click(5, 0);
  EXPECT_FALSE(form_->CanRedo());
}

TEST_F(WindowUse, ResetReturnsToTheStartAndCanBeUndone) {
  const TQuestionnaireState start = form_->State();
  Control<QLineEdit>("Edit3")->setText(U("ООО Ромашка"));
  Control<QSpinBox>("SpinEdit1")->setValue(5);
  Click(2, 2);
  const TQuestionnaireState filled = form_->State();
  // Reset brings back exactly the starting state and is itself a step that Undo takes back.
  form_->Reset();
  EXPECT_EQ(form_->State(), start);
  form_->Undo();
  EXPECT_EQ(form_->State(), filled);
}

// ---- what the form asks for ----

// Empty organisation fields and a quantity of 0 are marked before any save.
TEST_F(WindowUse, MissingAnswersAreMarked) {
  auto* name = Control<QLineEdit>("Edit3");
  auto* quantity = Control<QSpinBox>("SpinEdit1");
  // The designation field is never marked, so its background gives the unmarked colour.
  const QColor plain = Control<QLineEdit>("Edit2")->palette().color(QPalette::Base);
  // The empty organisation name is marked from the start.
  EXPECT_NE(name->palette().color(QPalette::Base), plain);
  EXPECT_EQ(name->placeholderText(), U("обязательное поле"));
  name->setText(U("ООО Ромашка"));
  EXPECT_EQ(name->palette().color(QPalette::Base), plain);
  name->setText(U("   "));
  EXPECT_NE(name->palette().color(QPalette::Base), plain) << "blanks are no answer";
  // A quantity of 1 is not marked; a quantity of 0 is marked and gets a tooltip.
  EXPECT_EQ(quantity->palette().color(QPalette::Base), plain);
  quantity->setValue(0);
  EXPECT_NE(quantity->palette().color(QPalette::Base), plain);
  EXPECT_FALSE(quantity->toolTip().isEmpty());
}

// ---- the designation ----

TEST_F(WindowUse, TypedDesignationStaysUntilTheComposedOneIsAskedFor) {
  auto* edit = Control<QLineEdit>("Edit2");
  auto* restore = Control<QPushButton>("DesignationButton");
  // The button that restores the composed designation shows only while the designation holds typed
  // text.
  EXPECT_FALSE(restore->isVisible());
  edit->setText(U("ВВ-ЗАРН особое"));
  EXPECT_TRUE(form_->DesignationEdited());
  EXPECT_TRUE(restore->isVisible());
  // A tick made after typing leaves the typed text alone, and the status line offers the composed
  // designation instead.
  Click(3, 2);
  EXPECT_EQ(edit->text(), U("ВВ-ЗАРН особое"));
  EXPECT_TRUE(form_->StatusText().contains(U("«ВВ-ЗАРН-2-35-С-31,5/1250 У3»"))) << form_->StatusText().toStdString();
  // Restoring puts in the composed text for the current ticks and hides the button.
  restore->click();
  EXPECT_EQ(edit->text(), U("ВВ-ЗАРН-2-35-С-31,5/1250 У3"));
  EXPECT_FALSE(form_->DesignationEdited());
  EXPECT_FALSE(restore->isVisible());
  Click(3, 1);
  EXPECT_EQ(edit->text(), U("ВВ-ЗАРН-2-35-С-25/1250 У3")) << "the composed one follows the ticks again";
}

// ---- what the fields show is what prints ----

TEST_F(WindowUse, LineBreaksBecomeOneLineInEditBoxes) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // OneLine turns each run of line breaks ("\n", "\r\n" or "\r"), together with the blanks around
  // it, into ", ", or into a single space after a comma or semicolon already there. Breaks and
  // blanks at either end are dropped. So "1\nМосква\r\n\n+7…" becomes "1, Москва, +7…", and a text
  // of breaks only becomes empty.
  const Case cases[] = {
      {"ул. Ленина, 1\nМосква\r\n\n+7 495 000-00-00", "ул. Ленина, 1, Москва, +7 495 000-00-00"},
      {"ул. Ленина, 1,\n  Москва;\rРоссия  \n", "ул. Ленина, 1, Москва; Россия"},
      {"одна строка", "одна строка"},
      {"\n\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(U(c.typed)), U(c.shown)) << c.typed;

  auto* address = Control<QLineEdit>("Edit4");
  address->setText(U("ул. Ленина, 1"));
  address->setCursorPosition(address->text().size());
  QGuiApplication::clipboard()->setText(U("\nМосква\n+7 495 000-00-00"));
  // Pasting a text that starts with a line break after "1" flattens it the same way, both in the
  // box and in the saved state.
  address->paste();
  EXPECT_EQ(address->text(), U("ул. Ленина, 1, Москва, +7 495 000-00-00"));
  EXPECT_EQ(form_->State().Address, "ул. Ленина, 1, Москва, +7 495 000-00-00");
}

// The note prints its lines: the box shows them, growing with them.
TEST_F(WindowUse, NoteShowsItsLines) {
  auto* note = Control<QTextEdit>("Edit6");
  QWidget* area = Control<QWidget>("FormArea");
  const int noteHeight = note->height(), areaHeight = area->height();
  // The note starts one line high, at 21 px.
  EXPECT_EQ(noteHeight, 21);
  note->setPlainText(U("первая\nвторая\nтретья\nчетвёртая"));
  QCoreApplication::processEvents();
  // Three more lines add at least 3 × 11 px, and the form area grows by exactly as much.
  EXPECT_GE(note->height(), noteHeight + 3 * 11);
  EXPECT_EQ(area->height() - areaHeight, note->height() - noteHeight) << "the form grows below the note";
  EXPECT_EQ(form_->State().Note, "первая\nвторая\nтретья\nчетвёртая");
  note->clear();
  QCoreApplication::processEvents();
  // Clearing the note returns both the note and the area to their first heights.
  EXPECT_EQ(note->height(), noteHeight);
  EXPECT_EQ(area->height(), areaHeight);

  // A note that grows as it is typed stays in view; one that a reset or an
  // undo changes does not pull the view down to it.
  QScrollBar* down = Control<QScrollArea>("FormScroll")->verticalScrollBar();
  Activate();
  note->setFocus();
  down->setValue(0);
  // Typing with the note focused and the view at the top scrolls the view down as the note grows.
  QTest::keyClicks(note, QStringLiteral("line"));
  for (int i = 0; i < 3; ++i) QTest::keyClick(note, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_GT(down->value(), 0);
  Control<QLineEdit>("Edit3")->setFocus();
  down->setValue(0);
  // A reset while another field has the focus leaves the view at the top.
  form_->Reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->State().Note, "");
  EXPECT_EQ(down->value(), 0);
}

// ---- closing ----

TEST_F(WindowUse, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  struct Case {
    const char* name;
    std::function<void(WindowUse&)> change;
    int answer;  // 0 PDF, 1 questionnaire file, 2 discard, 3 cancel
    bool asked, closed;
  };
  // Each case changes the window, then closes it with one answer. A question comes only when
  // something unsaved would be lost: an undone tick and a tick already saved to a file both close
  // without asking.
  const Case cases[] = {
      {"untouched", [](WindowUse&) {}, 3, false, true},
      {"a tick, cancelled", [](WindowUse& t) { t.Click(5, 0); }, 3, true, false},
      {"a tick, discarded", [](WindowUse& t) { t.Click(5, 0); }, 2, true, true},
      {"typed text, kept in a file", [](WindowUse& t) { t.Control<QTextEdit>("Edit6")->setPlainText(U("x")); }, 1,
       true, true},
      {"quantity, saved as PDF", [](WindowUse& t) { t.Control<QSpinBox>("SpinEdit1")->setValue(3); }, 0, true, true},
      {"a tick taken back", [](WindowUse& t) {
         t.Click(5, 0);
         t.form_->Undo();
       }, 3, false, true},
      {"saved, then closed", [](WindowUse& t) {
         t.Click(5, 0);
         ASSERT_TRUE(t.form_->SaveStateFile(t.Path("kept.json")));
       }, 3, false, true},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One window per process: the report finds its data source by name.
    form_.reset();
    // Recreates the window, and the hooks that record messages and questions, for each case.
    SetUp();
    // The save dialogs pick file names for this case. k is captured by value, so the names match
    // the stem computed after the close.
    form_->SaveDialog1.OnExecute = [this, k](TFileDialog& d) {
      d.FileName = Path(("closing" + std::to_string(k) + ".pdf").c_str());
      return true;
    };
    form_->SaveDialog2.OnExecute = [this, k](TFileDialog& d) {
      d.FileName = Path(("closing" + std::to_string(k) + ".json").c_str());
      return true;
    };
    c.change(*this);
    questions_.clear();
    answers_ = {c.answer, 0};  // the PDF's question about empty fields: save anyway
    form_->close();
    EXPECT_EQ(!questions_.empty(), c.asked);
    if (c.asked) {
      EXPECT_EQ(questions_[0].Buttons,
                (std::vector<std::string>{"Сохранить в pdf…", "Сохранить анкету…", "Закрыть без сохранения", "Отмена"}));
    }
    // On failure, prints the last message the window showed.
    EXPECT_EQ(!form_->isVisible(), c.closed) << (messages_.empty() ? "" : messages_.back());
    const std::string stem = Path(("closing" + std::to_string(k++)).c_str());
    if (c.asked) {
      // Only the file for the chosen answer may exist: a PDF for 0, a questionnaire file for 1,
      // and neither for discarding or cancelling.
      EXPECT_EQ(QFile::exists(QString::fromStdString(stem + ".pdf")), c.answer == 0);
      EXPECT_EQ(QFile::exists(QString::fromStdString(stem + ".json")), c.answer == 1);
    }
  }
}

TEST_F(WindowUse, ClosingStaysOpenWhenTheSaveIsCancelled) {
  // Choosing to keep a questionnaire file and then cancelling its dialog stops the close. The
  // window stays open, still modified, after one question.
  Click(5, 0);
  form_->SaveDialog2.OnExecute = [](TFileDialog&) { return false; };
  answers_ = {1};
  form_->close();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(form_->isWindowModified());
}

// ---- the questionnaire file ----

TEST_F(WindowUse, QuestionnaireFileRoundTrip) {
  auto* series = Control<QComboBox>("ComboBox2");
  Click(7, 3);  // 280 mm under the indoor series, then outdoor: the hidden tick stays on 280 mm
  series->setCurrentIndex(1);
  emit series->activated(1);
  Click(2, 4);
  Click(19, 1);
  // Texts with quotes, an apostrophe and non-ASCII letters exercise the file's escaping.
  Control<QLineEdit>("Edit3")->setText(U("ООО \"Д'Арк\""));
  Control<QLineEdit>("Edit4")->setText(U("Москва"));
  Control<QLineEdit>("Edit5")->setText(U("Ñuñez"));
  Control<QSpinBox>("SpinEdit1")->setValue(42);
  Control<QLineEdit>("Edit2")->setText(U("особое исполнение"));
  Control<QTextEdit>("Edit6")->setPlainText(U("строка 1\nстрока 2"));
  const TQuestionnaireState filled = form_->State();
  // Options is indexed from 0, so group 7's tick is Options[6].
  ASSERT_EQ(filled.Options[6], 3);
  EXPECT_TRUE(form_->isWindowModified());
  const std::string file = Path("анкета.json");
  ASSERT_TRUE(form_->SaveStateFile(file)) << (messages_.empty() ? "" : messages_[0]);
  // A successful save clears the modified mark.
  EXPECT_FALSE(form_->isWindowModified());

  form_.reset();  // one window per process
  TMainForm other;
  other.show();
  other.OnShowMessage = [this](const std::string& text, const std::string&, const std::string&) {
    messages_.push_back(text);
  };
  // Opening restores the same state, including group 7's tick kept behind its hidden row.
  ASSERT_TRUE(other.OpenStateFile(file));
  EXPECT_EQ(other.State(), filled);
  EXPECT_TRUE(other.GroupPanel(7)->isHidden());
  // The code is composed again from the opened ticks.
  EXPECT_EQ(other.findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("ВВНЗАРН235032500УХЛ1"));
  EXPECT_FALSE(other.IsModified()) << "what was just opened counts as saved";
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  // Opening is one step that Undo takes back.
  other.Undo();
  // Undo after opening returns to the window's starting state, with no organisation and the first
  // series.
  EXPECT_EQ(other.State().Organisation, "");
  EXPECT_EQ(other.Series(), 1);
}

// A PDF of one empty page that carries no files.
QByteArray PlainPdf() {
  // Builds a minimal PDF: a catalog, a page tree and one empty page, plus a cross-reference table
  // of 20-byte entries (a 10-digit zero-padded byte offset, generation 00000 and "n"). Each offset
  // is taken before its object is appended. So the first object, after the 9-byte "%PDF-1.4\n"
  // header, is listed at 0000000009.
  const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  QByteArray pdf = "%PDF-1.4\n";
  QByteArray table = "xref\n0 4\n0000000000 65535 f \n";
  for (int i = 0; i < 3; ++i) {
    table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // startxref must give the byte offset of the table, which is the PDF's length before the table
  // is added.
  const QByteArray start = QByteArray::number(pdf.size());
  // /Size 4 counts objects 0 to 3, where object 0 is the free head entry of the table.
  return pdf + table + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
}

TEST_F(WindowUse, BadQuestionnaireFileChangesNothing) {
  // Changes the state first, so each failed open must leave this changed state exactly as it is.
  Click(2, 2);
  Control<QLineEdit>("Edit3")->setText(U("ООО Ромашка"));
  const TQuestionnaireState before = form_->State();
  struct Case {
    const char* name;
    QByteArray bytes;  // empty: no file at all
    const char* says;
  };
  // Each failed open must show one message that names the file and gives the reason; damaged.pdf
  // is only the first 40 bytes of the plain PDF.
  const Case cases[] = {
      {"missing.json", {}, "файл не найден"},
      {"broken.json", "{\"kind\": ", "файл повреждён"},
      {"foreign.json", "{\"name\": \"package\", \"version\": \"1.0\"}", "это не анкета опросного листа"},
      {"plain.pdf", PlainPdf(), "в файле PDF нет анкеты"},
      {"damaged.pdf", PlainPdf().left(40), "файл PDF повреждён"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    // missing.json has no bytes, so no file is written for it.
    if (!c.bytes.isEmpty()) {
      QFile f(QString::fromStdString(path));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    messages_.clear();
    EXPECT_FALSE(form_->OpenStateFile(path));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(path), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find(c.says), std::string::npos) << messages_[0];
    EXPECT_EQ(form_->State(), before);
  }
  // A folder is never written over, and nothing is left beside the target.
  messages_.clear();
  // Saving onto the folder itself fails with one message.
  EXPECT_FALSE(form_->SaveStateFile(dir_.path().toStdString()));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(form_->SaveStateFile(Path("no/such/folder/a.json")));
  EXPECT_NE(messages_.back().find("не существует"), std::string::npos) << messages_.back();
  // Only the four written case files remain: missing.json never existed, and the failed saves
  // leave nothing behind, hidden files included.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 4) << "the files of the cases only";
}

// ---- Qt's own texts ----

TEST(QtTexts, DialogsSpeakRussian) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The test is skipped where the Russian catalogue for Qt's base texts is absent.
  if (!QFile::exists(folder + QStringLiteral("/qtbase_ru.qm")))
    GTEST_SKIP() << "Qt's Russian translations are not installed in " << folder.toStdString()
                 << " (Debian package qt6-translations-l10n)";
  ASSERT_TRUE(InstallRussianTranslations(*QCoreApplication::instance()));
  // Looks up Qt's own overwrite question through the installed translation.
  const QString overwrite =
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
  EXPECT_TRUE(overwrite.contains(U("существует"))) << overwrite.toStdString();

  TSaveDialog save;
  // The filter is written as a description and a pattern separated by '|'.
  save.Filter = "Файл Adobe PDF (*.pdf)|*.pdf";
  const std::unique_ptr<QFileDialog> dialog = save.CreatePlatformDialog(nullptr);
  QStringList texts;
  // Collects the dialog's button and label texts. They must contain "Сохранить" and no longer read
  // "Save".
  for (QAbstractButton* b : dialog->findChildren<QDialogButtonBox*>().value(0)->buttons()) texts << b->text();
  for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(U("Сохранить"))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Save"))) << texts.join(QLatin1Char('|')).toStdString();

  QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
  // The mnemonic mark is removed before comparing.
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), U("Да"));

  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList actions;
  // Menu entries are compared without their mnemonic marks and without the shortcut text after the
  // tab.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) actions << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
  EXPECT_TRUE(actions.contains(U("Вставить"))) << actions.join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace fr::test
