// Text measuring and drawing of text boxes. The text layout engine installs
// its implementation; the report model only dispatches to it.
#pragma once

namespace fr {

class TfrxCustomMemoView;

class TfrxMemoLayout {
 public:
  virtual ~TfrxMemoLayout() = default;
  virtual double CalcHeight(TfrxCustomMemoView& memo) = 0;
  virtual double CalcWidth(TfrxCustomMemoView& memo) = 0;
  virtual double DrawPart(TfrxCustomMemoView& memo) = 0;
};

// Process-wide; nullptr removes it. Without one, the memo operations that
// need it raise EReportError.
void SetMemoLayout(TfrxMemoLayout* layout);
TfrxMemoLayout* MemoLayout();

}  // namespace fr
