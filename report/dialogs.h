// Dialog pages ask the user for a report's parameters before it is built.
// This build has no dialogs: a template's dialog pages and controls load and
// keep their stored values for its scripts, the report is prepared without
// showing them (a warning says so), and ShowModal answers mrOk at once.
#pragma once

#include <cstdint>
#include <string>

#include "report/page.h"

namespace fr {

enum TModalResult : int { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrAll, mrNoToAll, mrYesToAll };
enum TFormBorderStyle : int { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : int {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};

class TfrxDialogPage : public TfrxPage {
  FR_DECLARE_CLASS();

 public:
  TfrxDialogPage();
  int BorderStyle = bsDialog;
  std::string Caption;
  std::uint32_t Color = 0x8000000F;  // the platform's button face colour
  int Position = poScreenCenter;
  int ModalResult = mrNone;
  std::string OnActivate, OnClick, OnDeactivate, OnHide, OnKeyDown, OnKeyPress, OnKeyUp, OnResize, OnShow;
  // Accepts the dialog as it stands: there is nothing to show it on.
  int ShowModal();
};

// The base of every dialog control; the kinds differ only in what a real
// dialog would draw, so they share one set of stored properties.
class TfrxDialogControl : public TfrxReportComponent {
  FR_DECLARE_CLASS();

 public:
  std::string Caption, Text, Hint, PasswordChar;
  std::uint32_t Color = 0x8000000F;
  bool Enabled = true, ShowHint = false, TabStop = true, Checked = false, AutoSize = false, WordWrap = false;
  bool ReadOnly = false, Sorted = false;
  int ItemIndex = -1, ModalResult = mrNone, MaxLength = 0, TabOrder = -1;
  double Date = 0, Time = 0;
  TStrings Items, Lines;
  std::string OnClick, OnDblClick, OnEnter, OnExit, OnChange, OnKeyDown, OnKeyPress, OnKeyUp, OnMouseDown,
      OnMouseMove, OnMouseUp;
  void SetFocus() {}
};

#define FR_DIALOG_CONTROL(T)   \
  class T : public TfrxDialogControl { \
    FR_DECLARE_CLASS();        \
  };
FR_DIALOG_CONTROL(TfrxLabelControl)
FR_DIALOG_CONTROL(TfrxEditControl)
FR_DIALOG_CONTROL(TfrxMemoControl)
FR_DIALOG_CONTROL(TfrxButtonControl)
FR_DIALOG_CONTROL(TfrxCheckBoxControl)
FR_DIALOG_CONTROL(TfrxRadioButtonControl)
FR_DIALOG_CONTROL(TfrxListBoxControl)
FR_DIALOG_CONTROL(TfrxComboBoxControl)
FR_DIALOG_CONTROL(TfrxGroupBoxControl)
FR_DIALOG_CONTROL(TfrxPanelControl)
FR_DIALOG_CONTROL(TfrxDateEditControl)
FR_DIALOG_CONTROL(TfrxCheckListBoxControl)
FR_DIALOG_CONTROL(TfrxBitBtnControl)
FR_DIALOG_CONTROL(TfrxSpeedButtonControl)
FR_DIALOG_CONTROL(TfrxMaskEditControl)
FR_DIALOG_CONTROL(TfrxImageControl)
FR_DIALOG_CONTROL(TfrxBevelControl)
#undef FR_DIALOG_CONTROL

}  // namespace fr
