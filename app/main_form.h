// TMainForm: the questionnaire window. Its option lists, the series rules
// and the composed designation all live here; the rules and the code tables
// themselves are plain functions of availability_rules and order_code.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "app/availability_rules.h"
#include "app/check_list_box.h"
#include "app/order_code.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace fr {

class TRowStack;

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

  void UpdateDependentItems(TJvxCheckListBox* list);
  void CorrectChecks() override;
  void BuildOrderCode() override;

  const TChoices& Choices() const { return FChoices; }
  const std::array<TOptionGroup, GroupCount>& Groups() const { return FGroups; }
  // The list and row panel of group n (1 to 20), found by name.
  TJvxCheckListBox* GroupList(int group) const;
  QWidget* GroupPanel(int group) const;
  int Series() const override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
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

  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  TRowStack* rows_ = nullptr;
};

}  // namespace fr
