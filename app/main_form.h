// TMainForm: the questionnaire window. Its option lists, the series rules
// and the composed designation all live here; the rules and the code tables
// themselves are plain functions of availability_rules and order_code.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/availability_rules.h"
#include "app/check_list_box.h"
#include "app/order_code.h"
#include "app/save_dialog.h"
#include "base/variant.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace fr {

class TRowStack;
class TfrxPDFExport;
class TfrxReport;
class TfrxUserDataSet;

// How the last "Сохранить в pdf" ended.
enum class TSaveOutcome { None, Saved, PrepareFailed, Cancelled, ExportFailed };

struct TOptionGroup {
  QWidget* Panel = nullptr;
  int Top = 0;
  TJvxCheckListBox* List = nullptr;
};

class TMainForm : public QWidget, private TRuleHost {
 public:
  static constexpr int OuterWidth = 1000;
  static constexpr int OuterHeight = 873;
  // The client area of a 1000 x 873 frame; the controls sit inside an 8-px border.
  static constexpr int ClientWidth = 984;
  static constexpr int ClientHeight = 834;
  static constexpr int BorderWidth = 8;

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

  // Non-visual members, created with the window: the option rows, the report
  // template (declared after the rows it names) and the PDF settings.
  std::unique_ptr<TfrxUserDataSet> frxUserDataSet1;
  std::unique_ptr<TfrxReport> frxReport1;
  std::unique_ptr<TfrxPDFExport> frxPDFExport1;
  TSaveDialog SaveDialog1;

  // Every message the window shows goes through here (a message box unless
  // replaced, as the headless mode does).
  std::function<void(const std::string& text, const std::string& caption)> OnShowMessage;
  void ShowMessage(const std::string& text, const std::string& caption);

  TSaveOutcome LastSaveOutcome() const { return lastSave_; }
  // The message shown for the last failed save.
  const std::string& LastSaveError() const { return lastSaveError_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();
  void BuildReport();
  void SetReportVariables();
  void FinishSave(TSaveOutcome outcome, const std::string& error);
  QWidget* BuildGroupRow(QWidget* parent, int slot);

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

  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  TRowStack* rows_ = nullptr;
};

}  // namespace fr
