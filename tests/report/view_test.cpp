// Views: alignment in the parent, device rectangles, insets, display formats,
// highlights and the derived appearance properties.
#include <gtest/gtest.h>

#include "report/memo_layout.h"
#include "report/report.h"

namespace fr {
namespace {

// Each row builds a TfrxFormat and checks FormatData. For example, the picture "#,##0.00" with
// decimal "," and thousand " " turns 1234.5 into "1 234,50". When both separators are empty, the
// picture row uses "," for thousands and "." for decimals. A null value prints as empty text, and
// "abc" under a numeric format is returned unchanged.
TEST(MemoFormat, FormatDataByKind) {
  // An empty dec or thousand leaves that separator at its default. With an empty thousand,
  // "#,##0.00" still groups with ",", as the "picture" row expects.
  struct Case {
    const char* what;
    int kind;
    const char* formatStr;
    const char* dec;
    const char* thousand;
    Variant value;
    const char* expected;
  };
  const Case cases[] = {
      {"null", fkNumeric, "%2.2f", "", "", Variant::Null(), ""},
      {"text", fkText, "", "", "", Variant(42), "42"},
      {"printf float", fkNumeric, "%2.2f", "", "", Variant(2.5), "2.50"},
      {"decimal separator", fkNumeric, "%2.2f", ",", "", Variant(2.5), "2,50"},
      {"integer format", fkNumeric, "%d", "", "", Variant(7), "7"},
      {"picture", fkNumeric, "#,##0.00", "", "", Variant(1234.5), "1,234.50"},
      {"picture with thousands", fkNumeric, "#,##0.00", ",", " ", Variant(1234.5), "1 234,50"},
      {"thousands only", fkNumeric, "#,##0.00", "", " ", Variant(1234567.5), "1 234 567.50"},
      {"leading zero picture", fkNumeric, "000", "", "", Variant(7), "007"},
      {"boolean true", fkBoolean, "Да,Нет", "", "", Variant(true), "Да"},
      {"boolean false", fkBoolean, "Да,Нет", "", "", Variant(false), "Нет"},
      {"boolean other", fkBoolean, "Да,Нет", "", "", Variant("x"), "Нет"},
      {"date", fkDateTime, "dd.mm.yyyy", "", "", Variant::Date(43061.5), "22.11.2017"},
      {"unformattable", fkNumeric, "%2.2f", "", "", Variant("abc"), "abc"},
  };
  // A fresh memo and format for each row, so no row sees what an earlier one set.
  for (const Case& c : cases) {
    TfrxMemoView m;
    TfrxFormat f;
    f.Kind = c.kind;
    f.FormatStr = c.formatStr;
    f.DecimalSeparator = c.dec;
    f.ThousandSeparator = c.thousand;
    // The format is passed in explicitly, so the memo's own Formats list plays no part here.
    EXPECT_EQ(m.FormatData(c.value, &f), c.expected) << c.what;
  }
}

// FormatData without a format argument creates the first display format on demand, so
// Formats.Count goes from 0 to 1. That first entry prints 3 as "3". Once it is switched to numeric
// "%2.1f", the same value gives "3.0".
TEST(MemoFormat, WithoutAFormatTheFirstDisplayFormatIsUsed) {
  TfrxMemoView m;
  EXPECT_EQ(m.Formats.Count(), 0);
  EXPECT_EQ(m.FormatData(Variant(3)), "3");
  EXPECT_EQ(m.Formats.Count(), 1);
  m.DisplayFormat().Kind = fkNumeric;
  m.DisplayFormat().FormatStr = "%2.1f";
  EXPECT_EQ(m.FormatData(Variant(3)), "3.0");
}

// The expected values fit this reading: both gaps counted twice, the left or top line adding half
// its width rounded down, and the right or bottom line adding half its width exactly. Row 3 gives
// 2*2 + trunc(1.5) = 5 and row 4 gives 2*2 + 1.5 = 5.5. The drop shadow in row 5 adds 4 on each
// axis: 4 + 0.5 + 4 = 8.5.
TEST(MemoInsets, FrameGapsAndShadowAddUp) {
  struct Case {
    double gapX, gapY, frameWidth;
    int typ;
    bool shadow;
    double horizontal, vertical;
  };
  const int all = ftLeft | ftRight | ftTop | ftBottom;
  const Case cases[] = {
      {5, 1, 1, all, false, 10.5, 2.5},
      {2, 1, 1, 0, false, 4, 2},
      {2, 1, 3, ftLeft | ftTop, false, 5, 3},
      {2, 1, 3, ftRight | ftBottom, false, 5.5, 3.5},
      {2, 1, 1, all, true, 8.5, 6.5},
  };
  for (const Case& c : cases) {
    TfrxMemoView m;
    m.GapX = c.gapX;
    m.GapY = c.gapY;
    m.Frame.SetWidth(c.frameWidth);
    m.Frame.Typ = c.typ;
    m.Frame.DropShadow = c.shadow;
    // The streamed typ and width identify which row failed.
    EXPECT_DOUBLE_EQ(m.HorizontalInsets(), c.horizontal) << c.typ << " " << c.frameWidth;
    EXPECT_DOUBLE_EQ(m.VerticalInsets(), c.vertical) << c.typ << " " << c.frameWidth;
  }
}

TEST(ViewDrawing, DeviceRectangleRoundsHalvesToEven) {
  TfrxChild band;
  band.SetBounds(0, 10.5, 100, 50);
  auto* m = new TfrxMemoView;
  m->SetParent(&band);
  m->SetBounds(2.5, 0, 10, 5);
  // With arguments 1, 1, 0, 0 the device rectangle equals the rounded absolute bounds.
  m->BeginDraw(1, 1, 0, 0);
  EXPECT_EQ(m->X, 2);   // 2.5 -> 2
  EXPECT_EQ(m->Y, 10);  // 10.5 -> 10
  EXPECT_EQ(m->X1, 12);
  EXPECT_EQ(m->Y1, 16);  // 15.5 -> 16
  EXPECT_EQ(m->DX, 10);
  m->Frame.DropShadow = true;
  // With 2, 2, 1, 1 the edges fit value*2+1: the left is 2.5*2+1 = 6, the right is 12.5*2+1 = 26
  // and the bottom is 15.5*2+1 = 32. The shadow then pulls the right and bottom in by 8.
  m->BeginDraw(2, 2, 1, 1);
  EXPECT_EQ(m->X, 6);
  EXPECT_EQ(m->X1, 26 - 8);
  EXPECT_EQ(m->Y1, 32 - 8);
}

// A 3-unit frame on all sides with gaps 5 and 1. The text rectangle is inset by the gap plus part
// of the line, and the background reaches out under the line.
TEST(ViewDrawing, TextAndBackgroundRectanglesFollowTheFrame) {
  TfrxMemoView m;
  m.SetBounds(0, 0, 100, 20);
  m.GapX = 5;
  m.GapY = 1;
  m.Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  m.Frame.SetWidth(3);
  m.BeginDraw(1, 1, 0, 0);
  // Left and top add trunc(1.5) = 1 of the line plus the gap. Right and bottom subtract round(1.5)
  // = 2 plus the gap, then add 1.
  auto t = m.TextRect();
  EXPECT_EQ(t.Left, 0 + 1 + 5);
  EXPECT_EQ(t.Top, 0 + 1 + 1);
  EXPECT_EQ(t.Right, 100 - 2 - 5 + 1);  // round(1.5) = 2
  EXPECT_EQ(t.Bottom, 20 - 2 - 1 + 1);
  // The background extends 2 beyond the left and top. At the right and bottom it reaches the edge
  // plus 2 plus 1.
  auto b = m.BackgroundRect();
  EXPECT_EQ(b.Left, -2);
  EXPECT_EQ(b.Top, -2);
  EXPECT_EQ(b.Right, 100 + 2 + 1);
  EXPECT_EQ(b.Bottom, 20 + 2 + 1);
  // With no frame lines the background matches the memo's own bounds, 0 to 100.
  m.Frame.Typ = 0;
  b = m.BackgroundRect();
  EXPECT_EQ(b.Left, 0);
  EXPECT_EQ(b.Right, 100);
}

// One view's bounds and alignment, used both as input and as the expected result.
struct Placed {
  double left, top, width, height;
  int align;
};

// Builds a parentW x parentH band, adds one memo per entry in input order, runs AlignViews once
// and reads the bounds back in that same order.
std::vector<Placed> align(const std::vector<Placed>& in, double parentW = 200, double parentH = 100) {
  TfrxChild band;
  band.SetBounds(0, 0, parentW, parentH);
  std::vector<TfrxMemoView*> views;
  for (const Placed& p : in) {
    auto* m = new TfrxMemoView;
    m->SetParent(&band);
    m->SetBounds(p.left, p.top, p.width, p.height);
    m->Align = p.align;
    views.push_back(m);
  }
  // Alignment runs only after every view is in place, so each view can see all of its neighbours.
  AlignViews(band);
  std::vector<Placed> out;
  // The output keeps input order, so row i of a case is always compared with view i, whatever
  // order AlignViews works in.
  for (auto* m : views) out.push_back({m->Left(), m->Top(), m->Width(), m->Height(), m->Align});
  return out;
}

// baLeft moves a view to the right edge of the nearest view on its row (10+30 = 40) or to 0. A
// neighbour spanning tops 0..10 does not affect a view at top 20. baRight gives 200-20 = 180, or
// 150-20 = 130 against a neighbour. baWidth stretches from 40 to 150, a width of 110. baCenter
// gives (200-50)/2 = 75, baBottom gives 100-10 = 90, and baClient fills 200x100.
TEST(ViewAlign, ViewsPlaceThemselvesAgainstNeighbours) {
  struct Case {
    const char* what;
    std::vector<Placed> in;
    std::vector<Placed> out;
  };
  const Case cases[] = {
      {"left without neighbour", {{50, 0, 20, 10, baLeft}}, {{0, 0, 20, 10, baLeft}}},
      {"left against neighbour",
       {{10, 0, 30, 10, baNone}, {90, 5, 20, 10, baLeft}},
       {{10, 0, 30, 10, baNone}, {40, 5, 20, 10, baLeft}}},
      {"left ignores views on other rows",
       {{10, 0, 30, 10, baNone}, {90, 20, 20, 10, baLeft}},
       {{10, 0, 30, 10, baNone}, {0, 20, 20, 10, baLeft}}},
      {"right without neighbour", {{0, 0, 20, 10, baRight}}, {{180, 0, 20, 10, baRight}}},
      {"right against neighbour",
       {{0, 0, 20, 10, baRight}, {150, 0, 30, 10, baNone}},
       {{130, 0, 20, 10, baRight}, {150, 0, 30, 10, baNone}}},
      {"width fills the gap",
       {{10, 0, 30, 10, baNone}, {60, 0, 5, 10, baWidth}, {150, 0, 20, 10, baNone}},
       {{10, 0, 30, 10, baNone}, {40, 0, 110, 10, baWidth}, {150, 0, 20, 10, baNone}}},
      {"center", {{0, 0, 50, 10, baCenter}}, {{75, 0, 50, 10, baCenter}}},
      {"bottom", {{0, 0, 50, 10, baBottom}}, {{0, 90, 50, 10, baBottom}}},
      {"client", {{5, 5, 5, 5, baClient}}, {{0, 0, 200, 100, baClient}}},
      {"negative lefts come first",
       {{-5, 0, 20, 10, baNone}, {-50, 0, 10, 10, baNone}, {100, 0, 10, 10, baLeft}},
       // Sorted -5, -50, 100: the nearest earlier neighbour of the last one is the -50 view.
       {{-5, 0, 20, 10, baNone}, {-50, 0, 10, 10, baNone}, {-40, 0, 10, 10, baLeft}}},
  };
  for (const Case& c : cases) {
    auto got = align(c.in);
    // ASSERT ends the case before a shorter result could be indexed out of range.
    ASSERT_EQ(got.size(), c.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].left, c.out[i].left) << c.what << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].top, c.out[i].top) << c.what << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].width, c.out[i].width) << c.what << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].height, c.out[i].height) << c.what << " #" << i;
    }
  }
}

// A leading "@" selects a page number and a leading "#" an anchor, with the prefix stripped from
// Value. Anything else, including the empty string, is a URL kept whole.
TEST(ViewProperties, UrlPicksTheHyperlinkKind) {
  struct Case {
    const char* url;
    int kind;
    const char* value;
  };
  for (Case c : {Case{"@12", hkPageNumber, "12"}, Case{"#top", hkAnchor, "top"},
                 Case{"http://x", hkURL, "http://x"}, Case{"", hkURL, ""}}) {
    TfrxMemoView m;
    m.SetURL(c.url);
    EXPECT_EQ(m.Hyperlink.Kind, c.kind) << c.url;
    EXPECT_EQ(m.Hyperlink.Value, c.value) << c.url;
  }
}

// With a solid fill, SetColor writes the brush and makes it bsSolid. With a gradient, SetColor is
// ignored and Color reports the channel-wise midpoint: (0x00 + 0xFE)/2 = 0x7F. A glass fill
// reports clNone.
TEST(ViewProperties, ColourAndBrushStyleWriteOnlyABrush) {
  TfrxShapeView v;
  v.SetColor(0x0000FF);
  EXPECT_EQ(v.Color(), 0x0000FFu);
  EXPECT_EQ(v.FillHolder.BrushStyle(), bsSolid);
  v.FillHolder.SetFillType(ftGradient);
  auto* g = dynamic_cast<TfrxGradientFill*>(&v.FillHolder.Fill());
  g->StartColor = 0x000000;
  g->EndColor = 0x0000FE;
  v.SetColor(0x123456);  // ignored for a gradient
  EXPECT_EQ(v.Color(), 0x00007Fu);
  // A gradient is not a brush, so the brush style reads as bsClear.
  EXPECT_EQ(v.FillHolder.BrushStyle(), bsClear);
  v.FillHolder.SetFillType(ftGlass);
  EXPECT_EQ(v.Color(), clNone);
}

// Each of the three frame setters writes all four lines. A copy's lines point back to the copy,
// not to the frame it was copied from.
TEST(ViewProperties, FrameSettersReachEveryLine) {
  TfrxFrame f;
  f.SetColor(5);
  f.SetStyle(fsDot);
  f.SetWidth(2.5);
  for (const TfrxFrameLine* l : {&f.LeftLine, &f.TopLine, &f.RightLine, &f.BottomLine}) {
    EXPECT_EQ(l->Color, 5u);
    EXPECT_EQ(l->Style, fsDot);
    EXPECT_EQ(l->Width, 2.5);
  }
  TfrxFrame copy = f;
  EXPECT_EQ(copy.LeftLine.Frame(), &copy);
}

// Angles are normalized into 0..359: 360 becomes 0, 450 becomes 90, and -90 wraps up to 270.
TEST(ViewProperties, RotationIsKeptModulo360) {
  TfrxMemoView m;
  for (auto [in, out] : {std::pair{90, 90}, {360, 0}, {450, 90}, {-90, 270}}) {
    m.SetRotation(in);
    EXPECT_EQ(m.Rotation(), out) << in;
  }
}

// BeforePrint records the text, bounds and TagStr. AfterPrint restores them and also resets the
// highlighted font colour, fill and visibility to clBlack, clNone and visible. InitPart then
// splits the restored template text into PartMemo.
TEST(MemoOutput, AfterPrintPutsTheTemplateBack) {
  TfrxMemoView m;
  m.SetBounds(1, 2, 3, 4);
  m.SetText("[Описание]");
  m.TagStr = "tag";
  auto& h = m.Highlight();
  h.Font.Color = 255;
  h.Fill.Brush()->BackColor = 0x00FF00;
  h.Visible = false;
  // BeforePrint must run before any change, since its snapshot is what AfterPrint returns to.
  m.BeforePrint();
  m.SetText("ВВ-ЗАРН-10");
  m.SetBounds(10, 20, 30, 40);
  m.TagStr = "changed";
  // A highlight with Visible false hides the memo while it is applied.
  m.ApplyHighlight(h);
  EXPECT_EQ(m.Font().Color, 255u);
  EXPECT_EQ(m.Color(), 0x00FF00u);
  EXPECT_FALSE(m.Visible());
  m.AfterPrint();
  EXPECT_EQ(m.Text(), "[Описание]");
  EXPECT_DOUBLE_EQ(m.Left(), 1);
  EXPECT_DOUBLE_EQ(m.Height(), 4);
  EXPECT_EQ(m.TagStr, "tag");
  EXPECT_EQ(m.Font().Color, clBlack);
  EXPECT_EQ(m.Color(), clNone);
  EXPECT_TRUE(m.Visible());
  // InitPart reads the text as AfterPrint left it, so PartMemo holds the template and not the
  // printed value.
  m.InitPart();
  EXPECT_EQ(m.PartMemo.Joined(), "[Описание]");
}

// ApplyFill alone is not enough: the fill colour 7 reaches the memo only after Active is set.
TEST(MemoOutput, ActiveHighlightAppliesOnlyWhenActive) {
  TfrxMemoView m;
  m.Highlight().ApplyFill = true;
  m.Highlight().Fill.Brush()->BackColor = 7;
  m.ApplyActiveHighlight();
  EXPECT_EQ(m.Color(), clNone);
  m.Highlight().Active = true;
  m.ApplyActiveHighlight();
  EXPECT_EQ(m.Color(), 7u);
}

// A layout that returns fixed numbers, so the memo's delegation can be checked. Height is the
// memo's own height plus 1.
struct FixedLayout : TfrxMemoLayout {
  double CalcHeight(TfrxCustomMemoView& m) override { return m.Height() + 1; }
  double CalcWidth(TfrxCustomMemoView&) override { return 42; }
  double DrawPart(TfrxCustomMemoView&) override { return 3; }
};

// A memo cannot measure itself without a layout and throws EReportError. Once one is set,
// CalcHeight gives 10+1 = 11, and CalcWidth and DrawPart return the layout's values. A line view
// needs no layout: its height is its own 5 and DrawPart gives 0.
TEST(MemoOutput, MeasuringNeedsTheTextLayoutEngine) {
  TfrxMemoView m;
  m.SetHeight(10);
  SetMemoLayout(nullptr);
  EXPECT_THROW(m.CalcHeight(), EReportError);
  FixedLayout layout;
  SetMemoLayout(&layout);
  EXPECT_DOUBLE_EQ(m.CalcHeight(), 11);
  EXPECT_DOUBLE_EQ(m.CalcWidth(), 42);
  EXPECT_DOUBLE_EQ(m.DrawPart(), 3);
  // The layout is cleared before the local FixedLayout goes out of scope, so the setting never
  // points at a destroyed object.
  SetMemoLayout(nullptr);
  TfrxLineView line;
  line.SetHeight(5);
  EXPECT_DOUBLE_EQ(line.CalcHeight(), 5);
  EXPECT_DOUBLE_EQ(line.DrawPart(), 0);
}

}  // namespace
}  // namespace fr
