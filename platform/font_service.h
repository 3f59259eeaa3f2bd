// Font services: finding the installed font file for a report font, advance
// widths and extents at a given resolution, outline metrics, the raw font file
// and shaping of a run into glyphs of that same file.
//
// A font is given as an em height in pixels ("emPixels"): a GDI-style height
// of -h means an em of h pixels. At the layout resolution (600 per inch) a
// 10 pt font has an em of round(10 * 600 / 72) = 83; for glyph-space metrics
// (thousandths of an em) ask with an em of 1000.
//
// Every face is opened once per process and lives until the process ends, so
// the references handed out stay valid. All public operations take the
// process-wide text layout lock (recursive), so callers that already hold it
// pay only an uncontended re-entry.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace fr {

// A font that cannot be found or read; the message names the font and file.
class EFontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide lock that serialises all text layout and measuring.
std::recursive_mutex& TextLayoutMutex();

class TTextLayoutLock {
 public:
  TTextLayoutLock() { TextLayoutMutex().lock(); }
  ~TTextLayoutLock() { TextLayoutMutex().unlock(); }
  TTextLayoutLock(const TTextLayoutLock&) = delete;
  TTextLayoutLock& operator=(const TTextLayoutLock&) = delete;
};

// Outline metrics scaled to the em asked for, rounded to integers the way the
// platform reports them (em 1000 gives thousandths of an em for PDF).
struct TOutlineMetrics {
  int EmPixels = 0;
  int UnitsPerEm = 0;
  int FontBoxLeft = 0, FontBoxBottom = 0, FontBoxRight = 0, FontBoxTop = 0;  // head table box
  int Ascent = 0;           // typographic ascender (OS/2 sTypoAscender)
  int Descent = 0;          // typographic descender, negative
  int LineGap = 0;          // typographic line gap
  int TextAscent = 0;       // cell ascent (OS/2 usWinAscent): baseline below the cell top
  int TextDescent = 0;      // cell descent (OS/2 usWinDescent), positive
  int TextHeight = 0;       // TextAscent + TextDescent
  int InternalLeading = 0;  // TextHeight - em
  int CapHeight = 0;        // OS/2 sCapHeight, or the height of "H" when the table has none
  int XHeight = 0;
  int Weight = 400;         // 100..900
  double ItalicAngle = 0;   // degrees counter-clockwise from vertical (negative leans right)
  int AvgCharWidth = 0;
  int MaxCharWidth = 0;
  int UnderlinePosition = 0, UnderlineThickness = 0;
  char32_t DefaultChar = 0xFFFD;  // what an unmapped glyph stands for
  bool FixedPitch = false;
};

// A run shaped into glyphs of the face, left to right in visual order.
struct TShapedText {
  std::vector<std::uint32_t> Glyphs;
  std::vector<int> Advances;            // per glyph, pixels of the em asked for
  std::vector<std::uint32_t> Clusters;  // index of the first source character of each glyph
  int Width() const;
};

struct TTextExtent {
  int Width = 0;
  int Height = 0;  // the cell height (TextHeight)
};

class TFontFace {
 public:
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  const std::string& FileName() const;
  int FaceIndex() const;
  const std::string& FamilyName() const;    // as stored in the font ("Liberation Sans")
  const std::string& StyleName() const;     // "Bold Italic"
  const std::string& FullName() const;      // name ID 4 ("Liberation Sans Bold")
  const std::string& PostScriptName() const;
  bool IsBold() const;    // the face itself is bold
  bool IsItalic() const;  // the face itself is italic or oblique
  int UnitsPerEm() const;

  // Glyph of the character through the font's cmap; 0 (the default glyph) when missing.
  std::uint32_t GlyphIndex(char32_t ch) const;
  bool HasGlyph(char32_t ch) const { return GlyphIndex(ch) != 0; }
  int GlyphCount() const;
  // The face has TrueType outlines (a "glyf" table), so it can be embedded
  // as a subset; bitmap-only and CFF faces cannot.
  bool HasTrueTypeOutlines() const;
  // Advance of a glyph in font design units.
  int GlyphAdvanceUnits(std::uint32_t glyph) const;

  // Advance of one character at the em, rounded to whole pixels; a missing
  // character advances by the default glyph's width.
  int CharAdvance(char32_t ch, int emPixels) const;
  // Per-character advances of a string (out must hold text.size() entries).
  void CharAdvances(std::u32string_view text, int emPixels, int* out) const;
  // Running sums of the advances: out[i] is the width of text[0..i].
  void CumulativeAdvances(std::u32string_view text, int emPixels, int* out) const;
  TTextExtent TextExtent(std::u32string_view text, int emPixels) const;

  TOutlineMetrics OutlineMetrics(int emPixels) const;

  // The whole font file (a collection file when the face lives in one), read
  // on first use and kept; empty when the file cannot be read.
  const std::vector<std::uint8_t>& FontData() const;

  // Shapes a run (bidirectional text reordered into visual order; rightToLeft
  // sets the paragraph direction) into glyphs of this face.
  TShapedText Shape(std::u32string_view text, bool rightToLeft, int emPixels) const;

  // The FreeType face (FT_Face) for renderers; owned by this object.
  void* NativeFace() const;

  struct Impl;  // opaque outside the font service
  Impl& Internals() const { return *d_; }

 private:
  friend class TFontRegistry;
  explicit TFontFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

// A resolved report font: the face plus the style the face lacks and has to be
// imitated (fontconfig found no real bold or italic face).
struct TResolvedFont {
  const TFontFace* Face = nullptr;
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
};

// One glyph of a shaped line, from the memo's face or a fallback face.
// Positions are in pixels of the em asked for, fractions kept.
struct TShapedGlyph {
  const TFontFace* Face = nullptr;
  std::uint32_t Glyph = 0;
  std::uint32_t Cluster = 0;     // first source character of the glyph's cluster
  std::uint32_t ClusterEnd = 0;  // one past its last source character
  bool ClusterStart = false;     // the first glyph of its cluster in visual order
  bool SharedCluster = false;    // the cluster has more than one glyph
  double Advance = 0, XOffset = 0, YOffset = 0;  // YOffset upwards
};

// A run of text shown with one face.
struct TFaceRun {
  const TFontFace* Face = nullptr;
  std::size_t Start = 0, Length = 0;
};

// The face that shows a character the primary face lacks: the first
// installed outline font in fontconfig's order for the primary family and
// style that has it; nullptr when no installed font has it. Cached per
// primary face, style and character.
const TFontFace* FallbackFace(const TFontFace& primary, std::uint8_t style, char32_t ch);

// Runs of the text by the face that shows them: the primary face wherever
// it has the glyph, a fallback face elsewhere. Marks, joiners and invisible
// characters stay with the face of the character before them, and blanks,
// digits and punctuation too when that face has them. Characters no font
// has stay with the primary face (its missing-glyph box).
void SplitByFace(const TFontFace& primary, std::uint8_t style, std::u32string_view text,
                 std::vector<TFaceRun>& out);

// Advances of the characters as drawn: shaped word by word with fallback
// faces; a cluster's advance counts at its first character, the others 0.
// Shaped words are cached per face, so recurring strings cost a look-up.
void ShapedAdvances(const TFontFace& primary, std::uint8_t style, std::u32string_view text, int emPixels, int* out);

// A line shaped with fallback faces into glyphs in visual order (the
// bidirectional algorithm with rightToLeft as the paragraph direction).
// Words are shaped separately and cached like ShapedAdvances, so a line
// measures exactly as the layout measured it.
void ShapeLine(const TFontFace& primary, std::uint8_t style, std::u32string_view text, bool rightToLeft,
               double emPixels, std::vector<TShapedGlyph>& out);

// Finds the face for a report font name, style bits (fsBold, fsItalic; others
// ignored) and character set. Results are cached per (name, style, charset):
// resolving again never asks fontconfig. An unknown family gets fontconfig's
// substitute (Arial -> Liberation Sans); throws EFontError only when no usable
// font exists at all.
TResolvedFont ResolveFont(std::string_view name, std::uint8_t style, int charset = DEFAULT_CHARSET);
inline TResolvedFont ResolveFont(const TFont& font) { return ResolveFont(font.Name, font.Style, font.Charset); }

// Diagnostics: fontconfig look-ups and font files opened so far in this process.
struct TFontServiceStats {
  int Matches = 0;
  int FilesOpened = 0;
};
TFontServiceStats FontServiceStats();

// Opens a face from a file directly (tests, explicit font files). Throws
// EFontError with the file name when the file is missing or not a font.
const TFontFace& OpenFontFile(const std::string& fileName, int faceIndex = 0);

}  // namespace fr
