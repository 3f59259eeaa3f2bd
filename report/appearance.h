// Frames, fills, display formats, highlights and hyperlinks of report objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "report/component.h"

namespace fr {

enum TfrxFrameStyle : int { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
// Bit flags combined in TfrxFrame::Typ; for example ftLeft | ftTop gives 5.
enum TfrxFrameType : int { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 };
enum TfrxFillType : int { ftBrush, ftGradient, ftGlass };
enum TBrushStyle : int { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TfrxGradientStyle : int { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TfrxFillOrientation : int { foVertical, foHorizontal, foVerticalMirror, foHorizontalMirror };
enum TfrxFormatKind : int { fkText, fkNumeric, fkDateTime, fkBoolean };
enum TfrxHyperlinkKind : int { hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom };

class TfrxFrame;

// One side of a frame, with its own colour, style and width; FFrame points back at the frame that
// owns it and is null for a line made outside a frame.
class TfrxFrameLine : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  explicit TfrxFrameLine(const TfrxFrame* frame = nullptr) : FFrame(frame) {}
  std::uint32_t Color = clBlack;
  int Style = fsSolid;
  double Width = 1;
  const TfrxFrame* Frame() const { return FFrame; }
  void SetFrame(const TfrxFrame* f) { FFrame = f; }

 private:
  // Not owned; copying a line copies this pointer, which is why TfrxFrame relinks after every
  // copy.
  const TfrxFrame* FFrame;
};

// Holds frame-wide colour, style and width, mirrored onto each line by the setters, plus the four
// per-side lines, a shadow and the Typ side bits.
class TfrxFrame : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  TfrxFrame();
  TfrxFrame(const TfrxFrame& o);
  TfrxFrame& operator=(const TfrxFrame& o);
  bool operator==(const TfrxFrame& o) const;

  std::uint32_t Color() const { return FColor; }
  int Style() const { return FStyle; }
  double Width() const { return FWidth; }
  // These three set the same value on all four lines.
  void SetColor(std::uint32_t v);
  void SetStyle(int v);
  void SetWidth(double v);
  bool DropShadow = false;
  std::uint32_t ShadowColor = clBlack;
  double ShadowWidth = 4;
  int Typ = 0;  // TfrxFrameType bits
  // Members of this frame, so their back pointers stay valid as long as it lives; the
  // user-declared copy operations suppress implicit moves, so moving a frame also copies and
  // relinks.
  TfrxFrameLine LeftLine, TopLine, RightLine, BottomLine;

 private:
  void relink();
  // Kept apart from the lines: Color(), Style() and Width() give the last value set for all sides,
  // not what any single line holds now.
  std::uint32_t FColor = clBlack;
  int FStyle = fsSolid;
  double FWidth = 1;
};

// Owned through std::unique_ptr; Clone copies the concrete kind, so a holder can copy a fill
// without knowing which one it is.
class TfrxCustomFill : public TfrxPersistent {
 public:
  virtual TfrxFillType Kind() const = 0;
  virtual std::unique_ptr<TfrxCustomFill> Clone() const = 0;
  virtual bool Equals(const TfrxCustomFill& o) const = 0;
  // The one colour that stands for the fill (views' derived `Color`).
  virtual std::uint32_t GetColor() const = 0;
  // Returns a default-constructed fill of the given kind.
  static std::unique_ptr<TfrxCustomFill> Create(TfrxFillType kind);
};

class TfrxBrushFill : public TfrxCustomFill {
  FR_DECLARE_CLASS();

 public:
  std::uint32_t BackColor = clNone;
  std::uint32_t ForeColor = clBlack;
  int Style = bsSolid;
  TfrxFillType Kind() const override { return ftBrush; }
  std::unique_ptr<TfrxCustomFill> Clone() const override { return std::make_unique<TfrxBrushFill>(*this); }
  bool Equals(const TfrxCustomFill& o) const override;
  // A brush stands for its back colour, so a holder's Color() on a brush is its BackColor.
  std::uint32_t GetColor() const override { return BackColor; }
};

class TfrxGradientFill : public TfrxCustomFill {
  FR_DECLARE_CLASS();

 public:
  std::uint32_t StartColor = clWhite;
  std::uint32_t EndColor = clBlack;
  int GradientStyle = gsHorizontal;
  TfrxFillType Kind() const override { return ftGradient; }
  std::unique_ptr<TfrxCustomFill> Clone() const override { return std::make_unique<TfrxGradientFill>(*this); }
  bool Equals(const TfrxCustomFill& o) const override;
  // The average of the two end colours, channel by channel.
  std::uint32_t GetColor() const override;
};

class TfrxGlassFill : public TfrxCustomFill {
  FR_DECLARE_CLASS();

 public:
  std::uint32_t Color = clWhite;
  double Blend = 0.5;
  bool Hatch = false;
  int Orientation = foHorizontal;
  TfrxFillType Kind() const override { return ftGlass; }
  std::unique_ptr<TfrxCustomFill> Clone() const override { return std::make_unique<TfrxGlassFill>(*this); }
  bool Equals(const TfrxCustomFill& o) const override;
  // A glass fill reports clNone as its colour.
  std::uint32_t GetColor() const override { return clNone; }
};

// A fill slot whose kind may change: bands, views and highlights hold one.
class TfrxFillHolder {
 public:
  // Starts as a brush, so FFill is never null and every accessor may dereference it.
  TfrxFillHolder() : FFill(std::make_unique<TfrxBrushFill>()) {}
  // Deep copy: each holder owns its own fill object of the same kind.
  TfrxFillHolder(const TfrxFillHolder& o) : FFill(o.FFill->Clone()) {}
  TfrxFillHolder& operator=(const TfrxFillHolder& o) {
    if (this != &o) FFill = o.FFill->Clone();
    return *this;
  }
  TfrxFillType FillType() const { return FFill->Kind(); }
  // A new default fill of the new kind; nothing happens when unchanged.
  void SetFillType(TfrxFillType t);
  // The reference is to the owned object, which SetFillType with a new kind or SetFill destroys
  // and replaces.
  TfrxCustomFill& Fill() const { return *FFill; }
  // Adopts the kind of the given fill, then copies it.
  void SetFill(const TfrxCustomFill& f) { FFill = f.Clone(); }
  // Null when the fill is not a brush; the brush setters below then do nothing.
  TfrxBrushFill* Brush() const { return dynamic_cast<TfrxBrushFill*>(FFill.get()); }
  // Derived: the brush colour (other kinds: the fill's representative colour).
  std::uint32_t Color() const { return FFill->GetColor(); }
  // Has no effect on gradient and glass fills, whose colours live in their own fields.
  void SetColor(std::uint32_t c) {
    if (auto* b = Brush()) b->BackColor = c;
  }
  // A fill that is not a brush reports bsClear.
  int BrushStyle() const { return Brush() ? Brush()->Style : bsClear; }
  void SetBrushStyle(int s) {
    if (auto* b = Brush()) b->Style = s;
  }
  // Brush, no colour, black fore colour, solid style.
  bool IsDefault() const;

 private:
  std::unique_ptr<TfrxCustomFill> FFill;
};

class TfrxFormat : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  int Kind = fkText;
  std::string FormatStr, DecimalSeparator, ThousandSeparator;
  // All four fields must match, the separators included.
  bool operator==(const TfrxFormat& o) const {
    return Kind == o.Kind && FormatStr == o.FormatStr && DecimalSeparator == o.DecimalSeparator &&
           ThousandSeparator == o.ThousandSeparator;
  }
};

class TfrxHighlight : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  TfrxHighlight();
  bool Active = false;
  bool ApplyFont = true, ApplyFill = true, ApplyFrame = false;
  TFont Font;
  std::string Condition;
  TfrxFillHolder Fill;
  TfrxFrame Frame;
  bool Visible = true;
};

class TfrxHyperlink : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  int Kind = hkURL;
  std::string DetailReport, DetailPage, Expression, ReportVariable, TabCaption, Value;
  std::string ValuesSeparator = ";";
};

// A collection that owns items of one class.
template <class T>
class TfrxOwnedCollection : public TfrxCollection {
 public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  // at() throws std::out_of_range on a bad index, a negative one included, since it becomes a huge
  // value in the cast to size_t.
  TfrxPersistent* Item(int index) const override { return FItems.at(static_cast<std::size_t>(index)).get(); }
  T* At(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  TfrxPersistent* AddItem() override { return Add(); }
  // AddItem, called through the base collection, goes through this virtual, so a derived
  // collection's override also serves it.
  virtual T* Add() {
    FItems.push_back(std::make_unique<T>());
    return FItems.back().get();
  }
  // Destroys the items; pointers returned earlier by Item, At or Add dangle afterwards.
  void Clear() override { FItems.clear(); }
  // Unlike At, the index is not checked and must be within 0 to Count() - 1.
  void Delete(int index) { FItems.erase(FItems.begin() + index); }
  // Names T's class, the class of every item AddItem creates.
  const ClassInfo& ItemClass() const override { return T::StaticClass(); }

 protected:
  std::vector<std::unique_ptr<T>> FItems;
};

using TfrxFormatCollection = TfrxOwnedCollection<TfrxFormat>;
using TfrxHighlightCollection = TfrxOwnedCollection<TfrxHighlight>;

}  // namespace fr
