// TJvxCheckListBox: a list box whose items carry a check glyph, a check state
// and an enabled flag. The questionnaire shows each option group in one of
// these, as radio buttons.
#pragma once

#include <QImage>
#include <functional>

#include "app/check_list_model.h"
#include "app/list_box.h"

namespace fr {

// The 96 x 39 sheet of check glyphs: six columns (unchecked, checked, grayed;
// the same disabled) by three rows (check boxes, radio buttons, check marks)
// of 16 x 13 cells on a magenta background, which is the transparent colour.
const QImage& CheckGlyphSheet();
// One cell of the sheet with its transparent colour replaced by `background`.
QImage CheckGlyph(TCheckKind kind, TCheckBoxState state, bool enabled, const QColor& background);

class TJvxCheckListBox : public TJvxCustomListBox {
 public:
  static constexpr int GlyphWidth = 16;
  static constexpr int GlyphHeight = 13;
  static constexpr int CheckWidth = GlyphWidth + 2;

  explicit TJvxCheckListBox(QWidget* parent = nullptr);

  std::function<void(TJvxCheckListBox*, int)> OnStateChange;
  std::function<void(TJvxCheckListBox*)> OnClick;
  std::function<void(TJvxCheckListBox*)> OnDblClick;
  std::function<void(TJvxCheckListBox*)> OnClickCheck;
  std::function<void(TJvxCheckListBox*, int, const QRect&, TOwnerDrawState)> OnDrawItem;
  // The current item moved by an arrow key while browsing.
  std::function<void(TJvxCheckListBox*)> OnBrowse;
  // The tooltip of an item (empty: none).
  std::function<std::string(TJvxCheckListBox*, int)> OnItemHint;

  // Glyphs drawn by the platform's style, as vector shapes at the screen's
  // resolution; off, they come from the glyph sheet (the unthemed look).
  bool Themed() const { return themed_; }
  void SetThemed(bool on) {
    themed_ = on;
    update();
  }

  TCheckListModel& Items() { return model_; }
  const TCheckListModel& Items() const { return model_; }
  int Count() const override { return model_.Count(); }
  QString ItemText(int index) const override { return QString::fromStdString(model_.Text(index)); }

  TCheckKind CheckKind() const { return model_.CheckKind(); }
  void SetCheckKind(TCheckKind kind) { model_.SetCheckKind(kind); }
  int CheckedIndex() const { return model_.CheckedIndex(); }
  void SetCheckedIndex(int index) { model_.SetCheckedIndex(index); }
  TCheckBoxState ItemState(int i) const { return model_.ItemState(i); }
  void SetItemState(int i, TCheckBoxState s) { model_.SetItemState(i, s); }
  bool ItemChecked(int i) const { return model_.ItemChecked(i); }
  void SetItemChecked(int i, bool on) { model_.SetItemChecked(i, on); }
  bool ItemEnabled(int i) const { return model_.ItemEnabled(i); }
  void SetItemEnabled(int i, bool on) { model_.SetItemEnabled(i, on); }

  // A draw-item handler fixes the height of owner-drawn items; otherwise the
  // font and the glyph decide.
  int EffectiveItemHeight() const override;
  // Runs the radio consistency step once the list has been filled.
  void Loaded() {
    model_.EndReading();
    model_.ApplyRadioConsistency();
  }

 protected:
  void Click() override;
  void DblClick() override;
  void Browsed() override;
  // While browsing, a radio list's keys start from its tick.
  int KeyboardStart() const override;
  bool event(QEvent*) override;
  void DrawItem(int index, const QRect& rect, TOwnerDrawState state) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void RepaintCheck(int index);
  void DrawGlyph(QPainter& p, const QRect& glyph, TCheckBoxState state, bool enabled);

  TCheckListModel model_;
  bool themed_ = true;
};

}  // namespace fr
