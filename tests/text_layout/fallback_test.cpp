// Characters the memo's font lacks are measured and drawn with the font that
// has them, so lines wrap by the widths the PDF and the raster canvas draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "engine/text_layout.h"
#include "platform/font_service.h"
#include "platform/raster_canvas.h"
#include "tests/support/raster_probe.h"

namespace fr {
namespace {

constexpr int kEm = 83;  // 10 pt at the layout resolution

struct Script {
  const char* name;
  std::u32string text;
};

const Script kScripts[] = {
    {"Chinese", U"北京电力设备有限公司"},
    {"Arabic", U"شركة الكهرباء"},
    {"Hindi", U"नमस्ते दुनिया"},
};

const TFontFace& arialFace() { return *ResolveFont("Arial", 0).Face; }

TEST(FallbackFonts, MeasureWithTheFaceThatHasTheCharacters) {
  const TFontFace& arial = arialFace();
  for (const Script& s : kScripts) {
    SCOPED_TRACE(s.name);
    const TFontFace* fallback = FallbackFace(arial, 0, s.text[0]);
    if (!fallback) {
      ADD_FAILURE() << "no installed font has " << s.name << " (fonts-wqy-microhei, fonts-noto-core)";
      continue;
    }
    EXPECT_TRUE(fallback->HasGlyph(s.text[0]));
    EXPECT_TRUE(fallback->HasTrueTypeOutlines());
    std::vector<TFaceRun> runs;
    SplitByFace(arial, 0, s.text, runs);
    ASSERT_EQ(runs.size(), 1u) << "blanks inside the text stay with its face";
    EXPECT_EQ(runs[0].Face, fallback);

    // The words measure as the fallback face shapes them, not as boxes.
    std::vector<int> viaArial(s.text.size()), direct(s.text.size());
    ShapedAdvances(arial, 0, s.text, kEm, viaArial.data());
    ShapedAdvances(*fallback, 0, s.text, kEm, direct.data());
    EXPECT_EQ(viaArial, direct);
    const int box = arial.CharAdvance(0xFFFF, kEm);
    int sum = 0, boxes = 0;
    for (int w : viaArial) sum += w, boxes += box;
    EXPECT_NE(sum, boxes);
  }
}

TEST(FallbackFonts, MixedLineSwitchesFaceAndBack) {
  const TFontFace& arial = arialFace();
  const std::u32string text = U"ООО «北京» ltd";
  std::vector<TFaceRun> runs;
  SplitByFace(arial, 0, text, runs);
  std::vector<const TFontFace*> faceAt(text.size());
  for (const TFaceRun& r : runs)
    for (std::size_t i = r.Start; i < r.Start + r.Length; ++i) faceAt[i] = r.Face;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'北' || text[i] == U'京') {
      EXPECT_EQ(faceAt[i], FallbackFace(arial, 0, text[i])) << i;
    } else if (text[i] != U' ' && text[i] != U'»') {  // blanks and punctuation may stay with the face before them
      EXPECT_EQ(faceAt[i], &arial) << i;
    }
  }
}

// A character no installed font has stays with the memo's face and its box.
TEST(FallbackFonts, UnknownCharacterKeepsTheBox) {
  const TFontFace& arial = arialFace();
  const char32_t unassigned = 0x10FFFD;  // private use, plane 16
  EXPECT_EQ(FallbackFace(arial, 0, unassigned), nullptr);
  std::vector<TFaceRun> runs;
  SplitByFace(arial, 0, std::u32string(U"a") + unassigned, runs);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Face, &arial);
}

TEST(FallbackFonts, LayoutWrapsByTheFallbackWidths) {
  TfrxDrawText& dt = TfrxDrawText::Shared();
  dt.Lock();
  TFont font;
  font.Name = "Arial";
  font.Size = 10;
  dt.SetFont(font);
  dt.SetOptions(true, false, 0, true, true, false, false);
  dt.SetGaps(0, 0, 0);
  const std::u32string han = U"电力设备有限公司";
  std::vector<int> adv(han.size());
  ShapedAdvances(arialFace(), 0, han, dt.LayoutFontHeight(), adv.data());
  int four = 0;
  for (int i = 0; i < 4; ++i) four += adv[static_cast<std::size_t>(i)];
  // Room for four characters and a half: the line breaks after the fourth.
  const int width = static_cast<int>((four + adv[4] / 2) / 6.25);
  dt.SetDimensions({0, 0, width, 100}, {0, 0, width, 100});
  dt.SetText({U32ToUtf8(han)});
  ASSERT_EQ(dt.Text().size(), 2u) << dt.WrappedText();
  EXPECT_EQ(dt.Text()[0].Str, han.substr(0, 4));
  dt.Unlock();
}

// The raster canvas draws fallback glyphs, not boxes: the memo font's
// rendering of the text has the ink of the fallback face's own rendering
// (on the memo font's baseline).
TEST(FallbackFonts, RasterCanvasDrawsWithTheFallbackFace) {
  const TFontFace* wqy = FallbackFace(arialFace(), 0, U'北');
  ASSERT_NE(wqy, nullptr);
  auto inkOf = [](const std::string& family, std::u32string_view text) {
    TRasterCanvas c(200, 60);
    c.SetFont({family, -20, 0, clBlack, DEFAULT_CHARSET});
    c.TextOut(4, 10, text);
    return test::ink(c, {0, 0, 200, 60});
  };
  const TRect viaArial = inkOf("Arial", U"北京"), direct = inkOf(wqy->FamilyName(), U"北京");
  ASSERT_LE(viaArial.Left, viaArial.Right) << "nothing drawn";
  EXPECT_EQ(viaArial.Left, direct.Left);
  EXPECT_EQ(viaArial.Right, direct.Right);
  EXPECT_EQ(viaArial.Height(), direct.Height());
  const TRect boxes = inkOf("Arial", U"\U0010FFFD\U0010FFFD");
  EXPECT_NE(viaArial.Right - viaArial.Left, boxes.Right - boxes.Left);
}

}  // namespace
}  // namespace fr
