/*
 * Checks the raster canvas: filling and framing rectangles, lines, nested clips, text placement by
 * font metrics and advances, and PNG saving. Colours are integers with red in the low byte, and
 * clNone means nothing is drawn. Pixels are read back through PixelAt and measured with inkBox.
 */
#include "platform/raster_canvas.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/temp_file.h"

namespace fr {
namespace {

// Dark means drawn, opaque enough to count and below half intensity in every channel, so
// antialiased edges and white do not count.
bool isDark(const TPixel& p) { return p.A > 0 && p.R < 128 && p.G < 128 && p.B < 128; }

// Bounding box of the non-white pixels.
TRect inkBox(const TRasterCanvas& c) {
  // The box starts inverted, so a canvas with no ink gives Left greater than Right, and any pixel
  // below 200 in one channel widens it.
  TRect box{c.Width(), c.Height(), -1, -1};
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      TPixel p = c.PixelAt(x, y);
      if (p.R < 200 || p.G < 200 || p.B < 200) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x);
        box.Bottom = std::max(box.Bottom, y);
      }
    }
  return box;
}

TEST(RasterCanvas, FillsFramesAndLinesInPlatformColours) {
  TRasterCanvas c(40, 30);
  // Rectangles are Left, Top, Right, Bottom; column 9 lies just left of the fill and must stay
  // white.
  c.FillRect({10, 5, 20, 15}, 0x0000FF);  // red in the low byte
  TPixel p = c.PixelAt(12, 7);
  EXPECT_EQ(p.R, 255);
  EXPECT_EQ(p.G, 0);
  EXPECT_EQ(p.B, 0);
  EXPECT_EQ(c.PixelAt(9, 7).R, 255);  // white outside
  EXPECT_EQ(c.PixelAt(9, 7).G, 255);

  c.FillRect({0, 0, 40, 30}, clNone);  // no colour: nothing drawn
  EXPECT_EQ(c.PixelAt(12, 7).G, 0);

  c.FrameRect({25, 20, 35, 28}, 0xFF0000);  // blue frame, one pixel
  EXPECT_EQ(c.PixelAt(25, 24).B, 255);
  EXPECT_EQ(c.PixelAt(25, 24).R, 0);
  EXPECT_EQ(c.PixelAt(30, 24).R, 255);  // inside stays white

  c.Line(0, 2, 39, 2, clBlack);
  EXPECT_TRUE(isDark(c.PixelAt(5, 2)));
  EXPECT_FALSE(isDark(c.PixelAt(5, 1)));
  EXPECT_FALSE(isDark(c.PixelAt(5, 3)));
}

TEST(RasterCanvas, TransparentBackgroundAndOutsidePixels) {
  TRasterCanvas c(4, 4, clNone);
  EXPECT_EQ(c.PixelAt(1, 1).A, 0);
  EXPECT_EQ(c.PixelAt(-1, 0).A, 0);
  EXPECT_EQ(c.PixelAt(4, 0).A, 0);
  TRasterCanvas tiny(0, -5);
  EXPECT_EQ(tiny.Width(), 1);
  EXPECT_EQ(tiny.Height(), 1);
}

TEST(RasterCanvas, ClippingNestsAndUnwinds) {
  TRasterCanvas c(20, 20);
  c.PushClip({0, 0, 10, 10});
  // The second clip intersects with the first, giving 5..10 on both axes, so only pixel 7,7 of the
  // three checked is inside.
  c.PushClip({5, 5, 20, 20});
  c.FillRect({0, 0, 20, 20}, clBlack);
  c.PopClip();
  EXPECT_TRUE(isDark(c.PixelAt(7, 7)));
  EXPECT_FALSE(isDark(c.PixelAt(3, 3)));
  EXPECT_FALSE(isDark(c.PixelAt(12, 12)));
  c.FillRect({0, 0, 4, 4}, clBlack);  // back to the outer clip
  EXPECT_TRUE(isDark(c.PixelAt(1, 1)));
  c.PopClip();
  // Popping an empty clip stack must be a no-op; afterwards the whole canvas is drawable again.
  c.PopClip();  // an extra pop is harmless
  c.FillRect({15, 15, 20, 20}, clBlack);
  EXPECT_TRUE(isDark(c.PixelAt(17, 17)));
}

TEST(RasterCanvas, TextSitsInItsCellAtTheGivenAdvances) {
  TRasterCanvas c(200, 40);
  c.SetFont({"Arial", -20, 0, clBlack, 204});
  std::vector<int> adv;
  c.CharAdvances(U"HHH", adv);
  ASSERT_EQ(adv.size(), 3u);
  EXPECT_EQ(adv[0], c.TextWidth(U"H"));
  // A -20 font gives a 20-pixel em, and 20 × 1.117 = 22.34 rounds to 22.
  EXPECT_EQ(c.TextHeight(), 22);  // 1117 per 1000 of the em, rounded
  c.TextOut(10, 5, U"HHH");
  TRect ink = inkBox(c);
  EXPECT_GE(ink.Left, 10);
  EXPECT_LE(ink.Left, 13);
  EXPECT_LE(ink.Right, 10 + adv[0] * 3);
  // Cap height of "H" (0.688 em) above the baseline at 5 + 0.905 em.
  EXPECT_NEAR(ink.Top, 5 + 18 - 14, 1);
  EXPECT_NEAR(ink.Bottom, 5 + 18 - 1, 1);

  TRasterCanvas spread(200, 40);
  spread.SetFont({"Arial", -20, 0, clBlack, 204});
  std::vector<int> wide = {50, 50, 50};
  spread.TextOut(10, 5, U"HHH", &wide);
  EXPECT_GT(inkBox(spread).Right, 110);  // the third H starts at 110
}

TEST(RasterCanvas, AnyTextDrawsWithoutCrashing) {
  TRasterCanvas c(400, 40);
  const std::u32string samples[] = {U"Опросный лист", U"Ångström façade", U"αβγ ΔΣΩ", U"中文字符",
                                    U"שלום עולם", U"مرحبا بالعالم", U"a\u0301e\u0308", U"😀", U""};
  for (bool rtl : {false, true})
    for (const auto& s : samples) {
      c.SetFont({"Arial", -16, fsUnderline | fsStrikeOut, clBlack, 1});
      c.TextOut(0, 0, s, nullptr, rtl);
      // An advance list shorter than the text must not be read past its end.
      std::vector<int> few = {3};  // fewer advances than characters: the font's own are used
      c.TextOut(0, 20, s, &few, rtl);
    }
  c.SetFont({"Arial", 0, 0, clBlack, 1});
  c.TextOut(0, 0, U"zero height");
  c.SetFont({"Arial", -12, 0, clNone, 1});
  c.TextOut(0, 0, U"no colour");
}

TEST(RasterCanvas, SavesPngWholeOrNotAtAll) {
  TRasterCanvas c(8, 8);
  c.FillRect({0, 0, 4, 4}, clBlack);
  TTempFile tmp("fr_png");
  std::string err;
  ASSERT_TRUE(c.SavePNG(tmp.FileName(), &err)) << err;
  std::ifstream in(tmp.FileName(), std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1A\n");
  // A successful save leaves no ".tmp" file behind; a failed save must report the path in the
  // error and create no file.
  EXPECT_FALSE(std::filesystem::exists(tmp.FileName() + ".tmp"));

  const std::string bad = "/nonexistent-dir/picture.png";
  EXPECT_FALSE(c.SavePNG(bad, &err));
  EXPECT_NE(err.find(bad), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
}  // namespace fr
