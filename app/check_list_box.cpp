/*
 * Builds the check glyph sheet once by painting, and serves single cells with the key colour
 * replaced. TJvxCheckListBox draws each item as a glyph centred in a CheckWidth-wide strip left of
 * the text, from the sheet or through the QStyle when themed. It routes clicks in that strip and
 * the Space, Enter, Plus and Minus keys to the model's UserToggle and UserSetAll. The model's
 * callbacks are forwarded to the widget's handlers and repaints.
 */
#include "app/check_list_box.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <algorithm>

namespace fr {
namespace {

// Fills the sheet's background. CheckGlyph later finds it by reading the sheet's bottom-left
// pixel.
constexpr QRgb kSheetKey = qRgb(255, 0, 255);

// Draws one glyph cell of the sheet; (x, y) is the cell's top-left corner.
void DrawCell(QPainter& p, int x, int y, TCheckKind kind, TCheckBoxState state, bool enabled) {
  const QColor face = enabled ? QColor(255, 255, 255) : QColor(192, 192, 192);
  const QColor edge = enabled ? QColor(0, 0, 0) : QColor(128, 128, 128);
  const QColor mark = enabled ? QColor(0, 0, 0) : QColor(128, 128, 128);
  const QColor hatch(128, 128, 128);
  p.setPen(Qt::NoPen);
  switch (kind) {
    case ckCheckBoxes: {
      const QRect box(x + 1, y, 13, 13);
      p.fillRect(box, edge);
      p.fillRect(box.adjusted(1, 1, -1, -1), face);
      if (state == cbChecked) {
        p.setPen(mark);
        // Three strokes, each one pixel lower, draw a tick three pixels thick.
        for (int i = 0; i < 3; ++i) p.drawLine(x + 4, y + 5 + i, x + 6, y + 7 + i);
        for (int i = 0; i < 3; ++i) p.drawLine(x + 6, y + 7 + i, x + 10, y + 3 + i);
      } else if (state == cbGrayed) {
        for (int yy = 3; yy < 10; ++yy)
          for (int xx = 4; xx < 11; ++xx)
            if ((xx + yy) % 2 == 0) p.fillRect(x + xx, y + yy, 1, 1, hatch);
      }
      break;
    }
    case ckRadioButtons: {
      // A 12-px circle from scanline spans, without anti-aliasing so that the
      // transparent colour stays exact.
      static const int spans[12][2] = {{4, 8}, {2, 10}, {1, 11}, {1, 11}, {0, 12}, {0, 12},
                                       {0, 12}, {0, 12}, {1, 11}, {1, 11}, {2, 10}, {4, 8}};
      // Draws each row's edge span [start, end), shifted two pixels into the cell.
      for (int r = 0; r < 12; ++r) p.fillRect(x + 2 + spans[r][0], y + r, spans[r][1] - spans[r][0], 1, edge);
      for (int r = 1; r < 11; ++r) {
        // The face of each row is its span narrowed to the neighbour toward the nearer edge, minus
        // a pixel on each side, which keeps the ring at least one pixel thick. For row 1, spans
        // {2, 10} and {4, 8} give a face from 5 to 7.
        const int a = std::max(spans[r][0], r < 6 ? spans[r - 1][0] : spans[r + 1][0]) + 1;
        const int b = std::min(spans[r][1], r < 6 ? spans[r - 1][1] : spans[r + 1][1]) - 1;
        if (b > a) p.fillRect(x + 2 + a, y + r, b - a, 1, face);
      }
      if (state == cbChecked) {
        p.fillRect(x + 7, y + 4, 2, 4, mark);
        p.fillRect(x + 6, y + 5, 4, 2, mark);
      } else if (state == cbGrayed) {
        p.fillRect(x + 6, y + 5, 4, 2, hatch);
      }
      break;
    }
    case ckCheckMarks: {
      const QColor tick = state == cbGrayed ? hatch : (enabled ? QColor(0, 128, 0) : QColor(128, 128, 128));
      // Disabled check marks get a gray face box, since they have no frame of their own.
      if (!enabled) p.fillRect(x + 2, y + 1, 12, 11, face);
      if (state != cbUnchecked) {
        p.setPen(tick);
        for (int i = 0; i < 3; ++i) p.drawLine(x + 3, y + 5 + i, x + 6, y + 8 + i);
        for (int i = 0; i < 3; ++i) p.drawLine(x + 6, y + 8 + i, x + 13, y + 1 + i);
      }
      break;
    }
  }
}

QImage BuildSheet() {
  QImage sheet(6 * TJvxCheckListBox::GlyphWidth, 3 * TJvxCheckListBox::GlyphHeight, QImage::Format_RGB32);
  sheet.fill(kSheetKey);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Row = kind, column % 3 = state, and the first three columns are enabled. The casts need both
  // enums to number their values from 0 in this order.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 6; ++col)
      DrawCell(p, col * TJvxCheckListBox::GlyphWidth, row * TJvxCheckListBox::GlyphHeight,
               static_cast<TCheckKind>(row), static_cast<TCheckBoxState>(col % 3), col < 3);
  p.end();
  // Grayed marks are hatched: every other pixel of the mark shows the background.
  const int y0 = 2 * TJvxCheckListBox::GlyphHeight;
  // Only the check-mark row's grayed columns, 2 and 5, are hatched. Hatch-gray pixels where x + y
  // is odd become the key colour again.
  for (int col : {2, 5})
    for (int y = y0; y < y0 + TJvxCheckListBox::GlyphHeight; ++y)
      for (int x = col * TJvxCheckListBox::GlyphWidth; x < (col + 1) * TJvxCheckListBox::GlyphWidth; ++x)
        if ((x + y) % 2 && sheet.pixel(x, y) == qRgb(128, 128, 128)) sheet.setPixel(x, y, kSheetKey);
  return sheet;
}

}  // namespace

const QImage& CheckGlyphSheet() {
  // Built on the first call and kept for the program's lifetime.
  static const QImage sheet = BuildSheet();
  return sheet;
}

QImage CheckGlyph(TCheckKind kind, TCheckBoxState state, bool enabled, const QColor& background) {
  const QImage& sheet = CheckGlyphSheet();
  // The bottom-left cell, an enabled unchecked check mark, paints nothing, so its corner pixel is
  // the key colour.
  const QRgb key = sheet.pixel(0, sheet.height() - 1);
  // Disabled cells sit three columns right; a disabled checked glyph is column 1 + 3 = 4.
  const int col = static_cast<int>(state) + (enabled ? 0 : 3);
  QImage cell = sheet.copy(col * TJvxCheckListBox::GlyphWidth, static_cast<int>(kind) * TJvxCheckListBox::GlyphHeight,
                           TJvxCheckListBox::GlyphWidth, TJvxCheckListBox::GlyphHeight);
  const QRgb bg = background.rgb();
  for (int y = 0; y < cell.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
    for (int x = 0; x < cell.width(); ++x)
      if (line[x] == key) line[x] = bg;
  }
  return cell;
}

// Model notifications are forwarded: state changes and check clicks go to the widget's handlers,
// and repaint requests become widget updates.
TJvxCheckListBox::TJvxCheckListBox(QWidget* parent) : TJvxCustomListBox(parent) {
  model_.OnStateChange = [this](int i) {
    if (OnStateChange) OnStateChange(this, i);
  };
  model_.OnClickCheck = [this] {
    if (OnClickCheck) OnClickCheck(this);
  };
  model_.OnRepaintCheck = [this](int i) { RepaintCheck(i); };
  model_.OnRepaintItem = [this](int i) { RepaintItem(i); };
}

// Without an owner-draw handler the height is the font height, at least 13, raised to ItemHeight
// for owner-drawn fixed lists. A 15-px font gives 15.
int TJvxCheckListBox::EffectiveItemHeight() const {
  if (Style() == lbOwnerDrawFixed && OnDrawItem) return ItemHeight();
  int h = std::max(QFontMetrics(font()).height(), GlyphHeight);
  if (Style() == lbOwnerDrawFixed) h = std::max(h, ItemHeight());
  return h;
}

void TJvxCheckListBox::Click() {
  if (OnClick) OnClick(this);
}

void TJvxCheckListBox::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TJvxCheckListBox::Browsed() {
  if (OnBrowse) OnBrowse(this);
}

int TJvxCheckListBox::KeyboardStart() const {
  // Only a radio list with no current item, while browsing, starts from its tick. Every other case
  // starts from ItemIndex.
  if (!BrowseWithKeys() || ItemIndex() >= 0 || CheckKind() != ckRadioButtons) return ItemIndex();
  return CheckedIndex();
}

// An empty hint hides any tooltip and ignores the event. The event counts as handled either way.
bool TJvxCheckListBox::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return TJvxCustomListBox::event(e);
  auto* help = static_cast<QHelpEvent*>(e);
  const int index = ItemAtPos(help->pos());
  const std::string hint = index >= 0 && OnItemHint ? OnItemHint(this, index) : std::string();
  if (hint.empty()) {
    QToolTip::hideText();
    e->ignore();
  } else {
    QToolTip::showText(help->globalPos(), QString::fromStdString(hint), this, ItemRect(index));
  }
  return true;
}

void TJvxCheckListBox::RepaintCheck(int index) {
  if (index < 0 || index >= Count()) return;
  QRect r = ItemRect(index);
  // Only the glyph strip is repainted.
  r.setWidth(CheckWidth);
  update(r);
}

void TJvxCheckListBox::DrawItem(int index, const QRect& item, TOwnerDrawState state) {
  TCanvas& canvas = Canvas();
  const QRect text = item.adjusted(CheckWidth, 0, 0, 0);
  const bool enabled = model_.ItemEnabled(index);
  if (!enabled) state |= odDisabled;

  const QRect area(item.left(), item.top(), CheckWidth, item.height());
  canvas.Painter()->fillRect(area, Color());
  // The glyph is centred in the strip. With CheckWidth 18 and an item 17 px high, it sits 1 px
  // right and 2 px down.
  const QPoint at(area.left() + (area.width() - GlyphWidth) / 2, area.top() + (area.height() - GlyphHeight) / 2);
  DrawGlyph(*canvas.Painter(), QRect(at, QSize(GlyphWidth, GlyphHeight)), model_.ItemState(index), enabled);
  if (!enabled)
    canvas.FontColor = (state & odSelected) ? palette().color(QPalette::Inactive, QPalette::HighlightedText)
                                            : palette().color(QPalette::Disabled, QPalette::WindowText);

  // The owner-draw handler paints the text only for lbOwnerDrawFixed lists. Other styles get the
  // default drawing, with the disabled font colour set above.
  if (OnDrawItem && Style() == lbOwnerDrawFixed)
    OnDrawItem(this, index, text, state);
  else
    DefaultDrawItem(index, text);
  if (state & odFocused) DrawFocusRect(text);
}

void TJvxCheckListBox::DrawGlyph(QPainter& p, const QRect& glyph, TCheckBoxState state, bool enabled) {
  // Unthemed glyphs come from the sheet, with the key colour replaced by the list's own colour.
  if (!themed_) {
    p.drawImage(glyph.topLeft(), CheckGlyph(CheckKind(), state, enabled, Color()));
    return;
  }
  // The sheet's glyphs are 13 px squares in a 16 x 13 cell, one pixel in from the left.
  const QRect square(glyph.left() + 1, glyph.top(), GlyphHeight, GlyphHeight);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (CheckKind() == ckCheckMarks) {
    // The style has no bare tick: a vector one in the sheet's colours.
    if (state != cbUnchecked) {
      const QColor tick = state == cbGrayed || !enabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                                         : QColor(0, 128, 0);
      QPainterPath path;
      path.moveTo(square.left() + 2.0, square.top() + 6.5);
      path.lineTo(square.left() + 5.0, square.top() + 10.0);
      path.lineTo(square.right() + 0.5, square.top() + 2.5);
      p.setPen(QPen(tick, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
    }
  } else {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = square;
    // The widget's focus, hover and enabled flags are cleared, so the glyph reflects only the
    // item's own enabled flag.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Enabled);
    if (enabled) option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
    option.state |= state == cbChecked ? QStyle::State_On : state == cbGrayed ? QStyle::State_NoChange : QStyle::State_Off;
    style()->drawPrimitive(CheckKind() == ckRadioButtons ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                           &option, &p, this);
  }
  p.restore();
}

void TJvxCheckListBox::mousePressEvent(QMouseEvent* e) {
  TJvxCustomListBox::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  // Toggling after the selection notification: the questionnaire does not depend on the order.
  const QPoint p = e->position().toPoint();
  const int index = ItemAtPos(p);
  // Only a left press inside the glyph strip toggles the item; a press on the text just selects
  // it.
  if (index >= 0 && p.x() - ItemRect(index).left() < CheckWidth) model_.UserToggle(index);
}

void TJvxCheckListBox::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // While browsing, Enter ticks the current item as Space does.
      if (!BrowseWithKeys()) return TJvxCustomListBox::keyPressEvent(e);
      [[fallthrough]];
    case Qt::Key_Space:
      // With no current item nothing is toggled.
      if (ItemIndex() >= 0) model_.UserToggle(ItemIndex());
      return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
      // Plus ticks and Minus unticks all enabled items; radio lists ignore this in the model.
      model_.UserSetAll(e->key() == Qt::Key_Plus);
      return;
    default:
      TJvxCustomListBox::keyPressEvent(e);
  }
}

}  // namespace fr
