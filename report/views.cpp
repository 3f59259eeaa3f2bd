/*
 * Implements the shared view behaviour, the text memo's state handling and the placing of views by
 * Align. BeginDraw maps a view's page position to device pixels, clamping each coordinate to ±1e9,
 * and BackgroundRect and TextRect read those fields, so BeginDraw must run first. BeforePrint
 * saves what a row may overwrite (tag, hyperlink value, template memo lines) and AfterPrint
 * restores it, undoing memo highlights from one saved copy. Text measuring and drawing go through
 * one process-wide layout engine set by SetMemoLayout. A memo split over pages tracks its unshown
 * rest by line, byte offset and leading tags.
 */
#include "report/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "report/datasets.h"
#include "report/memo_layout.h"
#include "report/page.h"
#include "report/report.h"
#include "report/styles.h"

namespace fr {

namespace {
// Device coordinates of absurd templates are clamped rather than overflowed.
int deviceInt(double v) {
  double r = RoundHalfEven(v);
  // NaN fails this comparison and lands at the lower bound, like any value at or below -1e9.
  if (!(r > -1e9)) return -1000000000;
  if (r > 1e9) return 1000000000;
  return static_cast<int>(r);
}
}  // namespace

// ---------------------------------------------------------------- view

void TfrxView::SetURL(const std::string& url) {
  // "@3" gives a page-number link with value "3" and "#top" an anchor "top"; FURL keeps the raw
  // string either way.
  if (!url.empty() && url[0] == '@') {
    Hyperlink.Kind = hkPageNumber;
    Hyperlink.Value = url.substr(1);
  } else if (!url.empty() && url[0] == '#') {
    Hyperlink.Kind = hkAnchor;
    Hyperlink.Value = url.substr(1);
  } else {
    Hyperlink.Kind = hkURL;
    Hyperlink.Value = url;
  }
  FURL = url;
}

void TfrxView::SetDataSet(TfrxDataSet* ds) {
  SetReference(FDataSet, ds);
  // The name is cached so DataSetName still answers after Notification drops the dataset.
  if (ds) FDataSetName = ds->UserName();
}

std::string TfrxView::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TfrxView::SetDataSetName(const std::string& name) {
  FDataSetName = name;
  if (name.empty()) {
    SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
    return;
  }
  // The name is kept even when no dataset is found; DataSetName prefers a linked dataset's own
  // name over it.
  if (TfrxDataSet* ds = LookupDataSet(*this, name)) SetReference(FDataSet, ds);
}

void TfrxView::Notification(TfrxComponent* removed) {
  if (removed == FDataSet) FDataSet = nullptr;
}

void TfrxView::BeginDraw(double scaleX, double scaleY, double offsetX, double offsetY) {
  ScaleX = scaleX;
  ScaleY = scaleY;
  OffsetX = offsetX;
  OffsetY = offsetY;
  FrameWidth = Frame.Width() * scaleX;
  double l = AbsLeft(), t = AbsTop();
  X = deviceInt(offsetX + scaleX * l);
  Y = deviceInt(offsetY + scaleY * t);
  X1 = deviceInt(offsetX + scaleX * (l + Width()));
  Y1 = deviceInt(offsetY + scaleY * (t + Height()));
  // The scaled shadow width comes off the right and bottom: scale 1, width 100, shadow 4 gives DX
  // 96, so box plus shadow fit the original size.
  if (Frame.DropShadow) {
    X1 -= deviceInt(scaleX * Frame.ShadowWidth);
    Y1 -= deviceInt(scaleY * Frame.ShadowWidth);
  }
  DX = X1 - X;
  DY = Y1 - Y;
}

TfrxView::Rect TfrxView::BackgroundRect() const {
  Rect r{X, Y, X1, Y1};
  double w = Frame.Width() * ScaleX, h = Frame.Width() * ScaleY;
  auto rnd = deviceInt;
  if (Frame.Typ & ftLeft) r.Left -= rnd(w / 2);
  if (Frame.Typ & ftTop) r.Top -= rnd(h / 2);
  // Odd frame widths add a pixel on the right and bottom: width 1 at scale 1 gives 0 on the left
  // and 1 on the right.
  if (Frame.Typ & ftRight) r.Right += rnd(w / 2) + rnd(w) % 2;
  if (Frame.Typ & ftBottom) r.Bottom += rnd(h / 2) + rnd(h) % 2;
  return r;
}

void TfrxView::BeforePrint() {
  TfrxReportComponent::BeforePrint();
  // Saved before GetData expands them, so AfterPrint puts the template forms back for the next
  // row.
  FSavedTagStr = TagStr;
  FSavedHyperlinkValue = Hyperlink.Value;
  // Expressions of this view's row refer to it as Self.
  if (TfrxReport* r = Report()) r->SetScriptSelf(this);
}

void TfrxView::AfterPrint() {
  TagStr = FSavedTagStr;
  Hyperlink.Value = FSavedHyperlinkValue;
  TfrxReportComponent::AfterPrint();
}

void AlignViews(TfrxComponent& parent) {
  struct Entry {
    std::string Key;
    TfrxView* View;
  };
  std::vector<Entry> views;
  for (TfrxComponent* c : parent.Objects())
    if (auto* v = dynamic_cast<TfrxView*>(c)) {
      char buf[64];
      double l = v->Left();
      // The key is a sign flag then the fixed-width magnitude, so string order sorts nonnegative
      // Left values left to right: 12.5 gives "1    12.50"; all negative positions sort before
      // them.
      std::snprintf(buf, sizeof buf, "%c%9.2f", l >= 0 ? '1' : '0', l >= 0 ? l : -l);
      views.push_back({buf, v});
    }
  // A stable sort keeps child order for views whose keys are equal.
  std::stable_sort(views.begin(), views.end(), [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
  auto overlaps = [](TfrxView* a, TfrxView* b) {
    double t1 = a->AbsTop(), b1 = t1 + a->Height(), t2 = b->AbsTop(), b2 = t2 + b->Height();
    // Views are neighbours only when their vertical spans share more than 1e-4; spans that just
    // touch do not count.
    return std::min(b1, b2) - std::max(t1, t2) > 1e-4;
  };
  const int n = static_cast<int>(views.size());
  // This pass runs left to right so each view's left neighbour has already been placed.
  for (int i = 0; i < n; ++i) {
    TfrxView* v = views[static_cast<std::size_t>(i)].View;
    if (v->Align != baLeft && v->Align != baWidth) continue;
    TfrxView* nb = nullptr;
    for (int j = i - 1; j >= 0; --j) {
      TfrxView* c = views[static_cast<std::size_t>(j)].View;
      // A width-aligned view skips candidates now starting to its right.
      if (v->Align == baWidth && c->Left() > v->Left()) continue;
      if (overlaps(v, c)) {
        nb = c;
        break;
      }
    }
    // With no overlapping neighbour the view goes to the parent's left edge.
    v->SetLeft(nb ? nb->Left() + nb->Width() : 0);
  }
  // This pass runs right to left; a baWidth view keeps the left set above and stretches its right
  // edge to the next view or to the parent's width.
  for (int i = n - 1; i >= 0; --i) {
    TfrxView* v = views[static_cast<std::size_t>(i)].View;
    if (v->Align != baRight && v->Align != baWidth) continue;
    TfrxView* nb = nullptr;
    for (int j = i + 1; j < n; ++j) {
      TfrxView* c = views[static_cast<std::size_t>(j)].View;
      if (v->Align == baWidth && c->Left() + c->Width() < v->Left() + v->Width()) continue;
      if (overlaps(v, c)) {
        nb = c;
        break;
      }
    }
    double edge = nb ? nb->Left() : parent.Width();
    // Example: parent width 200, view width 50 and no neighbour give Left 150.
    if (v->Align == baRight) v->SetLeft(edge - v->Width());
    else v->SetWidth(edge - v->Left());
  }
  // Center, bottom and client are set last and ignore neighbours; client fills the whole parent.
  for (const Entry& e : views) {
    TfrxView* v = e.View;
    switch (v->Align) {
      case baCenter: v->SetLeft((parent.Width() - v->Width()) / 2); break;
      case baBottom: v->SetTop(parent.Height() - v->Height()); break;
      case baClient:
        v->SetLeft(0);
        v->SetTop(0);
        v->SetWidth(parent.Width());
        v->SetHeight(parent.Height());
        break;
      default: break;
    }
  }
}

// ---------------------------------------------------------------- memo

TfrxCustomMemoView::TfrxCustomMemoView() = default;
TfrxCustomMemoView::~TfrxCustomMemoView() = default;

void TfrxCustomMemoView::SetFlowTo(TfrxCustomMemoView* m) {
  // A memo cannot flow into itself; that becomes no flow target.
  if (m == this) m = nullptr;
  SetReference(FFlowTo, m);
}

void TfrxCustomMemoView::Notification(TfrxComponent* removed) {
  TfrxView::Notification(removed);
  if (removed == FFlowTo) FFlowTo = nullptr;
}

void TfrxCustomMemoView::SetStyle(const std::string& s) {
  FStyle = s;
  if (s.empty()) return;
  if (TfrxReport* r = Report())
    if (TfrxStyleItem* item = r->Styles.Find(s)) ApplyStyle(*item);
}

void TfrxCustomMemoView::ApplyStyle(const TfrxStyleItem& style) {
  if (style.ApplyFill) FillHolder = style.Fill;
  if (style.ApplyFont) SetFont(style.Font);
  if (style.ApplyFrame) Frame = style.Frame;
}

TfrxFormat& TfrxCustomMemoView::DisplayFormat() {
  if (Formats.Count() == 0) Formats.Add();
  return *Formats.At(0);
}

TfrxHighlight& TfrxCustomMemoView::Highlight() {
  if (Highlights.Count() == 0) Highlights.Add();
  return *Highlights.At(0);
}

double TfrxCustomMemoView::HorizontalInsets() const {
  double r = 2 * GapX;
  // Left and top count (width-1)/2, right and bottom width/2, the same split TextRect makes in
  // pixels; width 1 gives 0 and 0.5.
  if (Frame.Typ & ftLeft) r += (Frame.Width() - 1) / 2;
  if (Frame.Typ & ftRight) r += Frame.Width() / 2;
  if (Frame.DropShadow) r += Frame.ShadowWidth;
  return r;
}

double TfrxCustomMemoView::VerticalInsets() const {
  double r = 2 * GapY;
  if (Frame.Typ & ftTop) r += (Frame.Width() - 1) / 2;
  if (Frame.Typ & ftBottom) r += Frame.Width() / 2;
  if (Frame.DropShadow) r += Frame.ShadowWidth;
  return r;
}

TfrxView::Rect TfrxCustomMemoView::TextRect() const {
  auto rnd = deviceInt;
  double fw = Frame.Width();
  Rect r;
  r.Left = X + ((Frame.Typ & ftLeft) ? rnd((ScaleX * fw - 1) / 2) : 0) + rnd(ScaleX * GapX);
  r.Top = Y + ((Frame.Typ & ftTop) ? rnd((ScaleY * fw - 1) / 2) : 0) + rnd(ScaleY * GapY);
  r.Right = X1 - ((Frame.Typ & ftRight) ? rnd(ScaleX * fw / 2) : 0) - rnd(ScaleX * GapX) + 1;
  r.Bottom = Y1 - ((Frame.Typ & ftBottom) ? rnd(ScaleY * fw / 2) : 0) - rnd(ScaleY * GapY) + 1;
  return r;
}

void TfrxCustomMemoView::ApplyHighlight(const TfrxHighlight& h) {
  // Only the first highlight since the last restore saves state, so stacked highlights still
  // restore the memo's own look.
  if (!FSaved.Active) {
    FSaved.Active = true;
    FSaved.Fill = FillHolder;
    FSaved.Font = FFont;
    FSaved.Frame = Frame;
    FSaved.Visible = FVisible;
  }
  if (h.ApplyFont) FFont = h.Font;
  if (h.ApplyFill) FillHolder = h.Fill;
  if (h.ApplyFrame) Frame = h.Frame;
  // Visibility is taken from every highlight, unlike font, fill and frame.
  FVisible = h.Visible;
}

void TfrxCustomMemoView::ApplyActiveHighlight() {
  // Only the first highlight is checked.
  if (Highlights.Count() > 0 && Highlights.At(0)->Active) ApplyHighlight(*Highlights.At(0));
}

void TfrxCustomMemoView::RestoreHighlight() {
  // Without an earlier ApplyHighlight nothing changes, so AfterPrint can call this on every row.
  if (!FSaved.Active) return;
  FillHolder = FSaved.Fill;
  FFont = FSaved.Font;
  Frame = FSaved.Frame;
  FVisible = FSaved.Visible;
  FSaved.Active = false;
}

void TfrxCustomMemoView::BeforePrint() {
  TfrxView::BeforePrint();
  // Only memos not bound to a data field keep their template lines aside; AfterPrint puts them
  // back.
  if (!IsDataField()) TempMemo = Memo;
}

void TfrxCustomMemoView::AfterPrint() {
  if (!IsDataField()) Memo = TempMemo;
  RestoreHighlight();
  TfrxView::AfterPrint();
}

void TfrxCustomMemoView::InitPart() {
  PartMemo = Memo;
  PartLine = PartOffset = 0;
  PartLead.clear();
  FirstParaBreak = false;
  LastParaBreak = false;
}

namespace {
TfrxMemoLayout*& layoutSlot() {
  // One engine serves every memo in the process; until SetMemoLayout supplies one, CalcHeight,
  // NextPart, DrawPart and CalcWidth raise EReportError.
  static TfrxMemoLayout* layout = nullptr;
  return layout;
}
TfrxMemoLayout& requireLayout() {
  TfrxMemoLayout* l = layoutSlot();
  if (!l) throw EReportError("Text layout is not available");
  return *l;
}
}  // namespace

void SetMemoLayout(TfrxMemoLayout* layout) { layoutSlot() = layout; }
TfrxMemoLayout* MemoLayout() { return layoutSlot(); }

double TfrxCustomMemoView::CalcHeight() { return requireLayout().CalcHeight(*this); }
double TfrxCustomMemoView::NextPart() { return requireLayout().DrawPart(*this); }

double TfrxCustomMemoView::DrawPart() {
  // NextPart moves PartLine, PartOffset and PartLead past the drawn part; the rest then becomes
  // PartMemo itself and the cursor is reset to its start.
  const double unused = NextPart();
  PartMemo.Lines = PartRest();
  PartLine = PartOffset = 0;
  PartLead.clear();
  return unused;
}

std::vector<std::string> TfrxCustomMemoView::PartRest() const {
  const std::vector<std::string>& lines = PartMemo.Lines;
  if (PartLine >= lines.size()) return {};
  std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(PartLine), lines.end());
  // PartOffset is a byte offset into the line at PartLine; lines "ab","cd" with offset 1 and lead
  // "<b>" give "<b>b","cd".
  rest.front().erase(0, PartOffset);
  rest.front().insert(0, PartLead);
  return rest;
}

bool TfrxCustomMemoView::PartRestEmpty() const {
  const std::vector<std::string>& lines = PartMemo.Lines;
  if (PartLine >= lines.size()) return true;
  // Text remains when there is a lead or bytes past the offset; after that only later lines count,
  // and empty ones do not.
  if (!PartLead.empty() || lines[PartLine].size() > PartOffset) return false;
  return std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(PartLine) + 1, lines.end(),
                     [](const std::string& line) { return line.empty(); });
}
double TfrxCustomMemoView::CalcWidth() { return requireLayout().CalcWidth(*this); }

// ---------------------------------------------------------------- subreport

TfrxSubreport::~TfrxSubreport() = default;

void TfrxSubreport::SetPage(TfrxReportPage* p) { SetReference(FPage, p); }

void TfrxSubreport::Notification(TfrxComponent* removed) {
  TfrxView::Notification(removed);
  // A removed page clears the link, so the subreport stops referring to it.
  if (removed == FPage) FPage = nullptr;
}

}  // namespace fr
