/*
 * Draws memo text with TfrxDrawText onto a TRasterCanvas and checks the result through ink, the
 * bounding box of dark pixels, against expectations for alignment, justification, indent,
 * clipping, zoom and rotation. The draw helper fixes the font (Arial, size 10, charset 204) and
 * applies one Memo in a single Lock/Unlock pass: font, options, gaps, dimensions, text, then
 * DrawText. Later tests feed degenerate fonts and rectangles that only have to complete, and the
 * last one writes a PNG of four aligned frames.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "engine/text_layout.h"
#include "platform/raster_canvas.h"
#include "platform/temp_file.h"
#include "tests/support/raster_probe.h"

namespace fr {
namespace {

using test::ink;


// Defaults are left and top alignment, clipping on, no tags or word breaking, and scale 1, so
// brace-initialised cases only name what differs.
struct Memo {
  std::vector<std::string> lines;
  TRect rect;
  int hAlign = haLeft;
  int vAlign = vaTop;
  bool clipped = true, tags = false, wordBreak = false;
  double paragraphGap = 0, scale = 1;
  std::uint8_t style = 0;
  int rotation = 0;
};

// Lays the memo out at scale 1 and draws it at its scale, the way a memo does.
void draw(TDeviceCanvas& canvas, const Memo& m, TfrxDrawText& dt) {
  TFont f;
  f.Name = "Arial";
  f.Size = 10;
  f.Style = m.style;
  f.Charset = 204;
  dt.Lock();
  dt.SetFont(f);
  // The memo's tags, rotation, clipped and wordBreak fields go in their fixed argument positions;
  // the other flags stay the same for every test.
  dt.SetOptions(true, m.tags, m.rotation, true, m.clipped, m.wordBreak, false);
  dt.SetGaps(2, 0, m.paragraphGap);
  // The device rectangle is the layout rectangle multiplied by scale and truncated. For example,
  // scale 2 turns {10,10,310,110} into {20,20,620,220], while the layout itself still uses rect at
  // scale 1.
  TRect device{int(m.rect.Left * m.scale), int(m.rect.Top * m.scale), int(m.rect.Right * m.scale),
               int(m.rect.Bottom * m.scale)};
  dt.SetDimensions(m.rect, device, 1, m.scale, m.scale);
  dt.SetText(m.lines);
  dt.DrawText(canvas, m.hAlign, m.vAlign);
  dt.Unlock();
}

const char* kParagraph =
    "Вакуумный выключатель серии ВБЭ-35 предназначен для коммутации электрических цепей "
    "при нормальных и аварийных режимах в сетях трёхфазного переменного тока частотой 50 Гц.";

TEST(DrawText, HorizontalAlignmentOfOneLine) {
  const TRect rect{10, 10, 310, 40};
  for (int align : {haLeft, haRight, haCenter}) {
    SCOPED_TRACE(int(align));
    TRasterCanvas c(320, 50);
    TfrxDrawText dt;
    // Brace initialisation sets only lines, rect and hAlign here.
    Memo m{{"Опросный лист"}, rect, align};
    draw(c, m, dt);
    // CalcWidth is read after drawing, and the measured ink width must match it within 3 pixels.
    const double width = dt.CalcWidth();
    TRect box = ink(c, {0, 0, 320, 50});
    ASSERT_GE(box.Right, box.Left) << "nothing drawn";
    switch (align) {
      case haLeft: EXPECT_NEAR(box.Left, rect.Left, 2); break;
      case haRight: EXPECT_NEAR(box.Right, rect.Right, 3); break;
      // For centred text, the left and right margins between ink and rectangle must be equal
      // within 3 pixels.
      default: EXPECT_NEAR(box.Left - rect.Left, rect.Right - box.Right, 3); break;
    }
    EXPECT_NEAR(box.Right - box.Left, width, 3);
    EXPECT_GE(box.Top, rect.Top);
    // The ink must lie within the first 16 pixels of the rectangle, one line's height.
    EXPECT_LE(box.Bottom, rect.Top + 16);
  }
}

TEST(DrawText, JustifiedLinesFillTheWidthExceptEachParagraphsLast) {
  const TRect rect{10, 10, 310, 200};
  TRasterCanvas c(320, 210);
  TfrxDrawText dt;
  draw(c, {{kParagraph, "Второй абзац."}, rect, haBlock}, dt);
  // Text() exposes the laid-out lines with their Flags, and flLastInParagraph chooses which edge
  // check applies to each line.
  const auto& lines = dt.Text();
  ASSERT_GE(lines.size(), 3u);
  int y = rect.Top;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    // Line advance at scale 1: 13 + 2 pixels, one extra pixel now and then to keep to 15.28.
    TRect box = ink(c, {0, y + 1, 320, y + 14});
    ASSERT_GE(box.Right, box.Left);
    EXPECT_NEAR(box.Left, rect.Left, 2);
    if (lines[i].Flags & flLastInParagraph)
      EXPECT_LT(box.Right, rect.Right - 30) << "last line of a paragraph stays left-aligned";
    else
      EXPECT_NEAR(box.Right, rect.Right, 3) << "justified to the right edge";
    // Advances of 15, 15, 15 and 16 repeat, so four lines move 61 pixels, 15.25 each on average.
    y += i % 4 == 3 ? 16 : 15;
  }
}

TEST(DrawText, VerticalAlignmentAndFirstLineIndent) {
  const TRect rect{10, 10, 310, 110};
  struct Case { int align; int top, bottom; };
  // The expected bands are 16 pixels tall: top at 10, bottom ending at the rectangle's bottom of
  // 110, and centred on 60, the middle of 10 and 110.
  const Case cases[] = {{vaTop, 10, 26}, {vaBottom, 94, 110}, {vaCenter, 52, 68}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.align));
    TRasterCanvas c(320, 120);
    TfrxDrawText dt;
    Memo m{{"Строка"}, rect, haLeft, k.align};
    m.paragraphGap = 40;
    draw(c, m, dt);
    TRect box = ink(c, {0, 0, 320, 120});
    EXPECT_GE(box.Top, k.top);
    EXPECT_LE(box.Bottom, k.bottom);
    // The paragraph gap of 40 shows up as a first-line indent, moving the ink's left edge 40
    // pixels right.
    EXPECT_NEAR(box.Left, rect.Left + 40, 2);
  }
}

TEST(DrawText, ClippingKeepsTextInsideItsRectangle) {
  for (bool clipped : {true, false}) {
    SCOPED_TRACE(clipped);
    TRasterCanvas c(200, 100);
    TfrxDrawText dt;
    // The long word is wider than the 40-pixel rectangle, and three more lines fall below its
    // bottom at 40, so ink from y 42 down can appear only when clipping is off.
    Memo m{{"ОченьДлинноеСловоБезПробелов", "вторая", "третья", "четвёртая"}, {20, 20, 60, 40}};
    m.clipped = clipped;
    draw(c, m, dt);
    TRect outside = ink(c, {0, 42, 200, 100});
    EXPECT_EQ(outside.Right >= outside.Left, !clipped);
  }
}

TEST(DrawText, ZoomedDrawingKeepsTheLayoutsLineBreaksAndProportions) {
  TRasterCanvas small(330, 120), big(660, 240);
  TfrxDrawText a, b;
  Memo m{{kParagraph}, {10, 10, 310, 110}};
  draw(small, m, a);
  m.scale = 2;
  draw(big, m, b);
  // Layout happens at scale 1, so both scales must wrap the same way.
  EXPECT_EQ(a.WrappedText(), b.WrappedText());
  // The probe bands hold the first line: 10 to 24 at scale 1 and doubled, 20 to 48, at scale 2.
  // Halving the large width must match the small one.
  TRect s = ink(small, {0, 10, 330, 24}), l = ink(big, {0, 20, 660, 48});
  EXPECT_NEAR((l.Right - l.Left) / 2.0, s.Right - s.Left, 3);
}

TEST(DrawText, StyledRunsAndAnyScriptDrawWithoutCrashing) {
  TRasterCanvas c(400, 300);
  TfrxDrawText dt;
  Memo m{{"<b>bold</b> <i>italic</i> <u>under</u> <strike>strike</strike> H<sub>2</sub>O x<sup>2</sup>",
          "<font color=\"#FF0000\">красный</font> <font color=navy>navy</font>", "中文 שלום مرحبا Ελληνικά 😀"},
         {5, 5, 395, 295}};
  m.tags = true;
  draw(c, m, dt);
  TRect box = ink(c, {0, 0, 400, 300});
  EXPECT_GE(box.Right, box.Left);
  // The same object is redrawn with each alignment and no tags; only completion is checked, not
  // pixels.
  for (int a : {haLeft, haRight, haCenter, haBlock}) {
    m.hAlign = a;
    m.tags = false;
    draw(c, m, dt);
  }
  TfrxDrawText empty;
  // An empty line list must draw without failing.
  draw(c, {{}, {0, 0, 10, 10}}, empty);  // no lines: nothing to draw
}

TEST(DrawText, RotatedTextTurnsAroundTheRectangleCentre) {
  struct Case { int rotation; bool tall; };
  const Case cases[] = {{0, false}, {90, true}, {180, false}, {270, true}, {45, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rotation);
    TRasterCanvas c(200, 200);
    TfrxDrawText dt;
    // Sideways text is laid out along the rectangle's height.
    const bool sideways = k.rotation == 90 || k.rotation == 270;
    // Either rectangle is 160 by 20 pixels, laid on its side for 90 and 270, and centred on the
    // canvas point (100,100).
    Memo m{{"Опросный лист"}, sideways ? TRect{90, 20, 110, 180} : TRect{20, 90, 180, 110}, haCenter, vaCenter};
    m.rotation = k.rotation;
    draw(c, m, dt);
    ASSERT_EQ(dt.Text().size(), 1u);
    TRect box = ink(c, {0, 0, 200, 200});
    ASSERT_GE(box.Right, box.Left);
    const int w = box.Right - box.Left, h = box.Bottom - box.Top;
    // The 45-degree case is only drawn; its geometry is not checked.
    if (k.rotation % 90 == 0) {
      EXPECT_EQ(h > w, k.tall);
      EXPECT_NEAR((box.Left + box.Right) / 2.0, 100, 3);
      EXPECT_NEAR((box.Top + box.Bottom) / 2.0, 100, 3);
    }
  }
}

TEST(DrawText, DegenerateFontsAndRectanglesNeitherCrashNorHang) {
  struct Case { int size; TRect rect; };
  const Case cases[] = {
      {0, {0, 0, 100, 100}},   {-5, {0, 0, 100, 100}},  {400, {0, 0, 100, 100}},
      {10, {0, 0, 0, 0}},      {10, {50, 50, 10, 10}},  {10, {-100000, -100000, 100000, 100000}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    TRasterCanvas c(120, 120);
    TfrxDrawText dt;
    TFont f;
    f.Size = k.size;
    dt.SetFont(f);
    dt.SetOptions(true, true, 0, true, true, true, false);
    dt.SetGaps(2, 1, 3);
    dt.SetDimensions(k.rect, k.rect);
    dt.SetText({kParagraph, "", "<b>x</b>"});
    // Even a zero, negative or huge font, or an empty, inverted or huge rectangle, still yields at
    // least one laid-out line.
    EXPECT_FALSE(dt.Text().empty());
    dt.CalcWidth();
    dt.UnusedSpace();
    for (int a : {haLeft, haRight, haCenter, haBlock}) dt.DrawText(c, a, vaCenter);
    bool paraBreak = false;
    dt.GetOutBoundsText(paraBreak);
  }
}

// A picture of wrapped, aligned paragraphs to look at; written where
// FR_TEXT_LAYOUT_PNG points, else to a temporary file.
TEST(DrawText, PictureOfAlignedParagraphs) {
  TRasterCanvas c(640, 520);
  TfrxDrawText dt;
  const char* captions[] = {"haLeft", "haRight", "haCenter", "haBlock"};
  const int aligns[] = {haLeft, haRight, haCenter, haBlock};
  for (int i = 0; i < 4; ++i) {
    // A 2 by 2 grid of frames, each 305 by 240 pixels, for example 10..315 by 10..250 for the
    // first and 325..630 by 260..500 for the last.
    const TRect frame{10 + (i % 2) * 315, 10 + (i / 2) * 250, 315 + (i % 2) * 315, 250 + (i / 2) * 250};
    c.FrameRect(frame, 0x808080);
    Memo m{{std::string("<b>") + captions[i] + "</b>", kParagraph,
            "Второй абзац с отступом первой строки и переносами: электромагнитный привод."},
           {frame.Left + 5, frame.Top + 3, frame.Right - 5, frame.Bottom - 3},
           aligns[i]};
    m.tags = true;
    m.wordBreak = true;
    m.paragraphGap = 15;
    draw(c, m, dt);
    // The same TfrxDrawText is reused for all four frames, and each frame must lay out at least
    // six lines.
    EXPECT_GE(dt.Text().size(), 6u);
  }
  const char* env = std::getenv("FR_TEXT_LAYOUT_PNG");
  TTempFile tmp("fr_text_layout");
  // The environment variable is used only when it is set and not empty; otherwise the temporary
  // file's name is used.
  const std::string file = env && *env ? env : tmp.FileName();
  std::string err;
  EXPECT_TRUE(c.SavePNG(file, &err)) << err;
}

}  // namespace
}  // namespace fr
