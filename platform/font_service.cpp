/*
 * Opens TrueType and OpenType faces through FreeType and HarfBuzz, resolves report font names to
 * installed files through fontconfig, and measures and shapes text with them. A process-wide
 * registry owns every opened face, caches name resolutions and per-character fallback choices, and
 * hands out references to faces it never removes before its destructor. Each face caches nominal
 * glyphs, advances per em size and shaped words. These caches and the shared scratch buffers are
 * used under the recursive text layout lock that the measuring and shaping entry points take. Line
 * shaping splits text into runs by face and bidirectional level, puts the runs in visual order,
 * and shapes each word on its own with kerning off, so a word's glyphs do not depend on the words
 * around it.
 */
#include "platform/font_service.h"
#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <fribidi.h>
#include <hb.h>
#include <hb-aat.h>
#include <hb-ot.h>

namespace fr {

std::recursive_mutex& TextLayoutMutex() {
  static std::recursive_mutex m;
  return m;
}

int TShapedText::Width() const {
  int w = 0;
  for (int a : Advances) w += a;
  return w;
}

namespace {

// Marks an advance slot not yet computed, so that a real advance of 0 is still cached.
constexpr int kNoAdvance = INT_MIN;
constexpr char32_t kMaxChar = 0x10FFFF;

// Converts design units to pixels, rounded to nearest: e.g. 1229 units at em 13 and upem 2048 give
// 7.8, hence 8.
int scaleUnits(double v, int em, int upem) { return static_cast<int>(std::lround(v * em / upem)); }

// Advances of one em size, in pages of 256 characters filled on first use.
struct SizeCache {
  int em = 0;
  std::vector<std::unique_ptr<std::array<int, 256>>> pages;
  // Holds one null page pointer per 256 code points up to U+10FFFF, 4352 in all; a page is
  // allocated only when a character in it is measured.
  explicit SizeCache(int e) : em(e), pages((kMaxChar >> 8) + 1) {}
};

// Pairs a high surrogate with a following low one, e.g. D83D DE00 gives U+1F600; a lone surrogate
// goes to AppendUtf8 as it stands, and an odd final byte is dropped.
std::string utf16beToUtf8(const FT_Byte* p, FT_UInt len) {
  std::string out;
  for (FT_UInt i = 0; i + 1 < len; i += 2) {
    char32_t c = (p[i] << 8) | p[i + 1];
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < len) {
      char32_t lo = (p[i + 2] << 8) | p[i + 3];
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Name ID from the font's name table, Windows Unicode records first.
std::string sfntName(FT_Face face, FT_UShort nameId) {
  std::string mac;
  FT_UInt n = FT_Get_Sfnt_Name_Count(face);
  // A Windows US-English record is returned at once. Otherwise the first Macintosh record is kept
  // byte for byte, without conversion, and returned after the scan; with neither, the result is
  // empty.
  for (FT_UInt i = 0; i < n; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(face, i, &rec) != 0 || rec.name_id != nameId) continue;
    if (rec.platform_id == TT_PLATFORM_MICROSOFT && rec.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES)
      return utf16beToUtf8(rec.string, rec.string_len);
    if (rec.platform_id == TT_PLATFORM_MACINTOSH && mac.empty())
      mac.assign(reinterpret_cast<const char*>(rec.string), rec.string_len);
  }
  return mac;
}

// The language fontconfig should cover for a Windows character set.
const char* charsetLang(int charset) {
  // Maps Windows character set codes to fontconfig language tags; any other code, DEFAULT_CHARSET
  // included, adds no language to the pattern.
  switch (charset) {
    case 204: return "ru";
    case 161: return "el";
    case 162: return "tr";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 238: return "pl";
    case 222: return "th";
    case 163: return "vi";
    case 128: return "ja";
    case 129: return "ko";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    default: return nullptr;
  }
}

}  // namespace

// Whether the face substitutes glyphs of plain text by default (ligatures,
// contextual alternates), or lays text out with tables HarfBuzz reads
// instead of GSUB.
static bool hasLigatureFeatures(hb_face_t* face) {
  if (hb_aat_layout_has_substitution(face)) return true;
  hb_tag_t tags[64];
  unsigned offset = 0, count = 0;
  // Fetches tags 64 at a time from offset; a page of fewer than 64 ends the loop, so a list of
  // exactly 64 takes one more call that returns none.
  do {
    count = 64;
    hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, offset, &count, tags);
    for (unsigned i = 0; i < count; ++i)
      for (hb_tag_t t : {HB_TAG('l', 'i', 'g', 'a'), HB_TAG('c', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't'),
                         HB_TAG('r', 'l', 'i', 'g'), HB_TAG('r', 'c', 'l', 't')})
        if (tags[i] == t) return true;
    offset += count;
  } while (count == 64);
  return false;
}

// Text fonts map no glyph to a tab, so it would be measured and drawn as the
// missing-glyph box; memo text treats it as a blank.
static char32_t asDrawn(char32_t ch) { return ch == U'\t' ? U' ' : ch; }

// One glyph of a shaped word, in font design units; the cluster counts
// from the word's first character.
struct UnitGlyph {
  // Glyph id and cluster come as HarfBuzz reports them; the advance and offsets stay unscaled
  // until a caller multiplies them by em / upem.
  std::uint32_t glyph = 0, cluster = 0;
  std::int32_t advance = 0, xOffset = 0, yOffset = 0;
};

// The transparent hash and equality let the word caches be searched with a u32string_view without
// building a std::u32string key.
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::u32string_view v) const { return std::hash<std::u32string_view>{}(v); }
};
struct ViewEqual {
  using is_transparent = void;
  bool operator()(std::u32string_view a, std::u32string_view b) const { return a == b; }
};
using WordCache = std::unordered_map<std::u32string, std::vector<UnitGlyph>, ViewHash, ViewEqual>;

struct TFontFace::Impl {
  std::string file;
  int index = 0;
  std::string family, style, fullName, psName;
  bool bold = false, italic = false;
  FT_Face ft = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;  // scaled to design units
  int upem = 1000;
  bool dataRead = false;
  std::vector<std::uint8_t> data;
  // Advance caches, one per em pixel size; lastSize short-cuts the common run of calls at a single
  // size.
  std::vector<std::unique_ptr<SizeCache>> sizes;
  SizeCache* lastSize = nullptr;
  int glyphCount = 0;
  // Set when the face has a non-empty glyf table; Fallback refuses faces without one.
  bool trueTypeOutlines = false;
  // True when the face has no ligature or contextual substitution; only then may nominalWord,
  // ShapedAdvances and shapeLine take their nominal fast paths.
  bool simpleScriptsNominal = false;
  // Glyphs of the characters, in pages of 256 filled on first use.
  mutable std::vector<std::unique_ptr<std::array<std::uint32_t, 256>>> glyphPages =
      std::vector<std::unique_ptr<std::array<std::uint32_t, 256>>>((kMaxChar >> 8) + 1);
  // Shaped words by direction (0 left to right, 1 right to left).
  WordCache words[2];
  // Counts the glyphs held across both word caches; shapeWord clears both when adding a word would
  // pass kWordCacheGlyphs.
  std::size_t cachedGlyphs = 0;

  // Releases in reverse order of creation: the HarfBuzz font before its face, and the face before
  // its blob.
  ~Impl() {
    if (hbFont) hb_font_destroy(hbFont);
    if (hbFace) hb_face_destroy(hbFace);
    if (blob) hb_blob_destroy(blob);
    if (ft) FT_Done_Face(ft);
  }

  // Searches the sizes seen so far. The returned reference stays valid because each SizeCache is
  // owned by a unique_ptr, so growing sizes does not move it.
  SizeCache& sizeCache(int em) {
    if (lastSize && lastSize->em == em) return *lastSize;
    for (auto& s : sizes)
      if (s->em == em) return *(lastSize = s.get());
    sizes.push_back(std::make_unique<SizeCache>(em));
    return *(lastSize = sizes.back().get());
  }

  // Tabs are looked up as spaces. The first miss in a page fills all 256 entries with nominal
  // glyphs, 0 meaning none, so later calls in that page cost one array read. Characters beyond
  // U+10FFFF give 0.
  std::uint32_t glyph(char32_t ch) const {
    ch = asDrawn(ch);
    if (ch > kMaxChar) return 0;
    auto& page = glyphPages[ch >> 8];
    if (!page) {
      page = std::make_unique<std::array<std::uint32_t, 256>>();
      const char32_t first = ch & ~char32_t(0xFF);
      for (char32_t k = 0; k < 256; ++k) {
        hb_codepoint_t g = 0;
        (*page)[k] = hb_font_get_nominal_glyph(hbFont, first + k, &g) ? g : 0;
      }
    }
    return (*page)[ch & 0xFF];
  }

  // Whether shaping the word gives the characters' own glyphs and advances:
  // no ligature-forming features in the face, and only characters of simple
  // left-to-right scripts that the face has, without marks.
  bool nominalWord(std::u32string_view word) const {
    if (!simpleScriptsNominal) return false;
    for (char32_t c : word)
      if (!simpleChar(c)) return false;
    return true;
  }
  bool simpleChar(char32_t c) const {
    // Qualifies characters below U+0590, outside the two combining-mark ranges in that span, that
    // the face has: e.g. a precomposed 'é' qualifies, while a combining acute U+0301 does not.
    return c < 0x590 && !(c >= 0x300 && c < 0x370) && !(c >= 0x483 && c <= 0x489) && glyph(c) != 0;
  }

  int advance(char32_t ch, int em) {
    // Characters beyond U+10FFFF are measured as U+FFFD; glyph maps a tab to a space, so a tab
    // measures like a space.
    if (ch > kMaxChar) ch = 0xFFFD;
    SizeCache& sc = sizeCache(em);
    auto& page = sc.pages[ch >> 8];
    if (!page) {
      page = std::make_unique<std::array<int, 256>>();
      page->fill(kNoAdvance);
    }
    int& slot = (*page)[ch & 0xFF];
    // The slot keeps the rounded pixel advance, so summing a string rounds each character
    // separately.
    if (slot == kNoAdvance) slot = scaleUnits(hb_font_get_glyph_h_advance(hbFont, glyph(ch)), em, upem);
    return slot;
  }
};

TFontFace::TFontFace(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
TFontFace::~TFontFace() = default;

const std::string& TFontFace::FileName() const { return d_->file; }
int TFontFace::FaceIndex() const { return d_->index; }
const std::string& TFontFace::FamilyName() const { return d_->family; }
const std::string& TFontFace::StyleName() const { return d_->style; }
const std::string& TFontFace::FullName() const { return d_->fullName; }
const std::string& TFontFace::PostScriptName() const { return d_->psName; }
bool TFontFace::IsBold() const { return d_->bold; }
bool TFontFace::IsItalic() const { return d_->italic; }
int TFontFace::UnitsPerEm() const { return d_->upem; }
void* TFontFace::NativeFace() const { return d_->ft; }

int TFontFace::GlyphCount() const { return d_->glyphCount; }
bool TFontFace::HasTrueTypeOutlines() const { return d_->trueTypeOutlines; }

// Glyph and advance look-ups fill shared caches, which is why even the const methods lock.
std::uint32_t TFontFace::GlyphIndex(char32_t ch) const {
  TTextLayoutLock lock;
  return d_->glyph(ch);
}

int TFontFace::GlyphAdvanceUnits(std::uint32_t glyph) const {
  TTextLayoutLock lock;
  return hb_font_get_glyph_h_advance(d_->hbFont, glyph);
}

int TFontFace::CharAdvance(char32_t ch, int emPixels) const {
  TTextLayoutLock lock;
  return d_->advance(ch, emPixels);
}

void TFontFace::CharAdvances(std::u32string_view text, int emPixels, int* out) const {
  TTextLayoutLock lock;
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = d_->advance(text[i], emPixels);
}

void TFontFace::CumulativeAdvances(std::u32string_view text, int emPixels, int* out) const {
  TTextLayoutLock lock;
  int sum = 0;
  // out[i] is the sum of the advances through character i; e.g. advances 7, 3 and 5 give 7, 10 and
  // 15.
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = sum += d_->advance(text[i], emPixels);
}

TTextExtent TFontFace::TextExtent(std::u32string_view text, int emPixels) const {
  TTextLayoutLock lock;
  TTextExtent e;
  for (char32_t c : text) e.Width += d_->advance(c, emPixels);
  // Height is the cell height of the same em, TextAscent plus TextDescent.
  e.Height = OutlineMetrics(emPixels).TextHeight;
  return e;
}

TOutlineMetrics TFontFace::OutlineMetrics(int em) const {
  TTextLayoutLock lock;
  const FT_Face f = d_->ft;
  const int upem = d_->upem;
  auto sc = [&](double v) { return scaleUnits(v, em, upem); };
  TOutlineMetrics m;
  m.EmPixels = em;
  m.UnitsPerEm = upem;
  m.FontBoxLeft = sc(f->bbox.xMin);
  m.FontBoxBottom = sc(f->bbox.yMin);
  m.FontBoxRight = sc(f->bbox.xMax);
  m.FontBoxTop = sc(f->bbox.yMax);
  m.Ascent = sc(f->ascender);
  m.Descent = sc(f->descender);
  // Takes FreeType's height less the ascender-to-descender span; the descender is negative, so
  // height 1200, ascender 900 and descender −250 give a line gap of 50.
  m.LineGap = sc(f->height - f->ascender + f->descender);
  m.TextAscent = m.Ascent;
  // The text metrics start from FreeType's values, and the OS/2 values replace them below when
  // that table supplies them.
  m.TextDescent = -m.Descent;
  m.Weight = d_->bold ? 700 : 400;
  m.MaxCharWidth = sc(f->max_advance_width);
  // The advance of 'x' at em = upem is in design units, which sc then scales like the other
  // fields.
  m.AvgCharWidth = sc(CharAdvance(U'x', upem));
  m.UnderlinePosition = sc(f->underline_position);
  m.UnderlineThickness = sc(f->underline_thickness);
  m.FixedPitch = FT_IS_FIXED_WIDTH(f);
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    m.Ascent = sc(os2->sTypoAscender);
    m.Descent = sc(os2->sTypoDescender);
    m.LineGap = sc(os2->sTypoLineGap);
    // usWinAscent and usWinDescent are used only when their sum is positive; otherwise the
    // FreeType ascender and descender stay.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      m.TextAscent = sc(os2->usWinAscent);
      m.TextDescent = sc(os2->usWinDescent);
    }
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) m.Weight = os2->usWeightClass;
    if (os2->xAvgCharWidth > 0) m.AvgCharWidth = sc(os2->xAvgCharWidth);
    // Cap height and x-height are read only from OS/2 version 2 on; when they are missing or zero,
    // they come from the tops of 'H' and 'x' below.
    if (os2->version >= 2) {
      m.CapHeight = sc(os2->sCapHeight);
      m.XHeight = sc(os2->sxHeight);
      if (os2->usDefaultChar != 0) m.DefaultChar = os2->usDefaultChar;
    }
  }
  // The y_bearing of a glyph is the top of its ink above the baseline; the result is 0 when
  // HarfBuzz gives no extents.
  auto glyphTop = [&](char32_t c) {
    hb_glyph_extents_t ext{};
    if (hb_font_get_glyph_extents(d_->hbFont, d_->glyph(c), &ext)) return sc(ext.y_bearing);
    return 0;
  };
  if (m.CapHeight == 0) m.CapHeight = glyphTop(U'H');
  if (m.XHeight == 0) m.XHeight = glyphTop(U'x');
  // italicAngle is 16.16 fixed point: −786432 gives −12 degrees.
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)))
    m.ItalicAngle = post->italicAngle / 65536.0;
  m.TextHeight = m.TextAscent + m.TextDescent;
  // Em 13 with a cell height of 15 gives an internal leading of 2.
  m.InternalLeading = m.TextHeight - em;
  return m;
}

const std::vector<std::uint8_t>& TFontFace::FontData() const {
  TTextLayoutLock lock;
  // dataRead is set before reading, so a missing or unreadable file is tried once and then always
  // yields the empty vector.
  if (!d_->dataRead) {
    d_->dataRead = true;
    std::ifstream in(d_->file, std::ios::binary);
    if (in) {
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad()) d_->data = std::move(bytes);
    }
  }
  return d_->data;
}

namespace {

// Nominal advances only: a glyph's width in the PDF width array must not
// depend on its neighbours.
const hb_feature_t kShapeFeatures[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u}};

// Words are cached up to this length; longer ones are rare and shaped each time.
constexpr std::size_t kLongestCachedWord = 64;
// Past this many cached glyphs a face's word cache starts afresh.
constexpr std::size_t kWordCacheGlyphs = std::size_t(1) << 20;
// A word longer than this is shaped in pieces, so one huge word needs no
// buffer of its own size.
constexpr std::size_t kLongestShapedPiece = 1024;

bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }

bool isMark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// Characters that draw nothing of their own (Unicode's default-ignorable
// code points, and controls).
bool isInvisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
         c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool isCommonScript(char32_t c) {
  const hb_script_t s = hb_unicode_script(hb_unicode_funcs_get_default(), c);
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// A character that leaves a left-to-right paragraph at level 0 however it is
// placed: nothing right-to-left, no Arabic digits, no explicit embedding.
bool staysLeftToRight(char32_t c) {
  // Below U+0590 no character is right-to-left, an Arabic number or an embedding control, so
  // FriBidi is consulted only above it.
  if (c < 0x590) return true;
  const FriBidiCharType t = fribidi_get_bidi_type(c);
  return !FRIBIDI_IS_RTL(t) && !FRIBIDI_IS_ARABIC(t) && !FRIBIDI_IS_EXPLICIT(t) && !FRIBIDI_IS_ISOLATE(t);
}

// Direction of a word measured on its own: that of its first strong character.
bool wordIsRightToLeft(std::u32string_view word) {
  for (char32_t c : word) {
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_STRONG(t)) return FRIBIDI_IS_RTL(t);
  }
  // A word with no strong character, such as "123" or "--", counts as left-to-right.
  return false;
}

// Where the piece of a long word starting at `from` ends: at most
// kLongestShapedPiece characters, not inside a run of marks.
std::size_t pieceEnd(std::u32string_view word, std::size_t from) {
  std::size_t end = std::min(word.size(), from + kLongestShapedPiece);
  const std::size_t cut = end;
  while (end < word.size() && end > from + 1 && (isMark(word[end]) || isInvisible(word[end]))) --end;
  return end > from + 1 ? end : cut;
}

struct LevelRun {
  std::size_t start, length;
  int level;
  const TFontFace* face;
};

// Visual order of the runs (rule L2 of the bidirectional algorithm).
void reorder(std::vector<LevelRun>& runs) {
  // minOdd is the lowest odd level. Each level from maxLevel down to it reverses every maximal
  // sequence of runs at that level or higher. E.g. runs A0, B1, C2, D1: level 2 reverses C alone,
  // then level 1 reverses B to D, giving A, D, C, B. With no odd level nothing moves.
  int maxLevel = 0, minOdd = INT_MAX;
  for (const LevelRun& r : runs) {
    maxLevel = std::max(maxLevel, r.level);
    if (r.level % 2) minOdd = std::min(minOdd, r.level);
  }
  for (int lvl = maxLevel; lvl >= minOdd && lvl > 0; --lvl) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < lvl) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= lvl) ++j;
      std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
      i = j;
    }
  }
}

// Reused buffers of the shaping calls; every caller holds the text layout lock.
struct ShapeScratch {
  // A single HarfBuzz buffer serves every shaping call; what it and glyphs hold is valid only
  // until the next call.
  hb_buffer_t* buffer = hb_buffer_create();
  std::u32string drawn;
  std::vector<UnitGlyph> glyphs;
  std::vector<TFaceRun> faceRuns;
  std::vector<LevelRun> levelRuns;
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiBracketType> brackets;
  std::vector<FriBidiLevel> levels;
  std::vector<std::uint32_t> clusterGlyphs;  // glyphs per cluster start of a word
  std::vector<std::uint32_t> clusterEnds;
  std::vector<bool> clusterSeen;
  std::vector<std::uint32_t> wordBounds;
};

// The function-local static is created on first use and shared by all callers under the layout
// lock.
ShapeScratch& scratch() {
  static ShapeScratch s;
  return s;
}

}  // namespace

// The glyphs of a word (no blanks) of one face, in visual order for the
// direction; cached when the word is short.
static const std::vector<UnitGlyph>& shapeWord(TFontFace::Impl& d, std::u32string_view word, bool rtl) {
  // Right-to-left shaping gives a different glyph order and forms, so each direction has its own
  // cache.
  WordCache& cache = d.words[rtl ? 1 : 0];
  const bool cacheable = word.size() <= kLongestCachedWord;
  if (cacheable)
    if (auto it = cache.find(word); it != cache.end()) return it->second;
  ShapeScratch& sc = scratch();
  sc.glyphs.clear();
  // The nominal path returns the scratch vector without caching, since building it again costs one
  // look-up per character.
  if (!rtl && d.nominalWord(word)) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      const std::uint32_t g = d.glyph(word[i]);
      sc.glyphs.push_back({g, static_cast<std::uint32_t>(i), hb_font_get_glyph_h_advance(d.hbFont, g), 0, 0});
    }
    return sc.glyphs;
  }
  for (std::size_t from = 0; from < word.size();) {
    // Words of up to kLongestShapedPiece characters are shaped whole, and longer ones are cut at
    // pieceEnd; clusters are shifted by from, so they still count from the word's start.
    const std::size_t to = word.size() <= kLongestShapedPiece ? word.size() : pieceEnd(word, from);
    hb_buffer_t* buf = sc.buffer;
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(word.data() + from), static_cast<int>(to - from),
                        0, static_cast<int>(to - from));
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(d.hbFont, buf, kShapeFeatures, 1);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    // Pieces of a right-to-left word come in reverse visual order.
    const std::size_t at = rtl ? 0 : sc.glyphs.size();
    // Left-to-right pieces are appended, and right-to-left ones go in front: with pieces P1 then
    // P2, the vector reads P2's glyphs then P1's, which is the visual order.
    sc.glyphs.insert(sc.glyphs.begin() + static_cast<long>(at), count, UnitGlyph{});
    for (unsigned i = 0; i < count; ++i)
      sc.glyphs[at + i] = {info[i].codepoint, static_cast<std::uint32_t>(info[i].cluster + from), pos[i].x_advance,
                           pos[i].x_offset, pos[i].y_offset};
    from = to;
  }
  if (!cacheable) return sc.glyphs;
  // Reaching the limit drops both directions' caches together, because cachedGlyphs counts them
  // together.
  if (d.cachedGlyphs + sc.glyphs.size() > kWordCacheGlyphs) {
    d.words[0].clear();
    d.words[1].clear();
    d.cachedGlyphs = 0;
  }
  d.cachedGlyphs += sc.glyphs.size();
  // A returned reference into the cache stays put, whereas one into the scratch vector is
  // overwritten by the next shaping call.
  return cache.emplace(std::u32string(word), sc.glyphs).first->second;
}

static void shapeLine(const TFontFace& primary, std::uint8_t style, std::u32string_view text, bool rightToLeft,
                      double emPixels, std::vector<TShapedGlyph>& out, bool fallback);

TShapedText TFontFace::Shape(std::u32string_view text, bool rightToLeft, int emPixels) const {
  TTextLayoutLock lock;
  TShapedText out;
  std::vector<TShapedGlyph> glyphs;
  // Uses style 0 and no fallback: every glyph comes from this face, whether or not it has the
  // character.
  shapeLine(*this, 0, text, rightToLeft, emPixels, glyphs, false);
  out.Glyphs.reserve(glyphs.size());
  out.Advances.reserve(glyphs.size());
  out.Clusters.reserve(glyphs.size());
  for (const TShapedGlyph& g : glyphs) {
    out.Glyphs.push_back(g.Glyph);
    // Rounds each advance on its own, so Width() may differ from rounding the sum.
    out.Advances.push_back(static_cast<int>(std::lround(g.Advance)));
    out.Clusters.push_back(g.Cluster);
  }
  return out;
}

// Owns FreeType, the open faces (one per file and index) and the resolution cache.
class TFontRegistry {
 public:
  static TFontRegistry& Instance() {
    static TFontRegistry r;
    return r;
  }

  const TFontFace& Open(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    // Faces are kept under (file, index) for the registry's lifetime; a failed open stores
    // nothing, so a later call tries again.
    if (auto it = faces_.find(key); it != faces_.end()) return *it->second;
    if (!lib_) throw EFontError("FreeType could not be initialised");
    auto d = std::make_unique<TFontFace::Impl>();
    d->file = file;
    d->index = index;
    if (FT_New_Face(lib_, file.c_str(), index, &d->ft) != 0 || !d->ft)
      throw EFontError("Cannot read font file \"" + file + "\"");
    if (!FT_IS_SFNT(d->ft) || !FT_IS_SCALABLE(d->ft))
      throw EFontError("Font file \"" + file + "\" is not a TrueType or OpenType font");
    // HarfBuzz reads the file on its own, for shaping and glyph look-ups; FreeType supplies the
    // names and metrics.
    d->blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!d->blob) throw EFontError("Cannot read font file \"" + file + "\"");
    d->hbFace = hb_face_create(d->blob, static_cast<unsigned>(index));
    d->upem = static_cast<int>(hb_face_get_upem(d->hbFace));
    if (d->upem <= 0 || hb_face_get_glyph_count(d->hbFace) == 0)
      throw EFontError("Font file \"" + file + "\" has no glyphs");
    d->hbFont = hb_font_create(d->hbFace);
    // A scale equal to upem makes every HarfBuzz advance and offset come out in design units;
    // callers then scale by em / upem.
    hb_font_set_scale(d->hbFont, d->upem, d->upem);
    d->glyphCount = static_cast<int>(hb_face_get_glyph_count(d->hbFace));
    hb_blob_t* glyf = hb_face_reference_table(d->hbFace, HB_TAG('g', 'l', 'y', 'f'));
    d->trueTypeOutlines = hb_blob_get_length(glyf) > 0;
    hb_blob_destroy(glyf);
    d->simpleScriptsNominal = !hasLigatureFeatures(d->hbFace);
    d->family = d->ft->family_name ? d->ft->family_name : "";
    d->style = d->ft->style_name ? d->ft->style_name : "";
    d->fullName = sfntName(d->ft, TT_NAME_ID_FULL_NAME);
    // Without a full-name record, family "Family" with style "Bold" becomes "Family Bold", and
    // with style "Regular" just "Family".
    if (d->fullName.empty()) d->fullName = d->style == "Regular" ? d->family : d->family + " " + d->style;
    const char* ps = FT_Get_Postscript_Name(d->ft);
    d->psName = ps ? ps : "";
    d->bold = (d->ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    d->italic = (d->ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    ++stats_.FilesOpened;
    auto face = std::unique_ptr<TFontFace>(new TFontFace(std::move(d)));
    const TFontFace& ref = *face;
    faces_.emplace(key, std::move(face));
    return ref;
  }

  TResolvedFont Resolve(std::string_view name, std::uint8_t style, int charset) {
    // Only bold and italic choose a face, so underline and strike-out do not split the cache.
    style &= fsBold | fsItalic;
    auto key = std::make_tuple(std::string(name), style, charset);
    if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
    std::string lastError;
    TResolvedFont r;
    // The asked family first, then families that cover Cyrillic on any Linux desktop.
    for (std::string family : {std::string(name), std::string("Liberation Sans"), std::string("DejaVu Sans"),
                               std::string("sans-serif")}) {
      try {
        // match returns false when fontconfig gives no usable file. Open errors are caught so that
        // the next family is tried, and the last message is kept for the final error.
        if (match(family, style, charset, r)) break;
      } catch (const EFontError& e) {
        lastError = e.what();
      }
    }
    if (!r.Face)
      throw EFontError("No usable font for \"" + std::string(name) + "\"" +
                       (lastError.empty() ? std::string() : ": " + lastError));
    // Only successes are cached; a name that fails is resolved again on every call.
    resolved_.emplace(key, r);
    return r;
  }

  TFontServiceStats Stats() const { return stats_; }

  const TFontFace* Fallback(const TFontFace& primary, std::uint8_t style, char32_t ch) {
    style &= fsBold | fsItalic;
    // Keeps one set per primary face and bold/italic style; its candidate list is built on first
    // use.
    FallbackSet& set = fallbacks_[std::make_pair(&primary, style)];
    if (!set.listed) list(primary, style, set);
    // chosen also remembers a nullptr result, so a character that no candidate has is searched for
    // only once.
    if (auto it = set.chosen.find(ch); it != set.chosen.end()) return it->second;
    const TFontFace* found = nullptr;
    for (Candidate& c : set.candidates) {
      // The fontconfig charset is checked before opening, so a file is opened only for characters
      // it claims.
      if (c.failed || !FcCharSetHasChar(c.charset, ch)) continue;
      if (!c.face) {
        try {
          c.face = &Open(c.file, c.index);
        } catch (const EFontError&) {
          c.failed = true;
          continue;
        }
        // Only outline fonts can be embedded and drawn at any size.
        if (!c.face->HasTrueTypeOutlines() || c.face == &primary) {
          c.failed = true;
          continue;
        }
      }
      if (c.face->HasGlyph(ch)) {
        found = c.face;
        break;
      }
    }
    set.chosen.emplace(ch, found);
    return found;
  }

 private:
  TFontRegistry() {
    // A failed FreeType initialisation leaves lib_ null, and Open then throws for every file.
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    FcInit();
  }
  ~TFontRegistry() {
    // The candidate charsets are the copies taken in list. Faces are released before
    // FT_Done_FreeType because each holds an FT_Face of this library.
    for (auto& [key, set] : fallbacks_)
      for (Candidate& c : set.candidates) FcCharSetDestroy(c.charset);
    resolved_.clear();
    faces_.clear();
    if (lib_) FT_Done_FreeType(lib_);
  }

  bool match(const std::string& family, std::uint8_t style, int charset, TResolvedFont& r) {
    ++stats_.Matches;
    FcPattern* pat = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (const char* lang = charsetLang(charset))
      FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m) return false;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool embolden = FcFalse;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file;
    std::string fileName = ok ? reinterpret_cast<const char*>(file) : "";
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden);
    // Every value is copied out before the matched pattern is destroyed, since the file string
    // belongs to the pattern.
    FcPatternDestroy(m);
    if (!ok) return false;
    // Only the low 16 bits of the fontconfig index are used as the face index.
    const TFontFace& face = Open(fileName, index & 0xFFFF);
    r.Face = &face;
    // Bold is synthesised when fontconfig asks for emboldening, or when the matched weight is
    // below demibold and the face is not flagged bold. Italic is synthesised when the match is
    // upright and the face is not italic. E.g. bold asked of a family with only a regular file
    // gives SyntheticBold true.
    r.SyntheticBold = (style & fsBold) && (embolden || (weight < FC_WEIGHT_DEMIBOLD && !face.IsBold()));
    r.SyntheticItalic = (style & fsItalic) && slant == FC_SLANT_ROMAN && !face.IsItalic();
    return true;
  }

  struct Candidate {
    FcCharSet* charset = nullptr;
    std::string file;
    int index = 0;
    const TFontFace* face = nullptr;  // opened on first need
    bool failed = false;
  };
  struct FallbackSet {
    bool listed = false;
    std::vector<Candidate> candidates;
    std::unordered_map<char32_t, const TFontFace*> chosen;
  };

  // The installed fonts in fontconfig's order of preference for the
  // primary family and style, each only when it adds characters.
  void list(const TFontFace& primary, std::uint8_t style, FallbackSet& set) {
    // listed is set first, so an empty or failed sort is not retried.
    set.listed = true;
    ++stats_.Matches;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(primary.FamilyName().c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pat, FcTrue, nullptr, &res);
    FcPatternDestroy(pat);
    if (!fonts) return;
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* f = fonts->fonts[i];
      FcChar8* file = nullptr;
      FcCharSet* charset = nullptr;
      int index = 0;
      FcBool outline = FcTrue;
      if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      if (FcPatternGetCharSet(f, FC_CHARSET, 0, &charset) != FcResultMatch || !charset) continue;
      // A font is skipped only when FC_OUTLINE is present and false.
      if (FcPatternGetBool(f, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
      FcPatternGetInteger(f, FC_INDEX, 0, &index);
      // The charset is copied because it belongs to the sorted set destroyed below; the destructor
      // releases the copy.
      set.candidates.push_back({FcCharSetCopy(charset), reinterpret_cast<const char*>(file), index & 0xFFFF});
    }
    FcFontSetDestroy(fonts);
  }

  FT_Library lib_ = nullptr;
  TFontServiceStats stats_;
  // Keyed by face address, which stays stable because faces are owned by unique_ptr in faces_ and
  // nothing is removed from it before the destructor.
  std::map<std::pair<const TFontFace*, std::uint8_t>, FallbackSet> fallbacks_;
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>> faces_;
  std::map<std::tuple<std::string, std::uint8_t, int>, TResolvedFont> resolved_;
};

TResolvedFont ResolveFont(std::string_view name, std::uint8_t style, int charset) {
  TTextLayoutLock lock;
  return TFontRegistry::Instance().Resolve(name, style, charset);
}

TFontServiceStats FontServiceStats() {
  TTextLayoutLock lock;
  return TFontRegistry::Instance().Stats();
}

const TFontFace* FallbackFace(const TFontFace& primary, std::uint8_t style, char32_t ch) {
  TTextLayoutLock lock;
  return TFontRegistry::Instance().Fallback(primary, style, ch);
}

static void splitByFace(const TFontFace& primary, std::uint8_t style, std::u32string_view text,
                        std::vector<TFaceRun>& out, bool fallback) {
  out.clear();
  const TFontFace::Impl& own = primary.Internals();
  const TFontFace* prev = nullptr;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = asDrawn(text[i]);
    const TFontFace* face = &primary;
    // The usual case costs one cmap look-up: the primary face has the
    // character and the character before it was the primary face's too.
    if (fallback && (prev != &primary || own.glyph(c) == 0)) {
      // Marks, invisible characters and common-script characters that the previous face has stay
      // with that face, so an accent after a fallback letter, or a space between fallback words,
      // does not switch back to the primary face.
      if (prev && (isMark(c) || isInvisible(c) || (isCommonScript(c) && prev->Internals().glyph(c) != 0))) {
        face = prev;
      } else if (own.glyph(c) == 0 && !isInvisible(c)) {
        if (const TFontFace* f = TFontRegistry::Instance().Fallback(primary, style, c)) face = f;
      }
    }
    // Adjacent characters of one face extend the last run: primary, primary, fallback gives runs
    // of length 2 and 1.
    if (!out.empty() && out.back().Face == face)
      ++out.back().Length;
    else
      out.push_back({face, i, 1});
    prev = face;
  }
}

void SplitByFace(const TFontFace& primary, std::uint8_t style, std::u32string_view text, std::vector<TFaceRun>& out) {
  TTextLayoutLock lock;
  splitByFace(primary, style, text, out, true);
}

void ShapedAdvances(const TFontFace& primary, std::uint8_t style, std::u32string_view text, int em, int* out) {
  TTextLayoutLock lock;
  // Most text is letters of simple scripts the face has: their advances.
  TFontFace::Impl& own = primary.Internals();
  if (own.simpleScriptsNominal &&
      std::all_of(text.begin(), text.end(), [&](char32_t c) { return isBlank(c) || own.simpleChar(c); })) {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = own.advance(text[i], em);
    return;
  }
  // Uses the scratch face runs; shapeWord uses other scratch members, so the runs stay intact
  // while words are shaped.
  std::vector<TFaceRun>& runs = scratch().faceRuns;
  splitByFace(primary, style, text, runs, true);
  for (const TFaceRun& run : runs) {
    TFontFace::Impl& d = run.Face->Internals();
    const std::size_t end = run.Start + run.Length;
    for (std::size_t i = run.Start; i < end;) {
      // Blanks are measured on their own and never joined to a word, so a word's shaping does not
      // depend on its neighbours.
      if (isBlank(text[i])) {
        out[i] = d.advance(text[i], em);
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < end && !isBlank(text[j])) ++j;
      const std::u32string_view word = text.substr(i, j - i);
      if (d.nominalWord(word)) {
        for (std::size_t k = i; k < j; ++k) out[k] = d.advance(text[k], em);
        i = j;
        continue;
      }
      // A cluster's glyph advances are summed in design units on its first character, and the
      // cluster's other characters get 0; e.g. an "fi" ligature of 1100 units at em 13 and upem
      // 2048 gives 7 and 0.
      for (std::size_t k = i; k < j; ++k) out[k] = 0;
      for (const UnitGlyph& g : shapeWord(d, word, wordIsRightToLeft(word)))
        if (g.cluster < word.size()) out[i + g.cluster] += g.advance;
      // Scaling the summed units once rounds each character once, rather than each glyph.
      for (std::size_t k = i; k < j; ++k) out[k] = scaleUnits(out[k], em, d.upem);
      i = j;
    }
  }
}

static void shapeLine(const TFontFace& primary, std::uint8_t style, std::u32string_view original, bool rtl,
                      double em, std::vector<TShapedGlyph>& out, bool fallback) {
  out.clear();
  const std::size_t n = original.size();
  if (n == 0) return;
  ShapeScratch& sc = scratch();
  // Works on a copy with tabs turned into spaces, so the face look-ups and the shaping below see
  // what is drawn.
  sc.drawn.assign(original);
  for (char32_t& ch : sc.drawn) ch = asDrawn(ch);
  const std::u32string_view text = sc.drawn;

  // Most lines are left-to-right text the face has all of: one level, one
  // face, so no bidirectional analysis and no face look-ups. When every
  // word also shapes to the characters' own glyphs, the line is its
  // characters one by one. Both give what the general path below gives.
  TFontFace::Impl& own = primary.Internals();
  std::vector<LevelRun>& runs = sc.levelRuns;
  runs.clear();
  const auto plain = [&](char32_t c) { return own.glyph(c) != 0 && staysLeftToRight(c); };
  if (!rtl && std::all_of(text.begin(), text.end(), plain)) {
    if (own.simpleScriptsNominal &&
        std::all_of(text.begin(), text.end(), [&](char32_t c) { return own.simpleChar(c); })) {
      // Design units times em / upem give pixels as doubles; unlike ShapedAdvances, nothing is
      // rounded here.
      const double scale = em / own.upem;
      out.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        TShapedGlyph& s = out[i];
        s.Face = &primary;
        s.Glyph = own.glyph(text[i]);
        s.Cluster = static_cast<std::uint32_t>(i);
        s.ClusterEnd = static_cast<std::uint32_t>(i + 1);
        s.ClusterStart = true;
        s.Advance = hb_font_get_glyph_h_advance(own.hbFont, s.Glyph) * scale;
      }
      return;
    }
    // Left-to-right text that the face has in full but that needs real shaping becomes a single
    // level-0 run of the primary face.
    runs.push_back({0, n, 0, &primary});
  } else {
    // Levels default to the paragraph level, and if FriBidi fails every character is reset to it.
    sc.levels.assign(n, rtl ? 1 : 0);
    sc.types.resize(n);
    sc.brackets.resize(n);
    auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    fribidi_get_bidi_types(chars, static_cast<FriBidiStrIndex>(n), sc.types.data());
    fribidi_get_bracket_types(chars, static_cast<FriBidiStrIndex>(n), sc.types.data(), sc.brackets.data());
    FriBidiParType base = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(sc.types.data(), sc.brackets.data(), static_cast<FriBidiStrIndex>(n),
                                            &base, sc.levels.data()) == 0)
      std::fill(sc.levels.begin(), sc.levels.end(), rtl ? 1 : 0);

    // Runs of one level and one face, in logical order, then visual.
    splitByFace(primary, style, text, sc.faceRuns, fallback);
    // A new run starts wherever the face or the level changes; e.g. levels 0, 0, 1 on one face
    // give runs of 2 and 1.
    for (const TFaceRun& fr : sc.faceRuns)
      for (std::size_t i = fr.Start; i < fr.Start + fr.Length; ++i) {
        if (!runs.empty() && runs.back().face == fr.Face && runs.back().level == sc.levels[i] &&
            runs.back().start + runs.back().length == i)
          ++runs.back().length;
        else
          runs.push_back({i, 1, sc.levels[i], fr.Face});
      }
    reorder(runs);
  }

  for (const LevelRun& run : runs) {
    TFontFace::Impl& d = run.face->Internals();
    const double scale = em / d.upem;
    const bool runRtl = run.level % 2 != 0;
    // The run's words (and single blanks) in logical order; a right-to-left
    // run shows them last to first.
    const std::size_t runEnd = run.start + run.length;
    std::vector<std::uint32_t>& bounds = sc.wordBounds;
    bounds.clear();
    // Bounds split the run into words and single blanks: "ab  c" gives bounds 0, 2, 3, 4, 5.
    for (std::size_t i = run.start; i < runEnd;) {
      bounds.push_back(static_cast<std::uint32_t>(i));
      std::size_t j = i + 1;
      if (!isBlank(text[i]))
        while (j < runEnd && !isBlank(text[j])) ++j;
      i = j;
    }
    bounds.push_back(static_cast<std::uint32_t>(runEnd));
    const std::size_t wordCount = bounds.size() - 1;
    for (std::size_t w = 0; w < wordCount; ++w) {
      // In a right-to-left run, words are taken last to first; shapeWord already returns their
      // glyphs in visual order.
      const std::size_t k = runRtl ? wordCount - 1 - w : w;
      const std::size_t i = bounds[k], j = bounds[k + 1];
      const std::u32string_view word = text.substr(i, j - i);
      const std::vector<UnitGlyph>& glyphs = shapeWord(d, word, runRtl);
      // Cluster ends and glyph counts per cluster start.
      sc.clusterGlyphs.assign(word.size() + 1, 0);
      sc.clusterEnds.assign(word.size() + 1, static_cast<std::uint32_t>(word.size()));
      sc.clusterSeen.assign(word.size() + 1, false);
      // Counts glyphs per cluster start; clusterEnds[k] is then the next start that has glyphs, or
      // the word's end. E.g. one ligature glyph for "ffi" at cluster 0 gives ends of 3 for
      // clusters 0, 1 and 2.
      for (const UnitGlyph& g : glyphs) ++sc.clusterGlyphs[std::min<std::size_t>(g.cluster, word.size())];
      for (std::size_t k = word.size(); k-- > 0;)
        sc.clusterEnds[k] = sc.clusterGlyphs[k + 1] ? static_cast<std::uint32_t>(k + 1) : sc.clusterEnds[k + 1];
      for (const UnitGlyph& g : glyphs) {
        const std::size_t c = std::min<std::size_t>(g.cluster, word.size());
        TShapedGlyph s;
        s.Face = run.face;
        s.Glyph = g.glyph;
        s.Cluster = static_cast<std::uint32_t>(i + c);
        s.ClusterEnd = static_cast<std::uint32_t>(i + sc.clusterEnds[c]);
        // ClusterStart marks the first glyph met of each cluster, and SharedCluster marks clusters
        // of several glyphs, such as a base with a mark.
        s.ClusterStart = !sc.clusterSeen[c];
        s.SharedCluster = sc.clusterGlyphs[c] > 1;
        sc.clusterSeen[c] = true;
        s.Advance = g.advance * scale;
        s.XOffset = g.xOffset * scale;
        s.YOffset = g.yOffset * scale;
        out.push_back(s);
      }
    }
  }
}

void ShapeLine(const TFontFace& primary, std::uint8_t style, std::u32string_view text, bool rightToLeft,
               double emPixels, std::vector<TShapedGlyph>& out) {
  TTextLayoutLock lock;
  // The public form always allows fallback faces, whereas Shape passes false to keep a single
  // face.
  shapeLine(primary, style, text, rightToLeft, emPixels, out, true);
}

const TFontFace& OpenFontFile(const std::string& fileName, int faceIndex) {
  TTextLayoutLock lock;
  // The returned reference stays valid as long as the registry does, because faces are never
  // removed before its destructor.
  return TFontRegistry::Instance().Open(fileName, faceIndex);
}

}  // namespace fr
