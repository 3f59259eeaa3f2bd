// TJvxCustomListBox: an owner-drawn list box with a fixed item height, a
// column layout filled top to bottom, keyboard navigation and a canvas of its
// own for draw-item handlers. The check list builds on it.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

namespace fr {

enum TOwnerDrawStateFlag { odSelected = 1, odDisabled = 2, odFocused = 4 };
using TOwnerDrawState = int;
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed };

// The drawing surface handed to draw-item handlers: a brush, a font and its colour.
class TCanvas {
 public:
  QColor BrushColor;
  QFont Font;
  QColor FontColor;
  void FillRect(const QRect& r);
  // Draws text with its top-left at (x, y), clipped to r.
  void TextRect(const QRect& r, int x, int y, const QString& text);
  int TextHeight(const QString& text) const;
  QPainter* Painter() const { return painter_; }

 private:
  friend class TJvxCustomListBox;
  QPainter* painter_ = nullptr;
};

class TJvxCustomListBox : public QWidget {
 public:
  explicit TJvxCustomListBox(QWidget* parent = nullptr);

  virtual int Count() const = 0;
  virtual QString ItemText(int index) const = 0;

  int Columns() const { return columns_; }
  void SetColumns(int columns);
  int ColumnWidth() const;
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int h);
  // The height every item is drawn with.
  virtual int EffectiveItemHeight() const;
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle s) { style_ = s; update(); }
  bool GraySelection() const { return graySelection_; }
  void SetGraySelection(bool on) { graySelection_ = on; update(); }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  QColor Color() const;
  void SetColor(const QColor& c);

  // Browsing: the arrow keys move the current item without selecting it (no
  // click notification), starting from KeyboardStart(); off by default.
  bool BrowseWithKeys() const { return browseWithKeys_; }
  void SetBrowseWithKeys(bool on) { browseWithKeys_ = on; }

  // The current (selected) item, -1 for none; setting it fires no event.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  int TopIndex() const { return topIndex_; }
  QRect ItemRect(int index) const;
  // The item under p, or -1 (or, unless `existing`, the index the slot would have).
  int ItemAtPos(const QPoint& p, bool existing = true) const;
  // Valid while an item is drawn.
  TCanvas& Canvas() { return canvas_; }

 protected:
  // The platform list's notifications: an item selected by the user, a double click.
  virtual void Click() {}
  virtual void DblClick() {}
  // The current item moved by a key while browsing.
  virtual void Browsed() {}
  // Where keyboard navigation starts when there is no current item.
  virtual int KeyboardStart() const { return itemIndex_; }
  // Draws item `index` in `rect`; the canvas already holds the list's font and
  // colours, the selection's when the item is selected.
  virtual void DrawItem(int index, const QRect& rect, TOwnerDrawState state);
  void DrawFocusRect(const QRect& rect);
  void DefaultDrawItem(int index, const QRect& rect);
  // By the user: moves the current item and notifies.
  void Select(int index);
  void RepaintItem(int index);

  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  int RowsPerColumn() const;
  void MakeVisible(int index);

  TCanvas canvas_;
  int columns_ = 0;
  int itemHeight_ = 16;
  TListBoxStyle style_ = lbStandard;
  bool graySelection_ = false;
  bool browseWithKeys_ = false;
  int tag_ = 0;
  int itemIndex_ = -1;
  int topIndex_ = 0;  // first visible item (multi-column: first item of the first visible column)
};

}  // namespace fr
