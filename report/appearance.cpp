/*
 * Implements frame copying, comparison and the all-sides setters, the factory and equality of the
 * three fill kinds, and the fill holder's kind switch and default test. A frame's four lines each
 * hold a back pointer to their owning frame, so every copy constructor and assignment re-points
 * them at the new object once the values are copied; relink must run last. Fills compare by
 * dynamic type first, so fills of two different kinds are never equal.
 */
#include "report/appearance.h"

namespace fr {

TfrxFrame::TfrxFrame() { relink(); }

TfrxFrame::TfrxFrame(const TfrxFrame& o)
    : TfrxPersistent(o),
      DropShadow(o.DropShadow),
      ShadowColor(o.ShadowColor),
      ShadowWidth(o.ShadowWidth),
      Typ(o.Typ),
      LeftLine(o.LeftLine),
      TopLine(o.TopLine),
      RightLine(o.RightLine),
      BottomLine(o.BottomLine),
      FColor(o.FColor),
      FStyle(o.FStyle),
      FWidth(o.FWidth) {
  // The copied lines still point at o; relinking makes them point at this frame, so they stay
  // right when o goes away.
  relink();
}

TfrxFrame& TfrxFrame::operator=(const TfrxFrame& o) {
  if (this == &o) return *this;
  DropShadow = o.DropShadow;
  ShadowColor = o.ShadowColor;
  ShadowWidth = o.ShadowWidth;
  Typ = o.Typ;
  LeftLine = o.LeftLine;
  TopLine = o.TopLine;
  RightLine = o.RightLine;
  BottomLine = o.BottomLine;
  FColor = o.FColor;
  FStyle = o.FStyle;
  FWidth = o.FWidth;
  // Line assignment copied o's back pointers along with the values, so they are reset to this
  // frame here.
  relink();
  return *this;
}

void TfrxFrame::relink() {
  for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->SetFrame(this);
}

// Lines compare by colour, style and width only; their back pointers are left out, as they differ
// between any two distinct frames.
bool TfrxFrame::operator==(const TfrxFrame& o) const {
  auto same = [](const TfrxFrameLine& a, const TfrxFrameLine& b) {
    return a.Color == b.Color && a.Style == b.Style && a.Width == b.Width;
  };
  return FColor == o.FColor && FStyle == o.FStyle && FWidth == o.FWidth && DropShadow == o.DropShadow &&
         ShadowColor == o.ShadowColor && ShadowWidth == o.ShadowWidth && Typ == o.Typ &&
         same(LeftLine, o.LeftLine) && same(TopLine, o.TopLine) && same(RightLine, o.RightLine) &&
         same(BottomLine, o.BottomLine);
}

// Overwrites each line's own value; a line changed on its own afterwards differs from FColor until
// the next call, and SetStyle and SetWidth work the same way.
void TfrxFrame::SetColor(std::uint32_t v) {
  FColor = v;
  for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->Color = v;
}

void TfrxFrame::SetStyle(int v) {
  FStyle = v;
  for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->Style = v;
}

void TfrxFrame::SetWidth(double v) {
  FWidth = v;
  for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->Width = v;
}

// Any kind other than gradient or glass, ftBrush included, gives a default-constructed brush fill.
std::unique_ptr<TfrxCustomFill> TfrxCustomFill::Create(TfrxFillType kind) {
  switch (kind) {
    case ftGradient: return std::make_unique<TfrxGradientFill>();
    case ftGlass: return std::make_unique<TfrxGlassFill>();
    default: return std::make_unique<TfrxBrushFill>();
  }
}

bool TfrxBrushFill::Equals(const TfrxCustomFill& o) const {
  // dynamic_cast yields null for another kind, so a brush never equals a gradient or glass fill.
  auto* b = dynamic_cast<const TfrxBrushFill*>(&o);
  return b && b->BackColor == BackColor && b->ForeColor == ForeColor && b->Style == Style;
}

bool TfrxGradientFill::Equals(const TfrxCustomFill& o) const {
  auto* g = dynamic_cast<const TfrxGradientFill*>(&o);
  return g && g->StartColor == StartColor && g->EndColor == EndColor && g->GradientStyle == GradientStyle;
}

// Averages the three low bytes separately, rounding down, and leaves the top byte 0. Example:
// start 0x0000FF20, end 0x00000040 gives (0x20+0x40)/2 = 0x30 and (0xFF+0)/2 = 0x7F, so
// 0x00007F30.
std::uint32_t TfrxGradientFill::GetColor() const {
  std::uint32_t r = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    std::uint32_t a = (StartColor >> shift) & 0xFF, b = (EndColor >> shift) & 0xFF;
    r |= ((a + b) / 2) << shift;
  }
  return r;
}

bool TfrxGlassFill::Equals(const TfrxCustomFill& o) const {
  auto* g = dynamic_cast<const TfrxGlassFill*>(&o);
  return g && g->Color == Color && g->Blend == Blend && g->Hatch == Hatch && g->Orientation == Orientation;
}

void TfrxFillHolder::SetFillType(TfrxFillType t) {
  // The same kind keeps the current fill and its settings; another kind replaces it with a fresh
  // default, so the old settings are lost.
  if (t == FFill->Kind()) return;
  FFill = TfrxCustomFill::Create(t);
}

bool TfrxFillHolder::IsDefault() const {
  // Brush() is null for gradient and glass fills, so those are never default.
  auto* b = Brush();
  return b && b->BackColor == clNone && b->ForeColor == clBlack && b->Style == bsSolid;
}

// A highlight's font starts with colour 255 instead of the font's own default.
TfrxHighlight::TfrxHighlight() { Font.Color = 255; }

}  // namespace fr
