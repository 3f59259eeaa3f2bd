/*
 * Implements an owner-drawn list whose items come from the subclass's Count and ItemText. When
 * columns_ is 0 the items form one vertical column scrolled by topIndex_; when it is positive they
 * fill columns top to bottom, RowsPerColumn items each. ItemRect, ItemAtPos and MakeVisible all
 * derive positions from the effective item height and the column width. paintEvent sets canvas_'s
 * colours for each item and calls the virtual DrawItem; canvas_'s painter is set only while
 * painting. Clicks and keys go through Select, which calls Click, or in browse mode through
 * SetItemIndex followed by Browsed.
 */
#include "app/list_box.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace fr {

void TCanvas::FillRect(const QRect& r) {
  if (painter_) painter_->fillRect(r, BrushColor);
}

void TCanvas::TextRect(const QRect& r, int x, int y, const QString& text) {
  if (!painter_) return;
  painter_->save();
  painter_->setClipRect(r, Qt::IntersectClip);
  painter_->setFont(Font);
  painter_->setPen(FontColor);
  // The y passed in is the text's top; adding the font's ascent gives the baseline drawText needs.
  // save and restore keep this clip, font and pen from leaking into the next item.
  painter_->drawText(QPoint(x, y + QFontMetrics(Font).ascent()), text);
  painter_->restore();
}

int TCanvas::TextHeight(const QString&) const { return QFontMetrics(Font).height(); }

TJvxCustomListBox::TJvxCustomListBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TJvxCustomListBox::SetColumns(int columns) {
  // Negative counts become 0, the single-column layout; the scroll position resets because
  // topIndex_ means a different thing in each layout.
  columns_ = std::max(0, columns);
  topIndex_ = 0;
  update();
}

int TJvxCustomListBox::ColumnWidth() const {
  if (columns_ <= 0) return width();
  // For example, width 301 and 2 columns give (301 + 2 - 3) / 2 = 150.
  return (width() + columns_ - 3) / columns_;
}

void TJvxCustomListBox::SetItemHeight(int h) {
  if (h > 0) itemHeight_ = h;
  update();
}

int TJvxCustomListBox::EffectiveItemHeight() const {
  // Only the fixed owner-draw style uses itemHeight_; any other style takes the widget font's line
  // height.
  return style_ == lbOwnerDrawFixed ? itemHeight_ : QFontMetrics(font()).height();
}

QColor TJvxCustomListBox::Color() const { return palette().color(QPalette::Window); }

void TJvxCustomListBox::SetColor(const QColor& c) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, c);
  setPalette(pal);
}

// At least one row, even when the widget is shorter than an item, so divisions by rows stay
// defined.
int TJvxCustomListBox::RowsPerColumn() const { return std::max(1, height() / std::max(1, EffectiveItemHeight())); }

void TJvxCustomListBox::SetItemIndex(int index) {
  // Out-of-range indices clear the current item; an unchanged index repaints nothing.
  if (index < -1 || index >= Count()) index = -1;
  if (index == itemIndex_) return;
  const int old = itemIndex_;
  itemIndex_ = index;
  if (index >= 0) MakeVisible(index);
  RepaintItem(old);
  RepaintItem(index);
}

QRect TJvxCustomListBox::ItemRect(int index) const {
  const int h = EffectiveItemHeight();
  if (columns_ > 0) {
    const int rows = RowsPerColumn();
    // Columns are counted from the first visible one, topIndex_ / rows, so items in columns
    // scrolled off to the left get a negative x.
    const int col = index / rows - topIndex_ / rows;
    return QRect(col * ColumnWidth(), (index % rows) * h, ColumnWidth(), h);
  }
  return QRect(0, (index - topIndex_) * h, width(), h);
}

int TJvxCustomListBox::ItemAtPos(const QPoint& p, bool existing) const {
  const int h = std::max(1, EffectiveItemHeight());
  if (p.x() < 0 || p.y() < 0 || p.x() >= width() || p.y() >= height()) return -1;
  int index;
  if (columns_ > 0) {
    const int rows = RowsPerColumn();
    const int row = p.y() / h;
    if (row >= rows) return -1;
    index = topIndex_ + (p.x() / std::max(1, ColumnWidth())) * rows + row;
  } else {
    index = topIndex_ + p.y() / h;
  }
  if (existing && index >= Count()) return -1;
  return index;
}

void TJvxCustomListBox::MakeVisible(int index) {
  if (index < 0 || index >= Count()) return;
  const int rows = RowsPerColumn();
  if (columns_ > 0) {
    const int visibleCols = std::max(1, width() / std::max(1, ColumnWidth()));
    const int col = index / rows, first = topIndex_ / rows;
    // With 5 rows and 3 visible columns, index 17 is in column 3; from first column 0 the list
    // scrolls so column 1 leads, topIndex_ = 5.
    if (col < first) topIndex_ = col * rows;
    else if (col >= first + visibleCols) topIndex_ = (col - visibleCols + 1) * rows;
  } else {
    if (index < topIndex_) topIndex_ = index;
    else if (index >= topIndex_ + rows) topIndex_ = index - rows + 1;
  }
  update();
}

void TJvxCustomListBox::Select(int index) {
  if (index < 0 || index >= Count()) return;
  SetItemIndex(index);
  Click();
}

void TJvxCustomListBox::RepaintItem(int index) {
  if (index >= 0 && index < Count()) update(ItemRect(index));
}

void TJvxCustomListBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Color());
  const int rows = RowsPerColumn();
  // One extra row or column is drawn to cover a partly visible one at the edge.
  const int perPage = columns_ > 0 ? rows * (width() / std::max(1, ColumnWidth()) + 1) : rows + 1;
  const int last = std::min(Count(), topIndex_ + perPage);
  canvas_.painter_ = &p;
  for (int i = topIndex_; i < last; ++i) {
    TOwnerDrawState state = 0;
    if (i == itemIndex_) state |= odSelected;
    // With no current item, item 0 carries the focus rectangle.
    if (hasFocus() && i == std::max(itemIndex_, 0)) state |= odFocused;
    canvas_.Font = font();
    canvas_.FontColor = palette().color(QPalette::WindowText);
    canvas_.BrushColor = Color();
    if (state & odSelected) {
      // Gray selection applies only while unfocused: button colours replace the highlight, and the
      // text takes the button text colour only when it would match that background.
      if (!graySelection_ || hasFocus()) {
        canvas_.BrushColor = palette().color(QPalette::Active, QPalette::Highlight);
        canvas_.FontColor = palette().color(QPalette::Active, QPalette::HighlightedText);
      } else {
        canvas_.BrushColor = palette().color(QPalette::Button);
        if (canvas_.FontColor == canvas_.BrushColor) canvas_.FontColor = palette().color(QPalette::ButtonText);
      }
    }
    DrawItem(i, ItemRect(i), state);
  }
  // Cleared so the canvas draws nothing outside a paint event.
  canvas_.painter_ = nullptr;
}

void TJvxCustomListBox::DrawItem(int index, const QRect& rect, TOwnerDrawState state) {
  DefaultDrawItem(index, rect);
  if (state & odFocused) DrawFocusRect(rect);
}

void TJvxCustomListBox::DefaultDrawItem(int index, const QRect& r) {
  canvas_.FillRect(r);
  const QString s = ItemText(index);
  const int th = canvas_.TextHeight(s);
  // Centred vertically but never above the top: an 18-pixel row at top 0 with 14-pixel text starts
  // at (0 + 17 + 1 - 14) / 2 = 2.
  canvas_.TextRect(r, r.left() + 2, std::max(r.top(), (r.top() + r.bottom() + 1 - th) / 2), s);
}

void TJvxCustomListBox::DrawFocusRect(const QRect& r) {
  QPainter* p = canvas_.Painter();
  if (!p) return;
  p->save();
  p->setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
  p->setBrush(Qt::NoBrush);
  p->drawRect(r.adjusted(0, 0, -1, -1));
  p->restore();
}

void TJvxCustomListBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  setFocus(Qt::MouseFocusReason);
  Select(ItemAtPos(e->position().toPoint()));
}

void TJvxCustomListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click selects like the first, then reports the double click.
  mousePressEvent(e);
  if (e->button() == Qt::LeftButton && ItemAtPos(e->position().toPoint()) >= 0) DblClick();
}

void TJvxCustomListBox::keyPressEvent(QKeyEvent* e) {
  const int n = Count();
  // cur stays -1 when KeyboardStart gives nothing; Up and Down then land on item 0, and so do Left
  // and Right in columns.
  const int cur = itemIndex_ >= 0 ? itemIndex_ : KeyboardStart();
  const bool multi = columns_ > 0;
  // Left and right step a whole column in a multi-column list, an item otherwise;
  // a step past the first or last column goes nowhere.
  int next = -1;
  switch (e->key()) {
    case Qt::Key_Left:
      if (multi) {
        // In the first column cur is below RowsPerColumn, so next stays -1 and the key does
        // nothing.
        if (cur >= RowsPerColumn()) next = cur - RowsPerColumn();
        else if (cur < 0) next = 0;
        break;
      }
      [[fallthrough]];
    case Qt::Key_Up:
      next = std::max(cur - 1, 0);
      break;
    case Qt::Key_Right:
      if (multi) {
        if (cur < 0) next = 0;
        else if (cur + RowsPerColumn() < n) next = cur + RowsPerColumn();
        break;
      }
      [[fallthrough]];
    case Qt::Key_Down:
      next = std::min(cur + 1, n - 1);
      break;
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = n - 1;
      break;
    default:
      return QWidget::keyPressEvent(e);
  }
  // An empty list ignores every handled key, Home and End included.
  if (n <= 0 || next < 0 || next >= n) return;
  if (!browseWithKeys_) {
    Select(next);
    return;
  }
  SetItemIndex(next);
  Browsed();
}

void TJvxCustomListBox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Keeps the current item in view after the row or column count changes; with -1 MakeVisible
  // returns at once.
  MakeVisible(itemIndex_);
}

void TJvxCustomListBox::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The focus shows on the item the keys will start from.
  if (browseWithKeys_ && itemIndex_ < 0) SetItemIndex(KeyboardStart());
  update();
}

void TJvxCustomListBox::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

}  // namespace fr
