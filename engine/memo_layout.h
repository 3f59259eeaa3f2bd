// Measuring, splitting and drawing of memos over the shared text layout.
// The report model dispatches CalcHeight, CalcWidth and DrawPart here once
// InstallMemoLayout has run; drawing needs a device canvas, which the model
// does not know about, so it lives here as DrawMemo.
#pragma once

#include "engine/text_layout.h"
#include "platform/canvas.h"
#include "report/memo_layout.h"
#include "report/views.h"

namespace fr {

class TfrxDrawTextMemoLayout : public TfrxMemoLayout {
 public:
  explicit TfrxDrawTextMemoLayout(TfrxDrawText& drawText = TfrxDrawText::Shared()) : FDrawText(drawText) {}

  double CalcHeight(TfrxCustomMemoView& memo) override;
  double CalcWidth(TfrxCustomMemoView& memo) override;
  double DrawPart(TfrxCustomMemoView& memo) override;

  // Width follows the text (memo AutoWidth); no-op when AutoWidth is off.
  void ApplyAutoWidth(TfrxCustomMemoView& memo);
  // BeginDraw, background, frame, underlines, text. printScale is 1 unless printing.
  void Draw(TfrxCustomMemoView& memo, TDeviceCanvas& canvas, double scaleX, double scaleY, double offsetX,
            double offsetY, double printScale = 1);

 private:
  void Setup(const TfrxCustomMemoView& memo);
  TfrxDrawText& FDrawText;
};

// Installs the layout-backed memo operations process-wide (idempotent).
void InstallMemoLayout();
// The installed instance, for drawing.
TfrxDrawTextMemoLayout& DefaultMemoLayout();

// Convenience over DefaultMemoLayout().
void ApplyMemoAutoWidth(TfrxCustomMemoView& memo);
void DrawMemo(TfrxCustomMemoView& memo, TDeviceCanvas& canvas, double scaleX = 1, double scaleY = 1,
              double offsetX = 0, double offsetY = 0, double printScale = 1);

}  // namespace fr
