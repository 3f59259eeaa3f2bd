#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/memo_layout.h"
#include "platform/raster_canvas.h"
#include "platform/temp_file.h"
#include "report/views.h"
#include "tests/support/raster_probe.h"

namespace fr {
namespace {

using test::ink;

class MemoLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallMemoLayout(); }

  std::unique_ptr<TfrxMemoView> memo(double width, double height, std::vector<std::string> lines) {
    auto m = std::make_unique<TfrxMemoView>();
    m->SetBounds(0, 0, width, height);
    TFont f;  // Arial 10 pt at 96 pixels per inch
    f.Charset = 204;
    m->SetFont(f);
    m->Memo.Lines = std::move(lines);
    return m;
  }
};

bool isDark(TPixel p) { return p.R < 100 && p.G < 100 && p.B < 100; }

TEST_F(MemoLayoutTest, InsetsFollowGapsFrameAndShadow) {
  struct Case {
    const char* name;
    double gapX, gapY;
    int typ;
    double frameWidth;
    bool shadow;
    double horizontal, vertical;
  } cases[] = {
      {"gaps 5/1, 1 px frame all round", 5, 1, ftLeft | ftRight | ftTop | ftBottom, 1, false, 10.5, 2.5},
      {"defaults, no frame", 2, 1, 0, 1, false, 4, 2},
      {"2 px frame left and top only", 2, 1, ftLeft | ftTop, 2, false, 4.5, 2.5},
      {"2 px frame right and bottom only", 2, 1, ftRight | ftBottom, 2, false, 5, 3},
      {"drop shadow adds its width", 2, 1, 0, 1, true, 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = memo(100, 20, {});
    m->GapX = c.gapX;
    m->GapY = c.gapY;
    m->Frame.Typ = c.typ;
    m->Frame.SetWidth(c.frameWidth);
    m->Frame.DropShadow = c.shadow;
    EXPECT_DOUBLE_EQ(m->HorizontalInsets(), c.horizontal);
    EXPECT_DOUBLE_EQ(m->VerticalInsets(), c.vertical);
  }
}

TEST_F(MemoLayoutTest, CalcHeightIsLayoutHeightPlusInsetsRoundedHalfToEven) {
  const int all = ftLeft | ftRight | ftTop | ftBottom;
  const std::string longLine = "Номинальное напряжение выключателя тридцать пять киловольт";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    double width, gapY;
    int typ;
    bool autoWidth;
    double expected;
  } cases[] = {
      // 15.28 + 2.5 = 17.78
      {"one line, framed", {"Масса"}, 200, 1, all, false, 18},
      // 30.56 + 2.5 = 33.06
      {"two lines, framed", {"Масса", "Ток"}, 200, 1, all, false, 33},
      // 15.28 + 2
      {"one line, no frame", {"Масса"}, 200, 1, 0, false, 17},
      {"long line wraps into three lines", {longLine}, 200, 1, all, false, 48},
      {"AutoWidth lays out on one wide line", {longLine}, 200, 1, all, true, 18},
      {"empty source line still takes a line", {""}, 200, 1, all, false, 18},
      // no lines: only the insets, 2.5 and 3.5, halves to even
      {"no text, insets 2.5", {}, 200, 1.25, 0, false, 2},
      {"no text, insets 3.5", {}, 200, 1.75, 0, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = memo(c.width, 20, c.lines);
    m->GapX = 5;
    m->GapY = c.gapY;
    m->Frame.Typ = c.typ;
    m->AutoWidth = c.autoWidth;
    EXPECT_DOUBLE_EQ(m->CalcHeight(), c.expected);
  }
}

TEST_F(MemoLayoutTest, CalcHeightLeavesDrawStateAlone) {
  auto m = memo(200, 20, {"Масса"});
  m->SetLeft(30);
  m->BeginDraw(2, 2, 7, 9);
  const int x = m->X, y = m->Y, x1 = m->X1, y1 = m->Y1;
  m->CalcHeight();
  m->DrawPart();
  EXPECT_EQ(m->X, x);
  EXPECT_EQ(m->Y, y);
  EXPECT_EQ(m->X1, x1);
  EXPECT_EQ(m->Y1, y1);
  EXPECT_DOUBLE_EQ(m->ScaleX, 2);
  EXPECT_DOUBLE_EQ(m->OffsetY, 9);
}

// The engine applies only growth under smActualHeight, so a one-line memo of
// the usual design height must not ask for more.
TEST_F(MemoLayoutTest, OneLineMemoNeedsNoMoreThanItsDesignHeight) {
  auto m = memo(200, 18.9, {"Вакуумный выключатель"});
  m->StretchMode = smActualHeight;
  EXPECT_LE(m->CalcHeight(), m->Height());
}

TEST_F(MemoLayoutTest, CalcWidthMeasuresOneUnwrappedLinePlusInsets) {
  auto shortMemo = memo(40, 20, {"Ток"});
  auto longMemo = memo(40, 20, {"Ток", "Номинальное напряжение выключателя"});
  const double shortWidth = shortMemo->CalcWidth();
  const double longWidth = longMemo->CalcWidth();
  EXPECT_EQ(shortWidth, std::round(shortWidth));
  EXPECT_GT(shortWidth, shortMemo->HorizontalInsets());
  // Widest line counts, and it is not wrapped at the memo's own width.
  EXPECT_GT(longWidth, 150);
  EXPECT_GT(longWidth, shortWidth);
  auto empty = memo(40, 20, {});
  EXPECT_DOUBLE_EQ(empty->CalcWidth(), 4);
}

TEST_F(MemoLayoutTest, AutoWidthSetsWidthAndKeepsTheAlignedEdge) {
  struct Case {
    int hAlign;
    const char* name;
  } cases[] = {{haLeft, "left edge stays"}, {haRight, "right edge stays"}, {haCenter, "centre stays"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = memo(300, 20, {"Масса, кг"});
    m->SetLeft(100);
    m->AutoWidth = true;
    m->HAlign = c.hAlign;
    const double expected = m->CalcWidth();
    ApplyMemoAutoWidth(*m);
    EXPECT_DOUBLE_EQ(m->Width(), expected);
    EXPECT_LT(m->Width(), 300);
    const double w = m->Width();
    const double expectedLeft = c.hAlign == haLeft ? 100 : c.hAlign == haRight ? 400 - w : 250 - w / 2;
    EXPECT_DOUBLE_EQ(m->Left(), expectedLeft);
  }
  auto off = memo(300, 20, {"Масса"});
  ApplyMemoAutoWidth(*off);
  EXPECT_DOUBLE_EQ(off->Width(), 300);
}

// Runs the parts the way the engine does.
struct Part {
  std::vector<std::string> lines;
  bool cutInParagraph;
  double unused;
};

std::vector<Part> split(TfrxCustomMemoView& m) {
  std::vector<Part> parts;
  m.InitPart();
  for (int guard = 0; guard < 50; ++guard) {
    const double unused = m.DrawPart();
    parts.push_back({m.Memo.Lines, m.LastParaBreak, unused});
    if (m.PartMemo.Count() == 0) break;
    m.FirstParaBreak = m.LastParaBreak;
  }
  return parts;
}

TEST_F(MemoLayoutTest, DrawPartSplitsWithNothingLostOrDuplicated) {
  const std::vector<std::string> source = {
      "Вакуумный выключатель серии ВБЭ-35 предназначен для коммутации электрических цепей",
      "Привод пружинный, напряжение питания 220 В",
      "",
      "Климатическое исполнение УХЛ1",
  };
  // Text rectangle 50 px high: 3 lines of 15.28 px, 50 - 45.84 left below.
  auto m = memo(180, 50, source);
  const std::vector<Part> parts = split(*m);
  ASSERT_GE(parts.size(), 2u);
  ASSERT_EQ(m->PartMemo.Count(), 0) << "still not placed after " << parts.size() << " parts";
  EXPECT_NEAR(parts[0].unused, 50 - 3 * (83 / 6.25 + 2), 1e-9);

  // A part cut inside a paragraph keeps the blank at the cut, so its last
  // line and the next part's first line join back without a separator. The
  // layout reads an empty line as one blank.
  std::vector<std::string> joined;
  bool continues = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i));
    EXPECT_FALSE(parts[i].lines.empty());
    for (std::size_t k = 0; k < parts[i].lines.size(); ++k) {
      if (k == 0 && continues)
        joined.back() += parts[i].lines[k];
      else
        joined.push_back(parts[i].lines[k]);
    }
    continues = parts[i].cutInParagraph;
  }
  EXPECT_TRUE(parts[0].cutInParagraph);
  std::vector<std::string> expected = source;
  expected[2] = " ";
  EXPECT_EQ(joined, expected);
}

TEST_F(MemoLayoutTest, DrawPartEdgeCases) {
  // Not one line fits: the whole height is reported and the text waits.
  auto tiny = memo(180, 10, {"Масса", "Ток"});
  tiny->InitPart();
  EXPECT_DOUBLE_EQ(tiny->DrawPart(), 10);
  EXPECT_EQ(tiny->Memo.Count(), 0);
  EXPECT_EQ(tiny->PartMemo.Lines, (std::vector<std::string>{"Масса", "Ток"}));

  // Everything fits: nothing is left over and no paragraph is cut.
  auto fits = memo(180, 60, {"Масса", "Ток"});
  fits->InitPart();
  fits->DrawPart();
  EXPECT_EQ(fits->Memo.Lines, (std::vector<std::string>{"Масса", "Ток"}));
  EXPECT_EQ(fits->PartMemo.Count(), 0);
  EXPECT_FALSE(fits->LastParaBreak);

  // Cut between whole paragraphs: no paragraph break flagged.
  auto lines = memo(180, 34, {"Один", "Два", "Три"});
  lines->InitPart();
  lines->DrawPart();
  EXPECT_EQ(lines->Memo.Lines, (std::vector<std::string>{"Один", "Два"}));
  EXPECT_EQ(lines->PartMemo.Lines, (std::vector<std::string>{"Три"}));
  EXPECT_FALSE(lines->LastParaBreak);

  auto empty = memo(180, 30, {});
  empty->InitPart();
  EXPECT_DOUBLE_EQ(empty->DrawPart(), 30);
  EXPECT_EQ(empty->PartMemo.Count(), 0);
}

TEST_F(MemoLayoutTest, DrawShowsBackgroundFrameUnderlinesAndText) {
  auto m = memo(220, 70, {"Опросный лист на вакуумный выключатель 35 кВ", "Масса, кг"});
  m->SetBounds(10, 10, 220, 70);
  m->GapX = 5;
  m->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  m->SetColor(0x00E0FFFF);  // light yellow, red in the low byte
  TRasterCanvas canvas(240, 90);
  DrawMemo(*m, canvas);

  // Frame on every side, fill inside, white outside.
  EXPECT_TRUE(isDark(canvas.PixelAt(10, 50)));
  EXPECT_TRUE(isDark(canvas.PixelAt(230, 50)));
  EXPECT_TRUE(isDark(canvas.PixelAt(100, 10)));
  EXPECT_TRUE(isDark(canvas.PixelAt(100, 80)));
  TPixel fill = canvas.PixelAt(225, 75);
  EXPECT_EQ(fill.R, 0xFF);
  EXPECT_EQ(fill.G, 0xFF);
  EXPECT_EQ(fill.B, 0xE0);
  EXPECT_EQ(canvas.PixelAt(5, 5).B, 0xFF);

  // Text inside the text rectangle: wrapped into three lines.
  const TfrxView::Rect tr = m->TextRect();
  TRect box = ink(canvas, TRect{tr.Left, tr.Top, tr.Right, tr.Bottom});
  ASSERT_LE(box.Left, box.Right);
  EXPECT_LE(box.Left, tr.Left + 2);
  EXPECT_GT(box.Bottom - box.Top, 2 * 15);

  if (const char* out = std::getenv("MEMO_LAYOUT_PNG")) {
    std::string error;
    EXPECT_TRUE(canvas.SavePNG(out, &error)) << error;
  }

  // Underlines: ruled rows across the whole memo where the text has gaps.
  auto u = memo(220, 70, {"Масса"});
  u->SetBounds(10, 10, 220, 70);
  u->Underlines = true;
  TRasterCanvas ruled(240, 90);
  DrawMemo(*u, ruled);
  // The first at 10 + (1 - 2 + 1 + 15.28) = 25.28, then every 15.28 px above the bottom (80).
  std::vector<int> rows;
  for (int y = 11; y < 80; ++y)
    if (isDark(ruled.PixelAt(200, y)) && isDark(ruled.PixelAt(100, y))) rows.push_back(y);
  EXPECT_EQ(rows, (std::vector<int>{25, 41, 56, 71}));

  // A line height of zero or less must not keep ruling forever.
  auto neg = memo(220, 70, {"Масса"});
  neg->Underlines = true;
  neg->LineSpacing = -20;
  TRasterCanvas any(240, 90);
  DrawMemo(*neg, any);
}

TEST_F(MemoLayoutTest, DrawReplacesTotalPagesWithoutChangingTheMemo) {
  auto withPlaceholder = memo(200, 20, {"Лист [TotalPages#]"});
  withPlaceholder->TotalPages = 12;
  auto plain = memo(200, 20, {"Лист 12"});
  TRasterCanvas a(200, 20), b(200, 20);
  DrawMemo(*withPlaceholder, a);
  DrawMemo(*plain, b);
  EXPECT_EQ(ink(a, TRect{0, 0, 200, 20}), ink(b, TRect{0, 0, 200, 20}));
  EXPECT_EQ(withPlaceholder->Memo.Lines[0], "Лист [TotalPages#]");
}


// Broken templates: every operation completes and the text survives a split.
TEST_F(MemoLayoutTest, OddGeometryAndFontsDoNotBreakTheOperations) {
  struct Case {
    const char* name;
    const char* fontName;
    int fontSize;
    double width, height, gapX, gapY, lineSpacing;
  } cases[] = {
      {"unknown font", "Нет такого шрифта", 10, 120, 40, 2, 1, 2},
      {"zero font size", "Arial", 0, 120, 40, 2, 1, 2},
      {"negative font size", "Arial", -8, 120, 40, 2, 1, 2},
      {"gaps wider than the memo", "Arial", 10, 10, 8, 30, 20, 2},
      {"zero-sized memo", "Arial", 10, 0, 0, 2, 1, 2},
      {"negative line spacing", "Arial", 10, 120, 40, 2, 1, -30},
  };
  const std::vector<std::string> text = {"Вакуумный выключатель ВБЭ-35", "", "Масса"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = memo(c.width, c.height, text);
    TFont f = m->Font();
    f.Name = c.fontName;
    f.Size = c.fontSize;
    m->SetFont(f);
    m->GapX = c.gapX;
    m->GapY = c.gapY;
    m->LineSpacing = c.lineSpacing;
    m->Underlines = true;
    m->Frame.Typ = ftLeft | ftTop;
    EXPECT_GE(m->CalcWidth(), 0);
    m->CalcHeight();
    TRasterCanvas canvas(60, 60);
    DrawMemo(*m, canvas);

    m->InitPart();
    m->DrawPart();
    std::string placed = m->Memo.Text() + m->PartMemo.Text();
    std::string all;
    for (const auto& l : text) all += l;
    std::erase(placed, ' ');
    std::erase(placed, '\r');
    std::erase(placed, '\n');
    std::erase(all, ' ');
    EXPECT_EQ(placed, all);
  }
}


TEST_F(MemoLayoutTest, FrameSidesStylesAndFills) {
  // Memo at (10, 10)-(110, 50), no text; probes just inside each edge.
  struct Case {
    const char* name;
    int typ;
    int style;
    std::uint32_t frameColor;
    int brushStyle;
    std::uint32_t backColor;
    bool left, right, top, bottom;
    bool filled;
  } cases[] = {
      {"left and bottom only", ftLeft | ftBottom, fsSolid, clBlack, bsSolid, clNone, true, false, false, true, false},
      {"right and top only", ftRight | ftTop, fsSolid, clBlack, bsSolid, clNone, false, true, true, false, false},
      {"no frame colour draws nothing", ftLeft | ftRight | ftTop | ftBottom, fsSolid, clNone, bsSolid, clNone, false,
       false, false, false, false},
      {"solid brush fills", 0, fsSolid, clBlack, bsSolid, 0x00FF0000, false, false, false, false, true},
      {"clear brush does not fill", 0, fsSolid, clBlack, bsClear, 0x00FF0000, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = memo(100, 40, {});
    m->SetBounds(10, 10, 100, 40);
    m->Frame.Typ = c.typ;
    m->Frame.SetStyle(c.style);
    m->Frame.SetColor(c.frameColor);
    m->FillHolder.SetBrushStyle(c.brushStyle);
    m->SetColor(c.backColor);
    TRasterCanvas canvas(120, 60);
    DrawMemo(*m, canvas);
    EXPECT_EQ(isDark(canvas.PixelAt(10, 30)), c.left);
    EXPECT_EQ(isDark(canvas.PixelAt(110, 30)), c.right);
    EXPECT_EQ(isDark(canvas.PixelAt(60, 10)), c.top);
    EXPECT_EQ(isDark(canvas.PixelAt(60, 50)), c.bottom);
    const TPixel inside = canvas.PixelAt(60, 30);
    EXPECT_EQ(inside.B == 0xFF && inside.R == 0 && inside.G == 0, c.filled);
  }

  // A double frame: two lines with a gap between them on each side.
  auto d = memo(100, 40, {});
  d->SetBounds(10, 10, 100, 40);
  d->Frame.Typ = ftLeft;
  d->Frame.SetStyle(fsDouble);
  TRasterCanvas canvas(120, 60);
  DrawMemo(*d, canvas);
  std::vector<int> dark;
  for (int x = 5; x < 16; ++x)
    if (isDark(canvas.PixelAt(x, 30))) dark.push_back(x);
  ASSERT_EQ(dark.size(), 2u);
  EXPECT_GT(dark[1] - dark[0], 1);

  // AutoWidth applies when the memo is drawn.
  auto a = memo(100, 20, {"Ток"});
  a->AutoWidth = true;
  TRasterCanvas small(120, 30);
  DrawMemo(*a, small);
  EXPECT_LT(a->Width(), 40);
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

// The engine splits a memo by moving on in its text (NextPart); DrawPart
// hands the rest over as text and starts from it afresh. Both must give the
// same parts: the cut found as a position in the source (a line, a byte in
// it, the tags the rest opens with) is where the rest as text would begin.
TEST_F(MemoLayoutTest, MovingOnInTheTextGivesThePartsOfCopyingTheRest) {
  std::string paragraph;  // long enough that only a prefix of it is read per part
  for (int i = 0; paragraph.size() < 12000; ++i)
    paragraph += (i % 7 ? "выключатель " : "<b>ВВУ-35 <i>УХЛ1</i></b> ") + std::to_string(i) + " ";
  std::string words;
  for (int i = 0; i < 120; ++i) words += "электрооборудование ";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    bool tags, wordBreak;
    double height;
  } cases[] = {
      {"paragraphs, an empty line, trailing tabs",
       {"Вакуумный выключатель серии ВБЭ-35 предназначен для коммутации", "", "Привод пружинный\t\t", "УХЛ1"},
       false, false, 50},
      {"long paragraph, then a short one", {paragraph, "хвост"}, false, false, 300},
      {"long paragraph with tags open at the cuts", {paragraph, "<u>хвост"}, true, false, 300},
      {"hyphenated long words", {words}, false, true, 80},
      {"bytes that are not UTF-8", {"abc \xff\xfe def ghi \xd0 jkl mno pqr stu vwx yz \x80\x80 end of it"}, false, false,
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto moving = memo(150, c.height, c.lines), copying = memo(150, c.height, c.lines);
    for (auto* m : {moving.get(), copying.get()}) {
      m->AllowHTMLTags = c.tags;
      m->WordBreak = c.wordBreak;
      m->InitPart();
    }
    int parts = 0;
    for (; parts < 1000; ++parts) {
      SCOPED_TRACE("part " + std::to_string(parts));
      const double unused = moving->NextPart();
      ASSERT_DOUBLE_EQ(unused, copying->DrawPart());
      ASSERT_EQ(moving->Memo.Lines, copying->Memo.Lines);
      ASSERT_EQ(moving->LastParaBreak, copying->LastParaBreak);
      ASSERT_EQ(moving->PartRest(), copying->PartMemo.Lines);
      if (copying->PartMemo.Count() == 0) break;
      moving->FirstParaBreak = moving->LastParaBreak;
      copying->FirstParaBreak = copying->LastParaBreak;
    }
    EXPECT_GE(parts, 2);
    EXPECT_TRUE(moving->PartRestEmpty());
    EXPECT_EQ(moving->PartLine, c.lines.size());
  }
}

}  // namespace
}  // namespace fr
