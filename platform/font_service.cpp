#include "platform/font_service.h"
#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <fribidi.h>
#include <hb.h>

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

constexpr int kNoAdvance = INT_MIN;
constexpr char32_t kMaxChar = 0x10FFFF;

int scaleUnits(double v, int em, int upem) { return static_cast<int>(std::lround(v * em / upem)); }

// Advances of one em size, in pages of 256 characters filled on first use.
struct SizeCache {
  int em = 0;
  std::vector<std::unique_ptr<std::array<int, 256>>> pages;
  explicit SizeCache(int e) : em(e), pages((kMaxChar >> 8) + 1) {}
};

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

// Text fonts map no glyph to a tab, so it would be measured and drawn as the
// missing-glyph box; memo text treats it as a blank.
static char32_t asDrawn(char32_t ch) { return ch == U'\t' ? U' ' : ch; }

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
  std::vector<std::unique_ptr<SizeCache>> sizes;
  SizeCache* lastSize = nullptr;

  ~Impl() {
    if (hbFont) hb_font_destroy(hbFont);
    if (hbFace) hb_face_destroy(hbFace);
    if (blob) hb_blob_destroy(blob);
    if (ft) FT_Done_Face(ft);
  }

  SizeCache& sizeCache(int em) {
    if (lastSize && lastSize->em == em) return *lastSize;
    for (auto& s : sizes)
      if (s->em == em) return *(lastSize = s.get());
    sizes.push_back(std::make_unique<SizeCache>(em));
    return *(lastSize = sizes.back().get());
  }

  std::uint32_t glyph(char32_t ch) const {
    ch = asDrawn(ch);
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(hbFont, ch, &g)) return 0;
    return g;
  }

  int advance(char32_t ch, int em) {
    if (ch > kMaxChar) ch = 0xFFFD;
    SizeCache& sc = sizeCache(em);
    auto& page = sc.pages[ch >> 8];
    if (!page) {
      page = std::make_unique<std::array<int, 256>>();
      page->fill(kNoAdvance);
    }
    int& slot = (*page)[ch & 0xFF];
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
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = sum += d_->advance(text[i], emPixels);
}

TTextExtent TFontFace::TextExtent(std::u32string_view text, int emPixels) const {
  TTextLayoutLock lock;
  TTextExtent e;
  for (char32_t c : text) e.Width += d_->advance(c, emPixels);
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
  m.LineGap = sc(f->height - f->ascender + f->descender);
  m.TextAscent = m.Ascent;
  m.TextDescent = -m.Descent;
  m.Weight = d_->bold ? 700 : 400;
  m.MaxCharWidth = sc(f->max_advance_width);
  m.AvgCharWidth = sc(CharAdvance(U'x', upem));
  m.UnderlinePosition = sc(f->underline_position);
  m.UnderlineThickness = sc(f->underline_thickness);
  m.FixedPitch = FT_IS_FIXED_WIDTH(f);
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    m.Ascent = sc(os2->sTypoAscender);
    m.Descent = sc(os2->sTypoDescender);
    m.LineGap = sc(os2->sTypoLineGap);
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      m.TextAscent = sc(os2->usWinAscent);
      m.TextDescent = sc(os2->usWinDescent);
    }
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) m.Weight = os2->usWeightClass;
    if (os2->xAvgCharWidth > 0) m.AvgCharWidth = sc(os2->xAvgCharWidth);
    if (os2->version >= 2) {
      m.CapHeight = sc(os2->sCapHeight);
      m.XHeight = sc(os2->sxHeight);
      if (os2->usDefaultChar != 0) m.DefaultChar = os2->usDefaultChar;
    }
  }
  auto glyphTop = [&](char32_t c) {
    hb_glyph_extents_t ext{};
    if (hb_font_get_glyph_extents(d_->hbFont, d_->glyph(c), &ext)) return sc(ext.y_bearing);
    return 0;
  };
  if (m.CapHeight == 0) m.CapHeight = glyphTop(U'H');
  if (m.XHeight == 0) m.XHeight = glyphTop(U'x');
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)))
    m.ItalicAngle = post->italicAngle / 65536.0;
  m.TextHeight = m.TextAscent + m.TextDescent;
  m.InternalLeading = m.TextHeight - em;
  return m;
}

const std::vector<std::uint8_t>& TFontFace::FontData() const {
  TTextLayoutLock lock;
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

struct Run {
  std::size_t start, length;
  int level;
  hb_script_t script;
};

bool isWeakScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Runs of one embedding level and one script, in logical order.
std::vector<Run> itemize(std::u32string_view text, bool rtl) {
  const std::size_t n = text.size();
  std::vector<FriBidiLevel> levels(n, rtl ? 1 : 0);
  {
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    fribidi_get_bidi_types(chars, static_cast<FriBidiStrIndex>(n), types.data());
    fribidi_get_bracket_types(chars, static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
    FriBidiParType base = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(n),
                                            &base, levels.data()) == 0)
      std::fill(levels.begin(), levels.end(), rtl ? 1 : 0);
  }
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  std::vector<Run> runs;
  for (std::size_t i = 0; i < n; ++i) {
    hb_script_t s = hb_unicode_script(uf, text[i]);
    if (!runs.empty()) {
      Run& r = runs.back();
      bool sameScript = isWeakScript(s) || isWeakScript(r.script) || s == r.script;
      if (r.level == levels[i] && sameScript) {
        if (isWeakScript(r.script)) r.script = s;
        ++r.length;
        continue;
      }
    }
    runs.push_back({i, 1, levels[i], s});
  }
  return runs;
}

// Visual order of the runs (rule L2 of the bidirectional algorithm).
void reorder(std::vector<Run>& runs) {
  int maxLevel = 0, minOdd = INT_MAX;
  for (const Run& r : runs) {
    maxLevel = std::max(maxLevel, r.level);
    if (r.level % 2) minOdd = std::min(minOdd, r.level);
  }
  for (int lvl = maxLevel; lvl >= minOdd && lvl > 0; --lvl) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < lvl) { ++i; continue; }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= lvl) ++j;
      std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
      i = j;
    }
  }
}

}  // namespace

TShapedText TFontFace::Shape(std::u32string_view original, bool rightToLeft, int emPixels) const {
  TTextLayoutLock lock;
  TShapedText out;
  if (original.empty()) return out;
  std::u32string drawn(original);
  for (char32_t& ch : drawn) ch = asDrawn(ch);
  const std::u32string_view text = drawn;
  std::vector<Run> runs = itemize(text, rightToLeft);
  reorder(runs);
  // Nominal advances only: a glyph's width in the PDF width array must not
  // depend on its neighbours.
  static const hb_feature_t features[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u}};
  hb_buffer_t* buf = hb_buffer_create();
  for (const Run& r : runs) {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(r.start), static_cast<int>(r.length));
    hb_buffer_set_direction(buf, r.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, isWeakScript(r.script) ? HB_SCRIPT_LATIN : r.script);
    hb_buffer_set_language(buf, hb_language_get_default());
    hb_shape(d_->hbFont, buf, features, 1);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    for (unsigned i = 0; i < count; ++i) {
      out.Glyphs.push_back(info[i].codepoint);
      out.Advances.push_back(scaleUnits(pos[i].x_advance, emPixels, d_->upem));
      out.Clusters.push_back(info[i].cluster);
    }
  }
  hb_buffer_destroy(buf);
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
    if (auto it = faces_.find(key); it != faces_.end()) return *it->second;
    if (!lib_) throw EFontError("FreeType could not be initialised");
    auto d = std::make_unique<TFontFace::Impl>();
    d->file = file;
    d->index = index;
    if (FT_New_Face(lib_, file.c_str(), index, &d->ft) != 0 || !d->ft)
      throw EFontError("Cannot read font file \"" + file + "\"");
    if (!FT_IS_SFNT(d->ft) || !FT_IS_SCALABLE(d->ft))
      throw EFontError("Font file \"" + file + "\" is not a TrueType or OpenType font");
    d->blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!d->blob) throw EFontError("Cannot read font file \"" + file + "\"");
    d->hbFace = hb_face_create(d->blob, static_cast<unsigned>(index));
    d->upem = static_cast<int>(hb_face_get_upem(d->hbFace));
    if (d->upem <= 0 || hb_face_get_glyph_count(d->hbFace) == 0)
      throw EFontError("Font file \"" + file + "\" has no glyphs");
    d->hbFont = hb_font_create(d->hbFace);
    hb_font_set_scale(d->hbFont, d->upem, d->upem);
    d->family = d->ft->family_name ? d->ft->family_name : "";
    d->style = d->ft->style_name ? d->ft->style_name : "";
    d->fullName = sfntName(d->ft, TT_NAME_ID_FULL_NAME);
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
    style &= fsBold | fsItalic;
    auto key = std::make_tuple(std::string(name), style, charset);
    if (auto it = resolved_.find(key); it != resolved_.end()) return it->second;
    std::string lastError;
    TResolvedFont r;
    // The asked family first, then families that cover Cyrillic on any Linux desktop.
    for (std::string family : {std::string(name), std::string("Liberation Sans"), std::string("DejaVu Sans"),
                               std::string("sans-serif")}) {
      try {
        if (match(family, style, charset, r)) break;
      } catch (const EFontError& e) {
        lastError = e.what();
      }
    }
    if (!r.Face)
      throw EFontError("No usable font for \"" + std::string(name) + "\"" +
                       (lastError.empty() ? std::string() : ": " + lastError));
    resolved_.emplace(key, r);
    return r;
  }

  TFontServiceStats Stats() const { return stats_; }

 private:
  TFontRegistry() {
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    FcInit();
  }
  ~TFontRegistry() {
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
    FcPatternDestroy(m);
    if (!ok) return false;
    const TFontFace& face = Open(fileName, index & 0xFFFF);
    r.Face = &face;
    r.SyntheticBold = (style & fsBold) && (embolden || (weight < FC_WEIGHT_DEMIBOLD && !face.IsBold()));
    r.SyntheticItalic = (style & fsItalic) && slant == FC_SLANT_ROMAN && !face.IsItalic();
    return true;
  }

  FT_Library lib_ = nullptr;
  TFontServiceStats stats_;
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

const TFontFace& OpenFontFile(const std::string& fileName, int faceIndex) {
  TTextLayoutLock lock;
  return TFontRegistry::Instance().Open(fileName, faceIndex);
}

}  // namespace fr
