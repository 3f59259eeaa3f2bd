// TMainForm: the questionnaire window. Its option lists, the series rules
// and the composed designation all live here; the rules and the code tables
// themselves are plain functions of availability_rules and order_code.
//
// The designed form keeps its designed size inside a scroll area, so the
// window fits any screen; the row with the quantity, the designation and the
// buttons stays below it, always in view.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/availability_rules.h"
#include "app/check_list_box.h"
#include "app/order_code.h"
#include "app/questionnaire_state.h"
#include "app/save_dialog.h"
#include "base/variant.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace fr {

class TNoteEdit;
class TQuantityBox;
class TRowStack;
class TfrxPDFExport;
class TfrxReport;
class TfrxUserDataSet;

// How the last "Сохранить в pdf" ended. Incomplete: the customer went back to
// fill in the form, or the form holds something that cannot be printed.
enum class TSaveOutcome { None, Saved, PrepareFailed, Cancelled, Incomplete, ExportFailed };

enum class TMessageKind { Error, Warning, Information };

// A question with its own buttons; the answer is the index of the button.
struct TQuestion {
  std::string Caption, Text;
  std::vector<std::string> Buttons;
  int Default = 0;
  int Escape = 0;  // the answer when the box is closed without a button
};

struct TOptionGroup {
  QWidget* Panel = nullptr;
  int Top = 0;
  TJvxCheckListBox* List = nullptr;
};

class TMainForm : public QMainWindow, private TRuleHost {
 public:
  // The designed client area of a 1000 x 873 frame; the controls sit inside an 8-px border.
  static constexpr int ClientWidth = 984;
  static constexpr int ClientHeight = 834;
  static constexpr int BorderWidth = 8;
  // The window may be made this small; the form then scrolls.
  static constexpr int MinimumWidth = 660;
  static constexpr int MinimumHeight = 360;

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Event handlers, as the controls call them.
  void FormShow();
  void ComboBox2Change();
  void ComboBox1Change();
  void CheckListBoxStateChange(TJvxCheckListBox* sender, int index);
  void CheckListBoxClick(TJvxCheckListBox* sender);
  void CheckListBoxClickCheck(TJvxCheckListBox* sender);
  void CheckListBoxDrawItem(TJvxCheckListBox* sender, int index, const QRect& rect, TOwnerDrawState state);
  void Button1Click();
  void Button2Click();
  // "Просмотр" and "Печать…": the report prepared as for the PDF, then shown
  // or printed from the same pages.
  void PreviewClick();
  void PrintClick();
  // The option rows' data source asks the window for the field of its current record.
  void frxUserDataSet1GetValue(const std::string& VarName, Variant& Value);

  void UpdateDependentItems(TJvxCheckListBox* list);
  void CorrectChecks() override;
  void BuildOrderCode() override;

  const TChoices& Choices() const { return FChoices; }
  const std::array<TOptionGroup, GroupCount>& Groups() const { return FGroups; }
  // The list and row panel of group n (1 to 20), found by name.
  TJvxCheckListBox* GroupList(int group) const;
  QWidget* GroupPanel(int group) const;
  int Series() const override;

  // ---- the questionnaire as a whole ----

  // Everything the customer has chosen and typed.
  TQuestionnaireState State() const;
  // Puts a state into the window through the series rules, as one step that
  // Undo takes back. Ticks the rules do not allow move as the rules say; the
  // changes are described in `corrections` ("«Номинальный ток»: 630 А → 1250 А").
  void LoadState(const TQuestionnaireState& state, std::string* corrections = nullptr);
  // "Открыть анкету…" / "Сохранить анкету…" with the file already chosen;
  // false (and a message shown) when the file could not be read or written.
  bool OpenStateFile(const std::string& path);
  bool SaveStateFile(const std::string& path);
  // The same with the file dialog first; false also when cancelled.
  bool OpenStateClick();
  bool SaveStateClick();
  // The state last exported as PDF, saved or opened as a file (at first the
  // start state) differs from the window's.
  bool IsModified() const;

  // Undo and redo of ticks, series changes, loads and resets; "Сбросить"
  // returns to the start state.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  void Reset();

  // The customer typed a designation of their own: it stays until they ask
  // for the composed one again.
  bool DesignationEdited() const { return designationEdited_; }
  const std::string& ComposedDesignation() const { return composedDesignation_; }
  void RestoreComposedDesignation();

  // The message now shown in the status line.
  QString StatusText() const;
  // The file the last PDF was saved to (empty before the first save).
  std::string SavedPdf() const { return savedPdf_; }

  // Non-visual members, created with the window: the option rows, the report
  // template (declared after the rows it names) and the PDF settings.
  std::unique_ptr<TfrxUserDataSet> frxUserDataSet1;
  std::unique_ptr<TfrxReport> frxReport1;
  std::unique_ptr<TfrxPDFExport> frxPDFExport1;
  TSaveDialog SaveDialog1;  // the PDF
  TSaveDialog SaveDialog2;  // the questionnaire file
  TOpenDialog OpenDialog1;  // the questionnaire file
  // The last folder a file was chosen in is kept in the settings for the next
  // run; the headless mode leaves the settings alone.
  bool RemembersFolders = true;

  // Every message the window shows goes through here (a message box unless
  // replaced, as the headless mode does). `details` is the system's own
  // wording, shown on request.
  std::function<void(const std::string& text, const std::string& caption, const std::string& details)> OnShowMessage;
  void ShowMessage(const std::string& text, const std::string& caption, const std::string& details = {},
                   TMessageKind kind = TMessageKind::Error);
  // Every question likewise (a message box with the question's buttons).
  std::function<int(const TQuestion&)> OnAsk;
  int Ask(const TQuestion& question);
  // The preview window and the print dialog with the report prepared (the
  // platform's own unless replaced, as tests do); printing returns false on a
  // cancel (no reason) or a failure (the reason).
  std::function<void(TfrxReport& report)> OnPreview;
  std::function<bool(TfrxReport& report, QString* error)> OnPrint;
  // Opening a saved file or its folder with the desktop's programs.
  std::function<void(const std::string& path)> OnOpenPath;

  TSaveOutcome LastSaveOutcome() const { return lastSave_; }
  // The message shown for the last failed save.
  const std::string& LastSaveError() const { return lastSaveError_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildReport();
  QWidget* BuildGroupRow(QWidget* parent, int slot);
  void FitToScreen();
  void LayOutButtonRow();
  void SetReportVariables();
  void SetDocumentProperties(const TQuestionnaireState& state);
  bool PrepareReport(const char* caption, const char* goAhead, TSaveOutcome& outcome, std::string& error);
  void FinishSave(TSaveOutcome outcome, const std::string& error);
  // The end of a save, preview or print: a close asked for meanwhile goes ahead.
  void EndBusy();
  bool ConfirmEmptyFields(const char* caption, const char* goAhead);
  std::string ProposedName(const char* ext) const;
  std::string RememberedFolder() const;
  void RememberFolder(const std::string& file);

  // A user's step: the state before it, and after it the undo entry and the
  // note about ticks the rules moved.
  void BeginStep();
  void EndStep(int clickedGroup);
  void Settle();
  struct TStep {
    TQuestionnaireState Before, After;
    bool Whole;  // texts and quantity too, not only series and ticks
  };
  void PushStep(TStep step);
  void Replay(std::vector<TStep>& from, std::vector<TStep>& to, bool back);
  void ApplyTicks(const TQuestionnaireState& state);
  void ApplyWhole(const TQuestionnaireState& state);
  std::string RuleMoves(const TQuestionnaireState& before, const TQuestionnaireState& after, int clickedGroup) const;
  // Repaints what depends on the whole state: the modified mark, the marks of
  // empty required fields, the menu's undo state.
  void StateChanged();
  void ShowStatus(const QString& text);
  void ShowSavedFile(const std::string& path);
  std::string ItemHint(TJvxCheckListBox* list, int index) const;
  void Browsed(TJvxCheckListBox* list);

  // The rules' view of the window.
  int OptionCount(int group) const override;
  int Checked(int group) const override;
  bool OptionEnabled(int group, int option) const override;
  void SetOptionEnabled(int group, int option, bool on) override;
  void SetChecked(int group, int option) override;
  void SetRowVisible(int group, bool on) override;

  TChoices FChoices{};
  std::array<TOptionGroup, GroupCount> FGroups{};
  bool shown_ = false;
  // Pending events are processed while saving: a second click must not start
  // a second save, and a close waits until the save is over.
  bool saving_ = false;
  bool closeRequested_ = false;
  std::string templateError_;
  TSaveOutcome lastSave_ = TSaveOutcome::None;
  std::string lastSaveError_;
  std::string savedPdf_;

  TQuestionnaireState startState_, savedState_;
  std::vector<TStep> undo_, redo_;
  int stepDepth_ = 0;
  // The series and ticks as the last step, undo or load left them.
  TQuestionnaireState settled_;
  bool designationEdited_ = false;
  bool settingDesignation_ = false;
  std::string composedDesignation_;

  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  TNoteEdit* Edit6 = nullptr;
  TQuantityBox* SpinEdit1 = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  TRowStack* rows_ = nullptr;
  QScrollArea* formScroll_ = nullptr;
  QWidget* formArea_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  QSize fittedSize_;
  QFrame* Panel1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* designationButton_ = nullptr;
  QPushButton* openFileButton_ = nullptr;
  QPushButton* openFolderButton_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
};

}  // namespace fr
