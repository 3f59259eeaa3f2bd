// The questionnaire window on the offscreen platform: controls, rows, and the
// user's clicks and keys going through the lists to the rules.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextEdit>
#include <map>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/main_form.h"
#include "tests/app/qt_app.h"

namespace fr::test {
namespace {

// Builds a fresh window and shows it before returning it, so layout, row placement and visibility
// are as a user first sees them. The unique_ptr closes the window when the test ends.
std::unique_ptr<TMainForm> ShownForm() {
  auto form = std::make_unique<TMainForm>();
  form->show();
  return form;
}

// The expected texts are Cyrillic UTF-8 literals, so they are decoded as UTF-8 before being
// compared with widget texts.
QString U(const char* s) { return QString::fromUtf8(s); }

// Checks the title, the size of the scrolled form area, and the position, size, visibility and
// text of every named control. It then checks the starting values of the combo boxes and the spin
// box.
TEST(MainForm, ControlsTextsAndGeometry) {
  auto form = ShownForm();
  // "[*]" is where the title shows unsaved changes.
  EXPECT_EQ(form->windowTitle(), U("Вакуумные выключатели серии ВВ-ЗАРН 35кВ[*]"));
  // Wide enough for the designed layout: the button panel has its designed width.
  form->resize(TMainForm::ClientWidth + 100, TMainForm::ClientHeight + 100);
  // Lets the resize take effect before the area is measured. The expected height is the client
  // height less 62, which is Panel1's height in the table below, and less the border width.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->findChild<QWidget*>("FormArea")->size(),
            QSize(TMainForm::ClientWidth, TMainForm::ClientHeight - 62 - TMainForm::BorderWidth));

  // One expected control: its object name, its place relative to its parent, its size unless zero,
  // the text it should show (null skips the text check) and whether it is shown.
  struct Control {
    const char* name;
    QRect geometry;  // width or height 0: not checked
    const char* text;
    bool visible;
  };
  // Positions are in the parent's coordinates, so Label4 at (8, 12) is measured inside Panel7, not
  // the window. Labels give only a top-left corner because their size follows their text.
  const Control controls[] = {
      {"StaticText4", {0, 0, 968, 24}, " Данные организации, заполнившей опросный лист", true},
      {"Panel7", {0, 24, 968, 86}, nullptr, true},
      {"Label4", {8, 12, 0, 0}, "Наименование организации", true},
      {"Edit3", {216, 8, 737, 21}, "", true},
      {"Label5", {8, 36, 0, 0}, "Адрес и номер телефона организации", true},
      {"Edit4", {216, 33, 737, 21}, "", true},
      {"Label6", {8, 62, 0, 0}, "ФИО контактного лица", true},
      {"Edit5", {216, 58, 737, 21}, "", true},
      {"Panel3", {0, 110, 968, 62}, nullptr, true},
      {"ComboBox2", {-1, 5, 969, 21}, nullptr, true},
      {"ComboBox1", {424, 29, 545, 21}, nullptr, false},
      {"Label1", {0, 30, 969, 31},
       "Для заполнения этой формы поставьте галочки в соответствии со своим выбором. Необходимо заполнить все поля. "
       "В случае, если нет возможности выбрать какой-либо параметр, значит, осуществление заказа выключателя с "
       "подобными характеристиками не представляется возможным",
       true},
      {"ScrollBox1", {0, 176, 968, 552}, nullptr, true},
      {"Label8", {0, 735, 0, 0}, "Примечание, дополнительные требования", true},
      {"Edit6", {224, 732, 743, 21}, "", true},
      // Below the scrolled form, in the row that is always in view.
      {"Panel1", {8, 0, 968, 62}, nullptr, true},
      {"Label7", {0, 9, 0, 0}, "Количество, шт.", true},
      {"SpinEdit1", {91, 6, 121, 22}, nullptr, true},
      {"Label2", {224, 10, 0, 0}, "Условное обозначение выключателя", true},
      {"Edit2", {424, 6, 201, 21}, "ВВ-ЗАРН-2-35-С-25/1250 У3", true},
      {"Edit1", {680, 6, 209, 21}, "ВВЗАРН235С021250У3", false},
      {"Button1", {0, 35, 121, 25}, "Сохранить в pdf", true},
      {"Button2", {893, 35, 75, 25}, "Закрыть", true},
  };
  for (const Control& c : controls) {
    // Tags any failure in this iteration with the control's name.
    SCOPED_TRACE(c.name);
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.name));
    // A missing control ends the test here instead of dereferencing null below.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), c.geometry.topLeft());
    if (c.geometry.width() > 0) {
      EXPECT_EQ(w->size(), c.geometry.size());
    }
    // isHidden reports whether the widget itself was hidden, whatever its parents do, so ComboBox1
    // and Edit1 must have been hidden directly.
    EXPECT_EQ(!w->isHidden(), c.visible);
    if (!c.text) continue;
    // Reads the text the way each widget type holds it. At most one cast matches, and any other
    // type leaves the text empty.
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    if (auto* e = qobject_cast<QTextEdit*>(w)) text = e->toPlainText();
    if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
    // The "&" marks the Alt mnemonic's letter; it is not shown.
    EXPECT_EQ(text.remove(QLatin1Char('&')), U(c.text));
  }
  // The controls sit inside the form's 8-px border.
  EXPECT_EQ(form->findChild<QWidget*>("StaticText4")->mapTo(form->findChild<QWidget*>("FormArea"), QPoint(0, 0)),
            QPoint(8, 8));

  // Combo index 1 shows the name at SeriesNames[2], so the combo's names are looked up at its
  // index plus one.
  auto* series = form->findChild<QComboBox*>("ComboBox2");
  ASSERT_EQ(series->count(), 2);
  EXPECT_EQ(series->currentIndex(), 0);
  EXPECT_EQ(series->itemText(1).toStdString(), SeriesNames[2]);
  // The hidden combo still carries three items, with the second one selected.
  auto* hidden = form->findChild<QComboBox*>("ComboBox1");
  ASSERT_EQ(hidden->count(), 3);
  EXPECT_EQ(hidden->currentIndex(), 1);
  auto* spin = form->findChild<QSpinBox*>("SpinEdit1");
  EXPECT_EQ(spin->value(), 1);
  // 0 can be typed (and is refused when saving) rather than silently put back.
  EXPECT_EQ(spin->minimum(), 0);
  // The quantity runs from 0 to 999999 and starts at 1.
  EXPECT_EQ(spin->maximum(), 999999);
  // The PDF button carries an icon.
  EXPECT_FALSE(form->findChild<QPushButton*>("Button1")->icon().isNull());
}

// Walks groups 1 to GroupCount against OptionGroups(), which is indexed from 0. Group n therefore
// reads entry n - 1, and its list's Tag is n - 1 as well.
TEST(MainForm, GroupRowsAndLists) {
  auto form = ShownForm();
  for (int n = 1; n <= GroupCount; ++n) {
    SCOPED_TRACE("group " + std::to_string(n));
    const TOptionGroupInfo& info = OptionGroups()[n - 1];
    QWidget* panel = form->GroupPanel(n);
    TJvxCheckListBox* list = form->GroupList(n);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(list, nullptr);
    // Panel heights come from the table's RowHeight. Every list is 563 px wide and takes the
    // table's ListHeight.
    EXPECT_EQ(panel->size(), QSize(968, info.RowHeight));
    EXPECT_EQ(list->size(), QSize(563, info.ListHeight));
    EXPECT_EQ(list->Tag(), n - 1);
    EXPECT_EQ(list->CheckKind(), ckRadioButtons);
    EXPECT_EQ(list->EffectiveItemHeight(), 18);
    // Column widths for the 563-px list: eight columns give 71 px, two give 281, and any other
    // count gives 561. Since 8 × 71 = 568 is wider than the list, these are not a plain division
    // of the width.
    EXPECT_EQ(list->ColumnWidth(), info.Columns == 8 ? 71 : info.Columns == 2 ? 281 : 561);
    // The option count and each option's text, in order, must match the table.
    ASSERT_EQ(list->Count(), static_cast<int>(info.Options.size()));
    for (int k = 0; k < list->Count(); ++k) EXPECT_EQ(list->Items().Text(k), info.Options[k]);
    // The form's Groups() records point at the same panel and list that its accessors return.
    EXPECT_EQ(form->Groups()[n - 1].Panel, panel);
    EXPECT_EQ(form->Groups()[n - 1].List, list);
  }
  // The tops recorded when the window was shown are the stacked tops of all twenty rows.
  const int tops[GroupCount] = {0, 20, 40, 60, 80, 100, 120, 140, 160, 180,
                                200, 220, 240, 260, 280, 300, 375, 395, 470, 509};
  // Top keeps each slot's place with every row stacked, hidden ones included. Rows of 20 px run
  // from 0 to 300; then group 16 takes 75 (300 to 375), group 17 takes 20, group 18 takes 75 and
  // group 19 takes 39, which puts group 20 at 509.
  for (int i = 0; i < GroupCount; ++i) EXPECT_EQ(form->Groups()[i].Top, tops[i]) << "slot " << i;
}

// Visible rows are stacked from 0 in group order, without gaps.
void ExpectRowsStacked(const TMainForm& form, const std::string& visible) {
  // y adds up only the heights of shown rows, so a hidden row leaves no gap. With the start
  // pattern, group 16 is hidden and group 17 sits at y 300, although its recorded Top is 375.
  int y = 0;
  for (int n = 1; n <= GroupCount; ++n) {
    QWidget* panel = form.GroupPanel(n);
    // visible holds one character per group, group 1 first, with '1' meaning shown.
    EXPECT_EQ(!panel->isHidden(), visible[n - 1] == '1') << "group " << n;
    // A hidden row is neither checked for position nor counted in the height.
    if (panel->isHidden()) continue;
    EXPECT_EQ(panel->y(), y) << "group " << n;
    y += panel->height();
  }
}

TEST(MainForm, HiddenRowsCloseUpAndReappearInOrder) {
  auto form = ShownForm();
  auto* series = form->findChild<QComboBox*>("ComboBox2");
  // At the start, groups 16 and 18 are hidden.
  ExpectRowsStacked(*form, "11111111111111101011");
  series->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt sends only for user choices. The test emits
  // it itself to run the form's response to a picked series.
  emit series->activated(1);
  // The second series hides groups 5 to 8, 11 and 15 to 18, and the remaining rows close up.
  ExpectRowsStacked(*form, "11110000110111000011");
  series->setCurrentIndex(0);
  emit series->activated(0);
  // Going back to the first series shows the starting rows again, in group order.
  ExpectRowsStacked(*form, "11111111111111101011");
}

// One user session. args are command-line actions. ticks holds the checked index of each group as
// one digit, group 1 first. enabled maps a group number to its option flags, with '1' meaning
// enabled. code and designation are the texts expected in Edit1 and Edit2.
struct Scenario {
  const char* name;
  std::vector<std::string> args;
  const char* ticks;
  std::map<int, const char*> enabled;
  const char* code;
  const char* designation;
};

// Each scenario starts from a fresh window, and "group:option" counts groups from 1 and options
// from 0. In Click2000A, ticking option 3 of group 2 makes the rules move group 3 from 1 to 2 and
// groups 7 and 8 from 2 to 3, so "11101022…" becomes "13201033…". In Trolley, ticking option 0 of
// group 5 adds a final "1" to the code, while the designation stays the same.
const Scenario kScenarios[] = {
    {"Start", {}, "11101022000000000000", {{2, "0111100"}, {3, "0110"}, {7, "0011"}, {8, "0010"}},
     "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"Outdoor", {"--series", "1"}, "12201022000000000000", {{7, "0000"}, {8, "0000"}, {14, "11110"}},
     "ВВНЗАРН235031600УХЛ1", "ВВН-ЗАРН-35-31,5/1600 УХЛ1"},
    {"OutdoorAndBack", {"--series", "1", "--series", "0"}, "12201022000000000000", {{7, "0011"}, {8, "0010"}},
     "ВВЗАРН235С031600У3", "ВВ-ЗАРН-2-35-С-31,5/1600 У3"},
    {"RepickSameSeries", {"--series", "0", "--series", "0"}, "11101022000000000000", {}, "ВВЗАРН235С021250У3",
     "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"Trolley", {"--click", "5:0"}, "11100022000000000000", {}, "ВВЗАРН235С021250У31", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"Click2000A", {"--click", "2:3"}, "13201033000000000000", {{3, "0010"}, {7, "0001"}, {8, "0001"}},
     "ВВЗАРН235Е032000У3", "ВВ-ЗАРН-2-35-Е-31,5/2000 У3"},
    {"ClickDisabled", {"--click", "2:0", "--click", "7:0", "--click", "1:0"}, "11101022000000000000", {},
     "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"280mmThen275mm", {"--click", "2:2", "--click", "7:3"}, "12101033000000000000", {{8, "0001"}},
     "ВВЗАРН235Е021600У3", "ВВ-ЗАРН-2-35-Е-25/1600 У3"},
    // Arrow keys only look through the options, starting from the tick: browsing changes no answer.
    {"ArrowsOnlyBrowse", {"--key", "2:Right", "--key", "2:Right", "--key", "2:Right", "--key", "2:Left"},
     "11101022000000000000", {{3, "0110"}, {7, "0011"}}, "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    // The first step leaves the tick ("1250 А"), not the disabled first option.
    {"FirstArrowLeavesTheTick", {"--key", "2:Right", "--key", "2:Space"}, "12101022000000000000", {{7, "0011"}},
     "ВВЗАРН235С021600У3", "ВВ-ЗАРН-2-35-С-25/1600 У3"},
    {"EndOnDisabledThenBack", {"--key", "2:End", "--key", "2:Space", "--key", "2:Left", "--key", "2:Left", "--key",
                               "2:Enter"},
     "14201033000000000000", {{3, "0010"}}, "ВВЗАРН235Е032500У3", "ВВ-ЗАРН-2-35-Е-31,5/2500 У3"},
    {"HomeOnDisabled", {"--key", "2:Home", "--key", "2:Up", "--key", "2:Space"}, "11101022000000000000", {},
     "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"SingleColumnDownUp",
     {"--key", "19:Down", "--key", "19:Space", "--key", "20:End", "--key", "20:Up", "--key", "20:Enter"},
     "11101022000000000010", {}, "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"SingleColumnRightPastEnd", {"--key", "19:End", "--key", "19:Right", "--key", "19:Left", "--key", "19:Space"},
     "11101022000000000010", {}, "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"SpaceOnTickedChangesNothing", {"--click", "5:0", "--key", "5:Space"}, "11100022000000000000", {},
     "ВВЗАРН235С021250У31", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    // Space ticks the current option without a selection change; the rules still follow.
    {"SpaceRunsDependentRules",
     {"--click", "2:3", "--click", "7:2", "--click", "2:1", "--key", "7:Space"}, "11201022000000000000",
     {{7, "0011"}, {8, "0010"}}, "ВВЗАРН235С031250У3", "ВВ-ЗАРН-2-35-С-31,5/1250 У3"},
    // A designation the customer typed stays until they ask for the composed one.
    {"TypedDesignationKeptAcrossTicks", {"--text", "Edit2=своё", "--click", "3:2"}, "11201022000000000000", {},
     "ВВЗАРН235С031250У3", "своё"},
    {"TypingTheComposedDesignationFollowsTicks", {"--text", "Edit2=ВВ-ЗАРН-2-35-С-25/1250 У3", "--click", "3:2"},
     "11201022000000000000", {}, "ВВЗАРН235С031250У3", "ВВ-ЗАРН-2-35-С-31,5/1250 У3"},
    {"TypedDesignationKept", {"--click", "3:2", "--text", "Edit2=своё"}, "11201022000000000000", {},
     "ВВЗАРН235С031250У3", "своё"},
};

// Parameters print as their names in failure messages.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class WindowScenario : public ::testing::TestWithParam<Scenario> {};

// "--state" is placed ahead of the scenario's arguments before parsing. The parsed actions are
// then applied in order, and the first refused one ends the test, reporting its argument and
// reason.
TEST_P(WindowScenario, UserActions) {
  const Scenario& s = GetParam();
  std::vector<std::string> args = {"--state"};
  args.insert(args.end(), s.args.begin(), s.args.end());
  const TParsedCommandLine parsed = ParseCommandLine(args);
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  auto form = ShownForm();
  for (const TUserAction& a : parsed.Line.Actions) {
    std::string error;
    ASSERT_TRUE(ApplyUserAction(*form, a, error)) << a.Argument << ": " << error;
  }
  std::string ticks;
  // Builds the digit string by adding each checked index to '0', which holds for indices 0 to 9.
  for (int n = 1; n <= GroupCount; ++n) ticks += static_cast<char>('0' + form->GroupList(n)->CheckedIndex());
  EXPECT_EQ(ticks, s.ticks);
  // Only groups named in enabled have their flags checked; an empty map checks none.
  for (const auto& [group, flags] : s.enabled) {
    std::string actual;
    for (int k = 0; k < form->GroupList(group)->Count(); ++k) actual += form->GroupList(group)->ItemEnabled(k) ? '1' : '0';
    EXPECT_EQ(actual, flags) << "group " << group;
  }
  // Edit1 holds the composed code and Edit2 the designation.
  EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), U(s.code));
  EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text(), U(s.designation));
  // The form's Choices() must agree with the lists' ticks, group by group.
  for (int n = 1; n <= GroupCount; ++n)
    EXPECT_EQ(form->Choices()[n - 1], form->GroupList(n)->CheckedIndex()) << "group " << n;
}

// Scenario names become the test names, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, WindowScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// Groups 16 and 18 are hidden at the start. Clicks on them must fail with a reason that mentions
// "hidden", and the tick must stay where it was.
TEST(MainForm, ActionsOnHiddenRowsAreRefused) {
  auto form = ShownForm();
  for (const char* arg : {"16:1", "18:0"}) {
    TUserAction click;
    click.Kind = TActionKind::Click;
    // stoi reads "16" and stops at the colon. arg[3] is the option digit, which works because both
    // group numbers have two digits and both options one: "16:1" gives group 16, option 1.
    click.Group = std::stoi(arg);
    click.Index = arg[3] - '0';
    std::string error;
    EXPECT_FALSE(ApplyUserAction(*form, click, error)) << arg;
    EXPECT_NE(error.find("hidden"), std::string::npos) << error;
  }
  // Group 16 keeps its tick on option 0.
  EXPECT_EQ(form->GroupList(16)->CheckedIndex(), 0);
}

TEST(MainForm, CloseButtonClosesTheWindow) {
  auto form = ShownForm();
  ASSERT_TRUE(form->isVisible());
  // Clicking the close button must leave the window no longer visible.
  form->findChild<QPushButton*>("Button2")->click();
  EXPECT_FALSE(form->isVisible());
}

TEST(MainForm, StateJsonEscapesTypedText) {
  auto form = ShownForm();
  // The typed text holds a quote, a backslash and a tab.
  form->findChild<QLineEdit*>("Edit2")->setText(U("a\"b\\c\td"));
  const std::string json = WindowStateJson(*form);
  // The raw string holds the JSON text itself: the quote and the backslash each get a backslash in
  // front, and the tab comes out as \t.
  EXPECT_NE(json.find(R"("designation": "a\"b\\c\td")"), std::string::npos) << json;
  // Hidden rows are still written, with visible set to false. Group 16 lists four options, all of
  // them enabled.
  EXPECT_NE(json.find(R"({"group": 16, "checked": 0, "choice": 0, "enabled": [true, true, true, true], "visible": false})"),
            std::string::npos)
      << json;
}

// ---- the list control on its own ----

struct ListFixture {
  TJvxCheckListBox list;
  std::string log;
  // Builds a standalone radio-button list with the given column count and size, and items named
  // "item 0" upward. Item 0 starts checked. A '1' at position i of disabled disables item i; items
  // past the end of that string stay enabled.
  ListFixture(int columns, int width, int height, int items, const std::string& disabled = "") {
    list.resize(width, height);
    list.SetColumns(columns);
    list.SetItemHeight(18);
    list.SetStyle(lbOwnerDrawFixed);
    list.SetCheckKind(ckRadioButtons);
    std::vector<TStoredCheckItem> stored;
    for (int i = 0; i < items; ++i)
      stored.push_back({"item " + std::to_string(i), i == 0 ? cbChecked : cbUnchecked, false,
                        !(i < static_cast<int>(disabled.size()) && disabled[i] == '1')});
    list.Items().ReadStoredItems(TCheckListModel::CurrentVersion, stored);
    // The list is owner-drawn, so this handler paints each item: its background first, then its
    // text one pixel down.
    list.OnDrawItem = [](TJvxCheckListBox* l, int i, const QRect& r, TOwnerDrawState) {
      l->Canvas().FillRect(r);
      l->Canvas().TextRect(r, r.left(), r.top() + 1, QString::fromStdString(l->Items().Text(i)));
    };
    // Events are logged in the order they arrive: K plus the selection for a click, C for a click
    // on a check, and S plus the item for a tick change.
    list.OnClick = [this](TJvxCheckListBox* l) { log += "K" + std::to_string(l->ItemIndex()); };
    list.OnClickCheck = [this](TJvxCheckListBox*) { log += "C"; };
    list.OnStateChange = [this](TJvxCheckListBox*, int i) { log += "S" + std::to_string(i); };
  }
  // Sends a left press straight to the list without a release, so only the list's press handling
  // runs.
  void Press(QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), list.mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &e);
  }
  // Sends a key press with no modifiers straight to the list.
  void Key(Qt::Key key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &e);
  }
};

TEST(CheckListBox, ColumnLayoutAndHitTest) {
  struct Case {
    int columns, width, height;
    int item;
    QRect rect;
  };
  // Each case lays out four items. Eight columns in one row put item 3 at 3 × 71 = 213. Two
  // columns 36 px high hold two rows each and fill column by column, so item 3 sits in column 1,
  // row 1, at (281, 18). Zero columns means one full-width column, with item 2 at 2 × 18 = 36.
  const Case cases[] = {
      {8, 563, 18, 3, {213, 0, 71, 18}},   // one row: item k in column k
      {2, 563, 18, 1, {281, 0, 281, 18}},
      {1, 563, 72, 3, {0, 54, 561, 18}},   // one column: stacked
      {2, 563, 36, 3, {281, 18, 281, 18}}, // column-major fill
      {0, 300, 72, 2, {0, 36, 300, 18}},   // not multi-column
  };
  for (const Case& c : cases) {
    ListFixture f(c.columns, c.width, c.height, 4);
    EXPECT_EQ(f.list.ItemRect(c.item), c.rect) << c.columns << " columns";
    // Hit testing must return the same item from the middle of its rectangle.
    EXPECT_EQ(f.list.ItemAtPos(c.rect.center()), c.item) << c.columns << " columns";
  }
  ListFixture f(8, 563, 18, 4);
  // x = 5 × 71 + 3 = 358 falls in the sixth column, where four items leave nothing. The default
  // call answers -1, while passing false gives the computed slot 5 without checking that it
  // exists.
  EXPECT_EQ(f.list.ItemAtPos(QPoint(5 * 71 + 3, 5)), -1) << "past the last item";
  EXPECT_EQ(f.list.ItemAtPos(QPoint(5 * 71 + 3, 5), false), 5);
  // A point left of the list gives -1.
  EXPECT_EQ(f.list.ItemAtPos(QPoint(-1, 5)), -1);
}

TEST(CheckListBox, MouseOnTextSelectsOnGlyphToggles) {
  // Item 2 is disabled.
  ListFixture f(8, 563, 18, 4, "0010");
  // A press 5 px into an item hits its check glyph; a press 30 px in hits its text.
  const QRect r2 = f.list.ItemRect(2), r3 = f.list.ItemRect(3), r1 = f.list.ItemRect(1);
  f.Press(QPoint(r2.left() + 30, 9));  // text of a disabled item: selected, not ticked
  f.Press(QPoint(r2.left() + 5, 9));   // glyph of a disabled item: nothing changes but the selection event
  f.Press(QPoint(r3.left() + 30, 9));  // text of an enabled item: selection only
  f.Press(QPoint(r1.left() + 5, 9));   // glyph of an enabled item: ticked
  f.Press(QPoint(r1.left() + 5, 9));   // glyph of the ticked item: refused, click-check still fires
  f.Press(QPoint(7 * 71 + 5, 9));      // no item there
  // Traced press by press: K2; K2 again (a disabled glyph gives only the selection); K3; K1 S1 C
  // (the tick moves to 1); K1 C (already ticked, so no state change); nothing for the press off
  // the items. Selection always comes first, then the state change, then the check event.
  EXPECT_EQ(f.log, "K2K2K3K1S1CK1C");
  EXPECT_EQ(f.list.CheckedIndex(), 1);
  EXPECT_EQ(f.list.ItemIndex(), 1);

  f.log.clear();
  f.list.OnDblClick = [&f](TJvxCheckListBox* l) { f.log += "D" + std::to_string(l->ItemIndex()); };
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(r3.left() + 5, 9), f.list.mapToGlobal(QPointF(r3.left() + 5, 9)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // A double-click event on item 3's glyph, with no press before it, selects, ticks and then
  // reports the double click: K3, S3, C, D3.
  QCoreApplication::sendEvent(&f.list, &twice);
  EXPECT_EQ(f.log, "K3S3CD3");
}

TEST(CheckListBox, KeysMoveSelection) {
  struct Case {
    int columns, height;
    std::vector<Qt::Key> keys;
    const char* log;
  };
  // Each case puts four items in a 563-px list and presses a key sequence; the log records only
  // selections that fire OnClick. In the two-column, two-row case, Home goes to 0, Right goes to 2
  // in the next column, Down goes to 3 and Left goes back to 1.
  const Case cases[] = {
      {8, 18, {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Right, Qt::Key_Left, Qt::Key_Home,
               Qt::Key_Left, Qt::Key_Up},
       "K0K1K2K3K2K0K0"},
      {1, 72, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_End, Qt::Key_Down, Qt::Key_Left},
       "K0K1K3K3"},
      {0, 72, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Up}, "K0K1K0K0K0"},
      {2, 36, {Qt::Key_Home, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left}, "K0K2K3K1"},
  };
  for (const Case& c : cases) {
    ListFixture f(c.columns, 563, c.height, 4);
    for (Qt::Key k : c.keys) f.Key(k);
    EXPECT_EQ(f.log, c.log) << c.columns << " columns";
    // Arrows, Home and End move only the selection, so item 0 keeps the tick.
    EXPECT_EQ(f.list.CheckedIndex(), 0) << "the list itself never ticks on selection";
  }
}

TEST(CheckListBox, SpaceTogglesCurrentItem) {
  // Item 1 is disabled.
  ListFixture f(8, 563, 18, 4, "0100");
  f.Key(Qt::Key_Space);  // no current item: nothing
  f.Key(Qt::Key_End);
  f.Key(Qt::Key_Space);
  f.Key(Qt::Key_Left);
  f.Key(Qt::Key_Left);
  f.Key(Qt::Key_Space);  // disabled: nothing
  // End selects 3 (K3). Space ticks it (S3, C) with no selection event. Two Lefts select 2 and
  // then 1. Space on the disabled item 1 adds nothing.
  EXPECT_EQ(f.log, "K3S3CK2K1");
  EXPECT_EQ(f.list.CheckedIndex(), 3);
}

TEST(CheckListBox, GlyphSheet) {
  const QImage& sheet = CheckGlyphSheet();
  // The sheet is 96 × 39, room for six 16 × 13 cells across and three down. That makes 18 cells,
  // the same as the three kinds × three states × two enabled flags below.
  ASSERT_EQ(sheet.size(), QSize(96, 39));
  // The sheet's bottom-left pixel is pure magenta, the colour that the glyphs replace with the
  // background.
  EXPECT_EQ(sheet.pixel(0, 38), qRgb(255, 0, 255));
  // Every cell differs from every other: state, enabled flag and kind all show.
  std::vector<QImage> cells;
  // Renders every combination on the same background. The cells are then compared in pairs, 153
  // pairs for 18 cells.
  for (int kind = 0; kind < 3; ++kind)
    for (int state = 0; state < 3; ++state)
      for (bool enabled : {true, false})
        cells.push_back(CheckGlyph(static_cast<TCheckKind>(kind), static_cast<TCheckBoxState>(state), enabled,
                                   QColor(10, 20, 30)));
  for (std::size_t a = 0; a < cells.size(); ++a) {
    ASSERT_EQ(cells[a].size(), QSize(16, 13));
    for (std::size_t b = a + 1; b < cells.size(); ++b) EXPECT_NE(cells[a], cells[b]) << a << " vs " << b;
  }
  // The transparent colour is replaced by the background.
  const QImage radio = CheckGlyph(ckRadioButtons, cbUnchecked, true, QColor(10, 20, 30));
  // The corner pixel takes the background colour passed in.
  EXPECT_EQ(radio.pixel(0, 0), qRgb(10, 20, 30));
  // No magenta pixel survives anywhere in the glyph.
  for (int y = 0; y < radio.height(); ++y)
    for (int x = 0; x < radio.width(); ++x) ASSERT_NE(radio.pixel(x, y), qRgb(255, 0, 255));
}

// The darkest pixel of an image region, as a gray level.
int Darkest(const QImage& image) {
  // Starts at white (255), which is also the result for an empty image.
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

TEST(CheckListBox, DisabledOptionsLookDisabled) {
  auto form = ShownForm();
  // Option 2 of group 9 starts enabled. Disabling it must change both its glyph and its text
  // colour, and it is enabled again at the end.
  TJvxCheckListBox* list = form->GroupList(9);
  ASSERT_TRUE(list->ItemEnabled(2));
  const QImage before = list->grab().toImage();
  list->SetItemEnabled(2, false);
  const QImage after = list->grab().toImage();
  const QRect item = list->ItemRect(2);
  // The item's rectangle is split at CheckWidth into the glyph strip on the left and the text to
  // its right.
  const QRect text = item.adjusted(TJvxCheckListBox::CheckWidth, 0, 0, 0);
  const QRect check(item.topLeft(), QSize(TJvxCheckListBox::CheckWidth, item.height()));
  EXPECT_NE(before.copy(check), after.copy(check)) << "the glyph shows the disabled state";
  // The text takes the platform's disabled colour: no longer near black.
  const int disabledGray = qGray(list->palette().color(QPalette::Disabled, QPalette::WindowText).rgb());
  EXPECT_LT(Darkest(before.copy(text)), 64);
  // The darkest pixel of the disabled text must be at least the platform's disabled gray, capped
  // at 96, so a dark disabled colour does not demand more than that.
  EXPECT_GE(Darkest(after.copy(text)), std::min(disabledGray, 96));
  list->SetItemEnabled(2, true);
}

// Glyphs are drawn at the screen's resolution: at 2x they show detail finer
// than a logical pixel, where a scaled 16 x 13 bitmap shows only 2 x 2 blocks.
TEST(CheckListBox, GlyphsAreSharpAtHighResolution) {
  // Renders a standalone list into an image twice the list's size with a device pixel ratio of 2,
  // so each logical pixel covers 2 × 2 device pixels. The result for themed true is the one this
  // test calls vector.
  const auto render = [](bool themed) {
    ListFixture f(8, 563, 18, 4);
    f.list.SetThemed(themed);
    QImage image(f.list.size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    f.list.render(&image);
    // The ticked item's glyph area, in device pixels.
    return image.copy(0, 0, 2 * TJvxCheckListBox::CheckWidth, 2 * 18);
  };
  // Returns true when every aligned 2 × 2 block is a single colour, as a bitmap scaled up by
  // exactly two always is. An odd last row or column is ignored.
  const auto blockyOnly = [](const QImage& glyph) {
    for (int y = 0; y + 1 < glyph.height(); y += 2)
      for (int x = 0; x + 1 < glyph.width(); x += 2) {
        const QRgb p = glyph.pixel(x, y);
        if (glyph.pixel(x + 1, y) != p || glyph.pixel(x, y + 1) != p || glyph.pixel(x + 1, y + 1) != p) return false;
      }
    return true;
  };
  const QImage sheet = render(false), vector = render(true);
  EXPECT_TRUE(blockyOnly(sheet)) << "the bitmap glyph scaled up (what the check tells apart)";
  EXPECT_FALSE(blockyOnly(vector));
  // A blank white area would also be blocky, so this check shows that the non-blocky result came
  // from real drawing.
  EXPECT_LT(Darkest(vector), 128) << "a glyph was drawn";
}

}  // namespace
}  // namespace fr::test
