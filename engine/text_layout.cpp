/*
 * Wraps, measures, splits and draws memo text. Each source line is decoded from UTF-8 and stripped
 * of tags, which leaves one style entry per visible character. It is measured in layout units with
 * shaped advances and broken at blanks, at hyphen positions when word break is on, or hard at the
 * width. Wrapped lines go to FText and their entries to FHTMLTags at the same index, while
 * FPlainText keeps the tag-free text. Splitting counts the lines that fit by height, maps the cut
 * back to a source line and byte offset, and rebuilds the opening tags of the rest. Drawing
 * converts layout units to device pixels; in WYSIWYG mode it spreads the rounding difference so
 * that glyphs land where the layout put them.
 */
#include "engine/text_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace fr {


namespace {

// Words longer than this are never hyphenated.
constexpr int kLongestHyphenatedWord = 100;
// A long line is first wrapped from a prefix of this many characters...
constexpr std::size_t kFirstPrefix = 4096;
// ...whose lines count when they end this far before the cut (longer than
// any word hyphenation looks at and any tag).
constexpr std::size_t kPrefixMargin = 256;
constexpr double kUnitsPerPixel = double(TfrxDrawText::DefPPI) / TfrxDrawText::ScrPPI;  // 6.25

// Round with halves to even, as everywhere in the report engine.
// Layout units stay far inside int: a template may ask for any font size or
// spacing, and sums of widths must not overflow on the way.
constexpr double kLayoutLimit = 1 << 29;
int rnd(double v) {
  // NaN becomes 0 before clamping and rounding.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(v, -kLayoutLimit, kLayoutLimit)));
}

int layoutEm(int points) { return rnd(points * double(TfrxDrawText::DefPPI) / 72.0); }

// Uppercases Cyrillic а–я (minus 0x20), the ѐ–џ block (minus 0x50, ё to Ё among them) and Latin
// a–z. Other characters pass through.
char32_t upperRu(char32_t c) {
  if (c >= U'а' && c <= U'я') return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= U'a' && c <= U'z') return c - 0x20;
  return c;
}

// The letter classes hold uppercase Cyrillic only. Latin letters are in neither class, so a break
// is never allowed after one.
bool isVowel(char32_t c) { return std::u32string_view(U"АЕЁИОУЫЭЮЯ").find(c) != std::u32string_view::npos; }
bool isConsonant(char32_t c) {
  return std::u32string_view(U"БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ").find(c) != std::u32string_view::npos;
}
// Characters at which the scan for a word's end stops before hyphenating.
bool isWordEnd(char32_t c) { return std::u32string_view(U" .,-;").find(c) != std::u32string_view::npos; }

// Adds count units of sign over arr[a..b]. Whole rounds go to every element; the remainder is
// split recursively between the halves, and a single unit lands at the last element of the left
// half. For example, count 2 over indices 0..3 adds 1 to elements 0 and 2, and count 5 adds 1 to
// each element and a second 1 to element 1.
void incRange(std::vector<int>& arr, int a, int b, int count, int sign) {
  if (count <= 0 || b < a) return;
  const int len = b - a + 1;
  if (count >= len) {
    for (int k = a; k <= b; ++k) arr[static_cast<std::size_t>(k)] += sign * (count / len);
    count %= len;
    if (count == 0) return;
  }
  const int half = std::max(1, len / 2);
  if (count == 1) {
    arr[static_cast<std::size_t>(a + half - 1)] += sign;
    return;
  }
  incRange(arr, a, a + half - 1, count / 2, sign);
  incRange(arr, a + half, b, count - count / 2, sign);
}

std::u32string slice(const std::u32string& s, int from, int to) {
  return s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// Bytes of the first n characters of UTF-8 text, read as Utf8ToU32 reads them.
std::size_t CharsToBytes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; n > 0 && i < s.size(); --n) utf8::DecodeReplacing(s, i);
  return i;
}

TfrxHTMLTags sliceTags(const TfrxHTMLTags& t, int from, int to) {
  TfrxHTMLTags out;
  out.Items().assign(t.Items().begin() + from, t.Items().begin() + to);
  return out;
}

}  // namespace

// Clamps the range to the array and spreads |n| units over it. For example, n = -3 over four
// elements takes 1 from elements 0, 2 and 3. An empty array is left alone.
void IncArray(std::vector<int>& arr, int a, int b, int n) {
  a = std::max(a, 0);
  b = std::min(b, static_cast<int>(arr.size()) - 1);
  incRange(arr, a, b, std::abs(n), n < 0 ? -1 : 1);
}

// Offsets p at which a hyphen may go between word[p-1] and word[p]. A break is allowed after a
// consonant unless a vowel or a soft or hard sign follows. After a vowel it is allowed unless Й
// follows or a doubled consonant follows and then a vowel. Each side must keep at least two
// letters and one vowel, so words of three letters or fewer give none.
std::vector<int> HyphenPositions(std::u32string_view word) {
  std::vector<int> out;
  const int n = static_cast<int>(word.size());
  if (n <= 3) return out;
  std::u32string w(word);
  for (char32_t& c : w) c = upperRu(c);
  std::vector<int> vowelsUpTo(static_cast<std::size_t>(n) + 1, 0);  // vowels among the first k letters
  for (int k = 0; k < n; ++k) vowelsUpTo[k + 1] = vowelsUpTo[k] + (isVowel(w[k]) ? 1 : 0);
  for (int p = 1; p < n; ++p) {
    const char32_t a = w[p - 1], b = w[p];
    bool ok;
    if (isConsonant(a)) {
      ok = !(isVowel(b) || b == U'Ь' || b == U'Ъ');
    } else if (isVowel(a)) {
      bool doubled = p + 2 < n && b == w[p + 1] && isConsonant(b) && isVowel(w[p + 2]);
      ok = b != U'Й' && !doubled;
    } else {
      ok = false;
    }
    if (!ok) continue;
    const bool beforeOk = p > 1 && vowelsUpTo[p] > 0;
    const bool afterOk = n - p > 1 && vowelsUpTo[n] - vowelsUpTo[p] > 0;
    if (beforeOk && afterOk) out.push_back(p);
  }
  return out;
}

TfrxDrawText::TfrxDrawText() { FHTMLTags.SetDefaults(FFontColor, FFontSize, FFontStyle); }

TfrxDrawText& TfrxDrawText::Shared() {
  static TfrxDrawText instance;
  return instance;
}

void TfrxDrawText::Lock() { TextLayoutMutex().lock(); }
void TfrxDrawText::Unlock() { TextLayoutMutex().unlock(); }

void TfrxDrawText::SetFont(const TFont& font) {
  FFontSize = font.Size;
  FFontName = font.Name;
  FFontStyle = font.Style;
  FFontColor = font.Color;
  FCharset = font.Charset;
  // The key's middle field is fixed at 0, so the bold and italic faces cached in FFaces survive
  // style changes and are dropped only when the name or charset changes.
  FontKey key{font.Name, 0, font.Charset};
  // The faces are looked up again only when the font itself changes.
  if (!(key == FFaceKey)) {
    FFaceKey = key;
    std::fill(std::begin(FFaces), std::end(FFaces), nullptr);
  }
}

void TfrxDrawText::SetOptions(bool wordWrap, bool htmlTags, int rotation, bool wysiwyg, bool clipped, bool wordBreak,
                              bool rtlReading) {
  FWordWrap = wordWrap;
  FHTMLTagsOn = htmlTags;
  // Normalised into 0..359, so for example -90 becomes 270.
  FRotation = ((rotation % 360) + 360) % 360;
  FWysiwyg = wysiwyg;
  FClipped = clipped;
  FWordBreak = wordBreak;
  FRTLReading = rtlReading;
}

void TfrxDrawText::SetGaps(double lineSpacing, double charSpacing, double paragraphGap) {
  FLineSpacing = lineSpacing;
  FCharSpacing = charSpacing;
  FParagraphGap = paragraphGap;
}

void TfrxDrawText::SetDimensions(const TRect& layoutRect, const TRect& deviceRect, double printScale, double scaleX,
                                 double scaleY) {
  FLayoutRect = layoutRect;
  FDeviceRect = deviceRect;
  FPrintScale = printScale;
  FScaleX = scaleX;
  FScaleY = scaleY;
}

int TfrxDrawText::LayoutFontHeight() const { return layoutEm(FFontSize); }

const TFontFace& TfrxDrawText::FaceFor(std::uint8_t style) {
  const int k = style & (fsBold | fsItalic);
  // Resolved on first use for each bold and italic combination, then reused until SetFont clears
  // the cache.
  if (!FFaces[k]) FFaces[k] = ResolveFont(FFaceKey.Name, static_cast<std::uint8_t>(k), FFaceKey.Charset).Face;
  return *FFaces[k];
}

// Fills widths with cumulative layout widths: widths[i] is the width of characters 0..i, each plus
// the character spacing. For example, advances 50, 40 and 60 with spacing 6 give 56, 102 and 168.
// Sums are clamped to the layout limit.
void TfrxDrawText::FillCharSpacingArray(const std::u32string& s, const TfrxHTMLTags& tags, std::vector<int>& widths) {
  const int n = static_cast<int>(s.size());
  widths.resize(static_cast<std::size_t>(n));
  if (n == 0) return;
  const int em = LayoutFontHeight();
  const int spacing = rnd(FCharSpacing * kUnitsPerPixel);
  // Runs of one face and size are measured in one call.
  for (int i = 0; i < n;) {
    const std::uint8_t style = tags[i].Style & (fsBold | fsItalic);
    const bool small = tags[i].Small;
    int j = i + 1;
    while (j < n && (tags[j].Style & (fsBold | fsItalic)) == style && tags[j].Small == small) ++j;
    ShapedAdvances(FaceFor(style), style,
                   std::u32string_view(s).substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i)), em,
                   widths.data() + i);
    if (small)
      for (int k = i; k < j; ++k) widths[k] = rnd(widths[k] / 1.5);
    i = j;
  }
  long long sum = 0;
  for (int& w : widths) {
    sum = std::clamp<long long>(sum + w + spacing, -static_cast<long long>(kLayoutLimit),
                                static_cast<long long>(kLayoutLimit));
    w = static_cast<int>(sum);
  }
}

// Lines and their entries are appended together so that index i means the same line in FText and
// FHTMLTags.
void TfrxDrawText::AddLine(std::u32string s, TfrxHTMLTags tags, bool hyphenated) {
  FText.push_back({std::move(s), 0, hyphenated});
  FHTMLTags.Add(std::move(tags));
}

void TfrxDrawText::WrapTextLine(std::u32string line, int fullWidth, int firstWidth) {
  // Expanding advances the tag list's style state and Position, even for lines that are later
  // dropped.
  TfrxHTMLTags tags = FHTMLTags.ExpandHTMLTags(line);
  const int n = static_cast<int>(line.size());
  if (n <= 1 || !FWordWrap) {
    AddLine(std::move(line), std::move(tags), false);
    return;
  }
  FillCharSpacingArray(line, tags, FWidths);
  const std::vector<int>& w = FWidths;
  // The cumulative width of the last character is the width of the whole line.
  if (w[n - 1] < firstWidth) {
    AddLine(std::move(line), std::move(tags), false);
    return;
  }

  // Letters of the word at wordStart that can stay on the line before a
  // hyphen, when the overflow is at `overflow`; 0 when it cannot be broken.
  auto hyphenPart = [&](int wordStart, int overflow) {
    if (overflow <= wordStart) return 0;
    int end = overflow;
    // Looks ahead to the end of the word, giving up on words of kLongestHyphenatedWord letters or
    // more.
    while (end < n && !isWordEnd(line[end])) {
      // No language has words this long; cutting it hard keeps wrapping linear.
      if (end - wordStart >= kLongestHyphenatedWord) return 0;
      ++end;
    }
    const int fit = overflow - wordStart;
    int best = 0;
    for (int p : HyphenPositions(std::u32string_view(line).substr(static_cast<std::size_t>(wordStart),
                                                                  static_cast<std::size_t>(end - wordStart))))
      if (p < fit) best = p;
    return best;
  };
  // A hyphenated line gets "-" plus a copy of its last character's entry, so the string and its
  // entries stay the same length.
  auto emit = [&](int from, int to, bool hyphen) {
    std::u32string s = slice(line, from, to);
    TfrxHTMLTags t = sliceTags(tags, from, to);
    if (hyphen) {
      s += U'-';
      t.Add(tags[to - 1]);
    }
    AddLine(std::move(s), std::move(t), hyphen);
  };

  // start is the current line's first character, space the last breakable blank, origin the
  // cumulative width before start, and limit the first line's width, then the full width. Blanks
  // marked DontWRAP are not break points.
  int start = 0, space = -1, origin = 0, limit = firstWidth;
  for (int i = 0; i < n;) {
    if (line[i] == U' ' && !tags[i].DontWRAP) space = i;
    if (w[i] - origin <= limit) {
      ++i;
      continue;
    }
    int next;
    // Breaks at the last blank, which the plain break drops. For example, "abc def" at 10 units
    // per character and limit 50 overflows at 'e'. That emits "abc" and continues from 'd' with
    // origin 40, so "def" measures 30 and ends as the last line.
    if (space > start) {
      const int k = FWordBreak ? hyphenPart(space + 1, i) : 0;
      if (k > 0) {
        emit(start, space + 1 + k, true);  // the blank, then the part and "-"
        next = space + 1 + k;
      } else {
        emit(start, space, false);
        next = space + 1;
      }
    } else if (i == start) {
      emit(i, i + 1, false);
      next = i + 1;
    } else if (int k = FWordBreak ? hyphenPart(start, i) : 0; k > 0) {
      emit(start, start + k, true);
      next = start + k;
    } else {
      emit(start, i, false);
      next = i;
    }
    // space = start means no blank has been seen on the new line yet.
    origin = w[next - 1];
    start = next;
    space = start;
    limit = fullWidth;
    i = next;
  }
  if (start < n) emit(start, n, false);
}

void TfrxDrawText::SetText(const std::vector<std::string>& lines, bool firstParaBreak) {
  SetText(lines, firstParaBreak, INT_MAX);
}

// Wraps only a prefix of a long line, 4096 characters first and four times more on each retry,
// until the wanted lines end at least 256 characters before the cut. Those lines are kept, later
// ones are dropped, and the prefix is returned. An empty result means the line is no longer than
// the prefix and nothing was added. Tag state is restored before each retry because expansion
// advances Position.
std::u32string TfrxDrawText::WrapLinePrefix(const std::function<std::u32string(std::size_t)>& prefix, int fullWidth,
                                            int firstWidth, std::size_t wanted) {
  const std::size_t from = FText.size();
  const TfrxHTMLTagsList saved = FHTMLTags.StateOnly();
  for (std::size_t take = kFirstPrefix;; take *= 4) {
    // Asking for one character more than take shows whether the line goes on past the prefix.
    std::u32string part = prefix(take + 1);
    if (part.size() <= take) return {};  // the line is no longer than that
    part.resize(take);
    WrapTextLine(part, fullWidth, firstWidth);
    // A line is final when the line after it starts well before the cut:
    // breaking looks ahead no further than a word or a tag.
    const std::size_t produced = FText.size() - from;
    if (produced > wanted) {
      // The first character's offset in the line after the wanted ones, counted from where this
      // line's expansion began.
      const int next = FHTMLTags[static_cast<int>(from + wanted)][0].Position - saved.Position;
      if (next >= 0 && static_cast<std::size_t>(next) + kPrefixMargin <= take) {
        FText.resize(from + wanted);
        FHTMLTags.Resize(static_cast<int>(from + wanted));
        return part;
      }
    }
    FText.resize(from);
    FHTMLTags.Resize(static_cast<int>(from));
    FHTMLTags.RestoreState(saved);
  }
}

void TfrxDrawText::SetText(const std::vector<std::string>& lines, bool firstParaBreak, int maxLines) {
  LayOut(lines, {}, firstParaBreak, maxLines, true);
}

void TfrxDrawText::LayOut(const std::vector<std::string>& lines, const TfrxTextPos& start, bool firstParaBreak,
                          int maxLines, bool whole) {
  TTextLayoutLock lock;
  FPlainText.clear();
  FText.clear();
  FSources.clear();
  FHTMLTags.SetDefaults(FFontColor, FFontSize, FFontStyle);
  FHTMLTags.AllowTags = FHTMLTagsOn;
  // At 90–179 and 270–359 degrees the text runs along the box's height, so that becomes the
  // wrapping width.
  const bool sideways = (FRotation >= 90 && FRotation < 180) || (FRotation >= 270 && FRotation < 360);
  const int W = sideways ? FLayoutRect.Height() : FLayoutRect.Width();
  const int full = rnd(W * kUnitsPerPixel);
  // A first line continuing a paragraph gets the full width. Otherwise the paragraph gap is taken
  // off, so for example W 200 and gap 20 give rnd(180 × 6.25) = 1125 units.
  const int first = firstParaBreak ? full : rnd((W - FParagraphGap) * kUnitsPerPixel);
  const auto limit = static_cast<std::size_t>(std::max(maxLines, 0)) + 1;
  for (std::size_t k = start.Line; k < lines.size(); ++k) {
    const std::size_t from = FText.size();
    if (!whole && from >= limit) break;  // wrapped far enough: the rest is not read
    std::string_view src = lines[k];
    std::u32string head;
    std::size_t byte = 0;
    if (k == start.Line) {
      byte = std::min(start.Offset, src.size());
      src.remove_prefix(byte);
      head = Utf8ToU32(start.Lead);
    }
    // Plain offset, line index, starting byte and lead length in characters, which SplitPart uses
    // to turn a plain offset back into bytes.
    if (!whole) FSources.push_back({FPlainText.size(), k, byte, head.size()});
    // A long line of which a few lines are wanted is read and wrapped from a
    // prefix; PlainText keeps the whole line only when asked to.
    if (!whole && limit - from < src.size() / 2) {
      const std::u32string used = WrapLinePrefix(
          [&](std::size_t n) {
            std::u32string s = head;
            s += Utf8ToU32(src.substr(0, CharsToBytes(src, n > head.size() ? n - head.size() : 0)));
            return s;
          },
          full, first, limit - from);
      if (!used.empty()) {
        FPlainText += used;
        // Only the prefix joins FPlainText, with no CR LF, and no line is marked last in its
        // paragraph.
        FText[from].Flags |= flFirstInParagraph;  // the paragraph goes on past the lines wrapped
        continue;
      }
    }
    std::u32string line = head + Utf8ToU32(src);
    // Tabs end many typed lines; they draw as blanks, and at a paragraph's
    // end they would only push its last word onto a line of its own.
    while (!line.empty() && line.back() == U'\t') line.pop_back();
    // An empty line is kept as one blank so that it still takes up a line.
    if (line.empty()) line.push_back(U' ');
    FPlainText += line;
    FPlainText += U"\r\n";
    if (from >= limit) continue;  // wrapped far enough: the rest is only kept as text
    // Same shortcut for whole layouts, but FPlainText already holds the full line.
    if (whole && limit - from < line.size() / 2 &&
        !WrapLinePrefix([&](std::size_t n) { return line.substr(0, n); }, full, first, limit - from).empty()) {
      FText[from].Flags |= flFirstInParagraph;  // the paragraph goes on past the lines wrapped
      continue;
    }
    WrapTextLine(std::move(line), full, first);
    if (FText.size() > from) {
      FText[from].Flags |= flFirstInParagraph;
      FText.back().Flags |= flLastInParagraph;
    }
  }
}

// Splits at CR, LF or CR LF. A trailing break adds no empty line, so "a\r\nb\n" gives {"a", "b"},
// while "\n\n" gives two empty lines.
void TfrxDrawText::SetJoinedText(std::string_view text, bool firstParaBreak) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  SetText(lines, firstParaBreak);
}

void TfrxDrawText::ApplyParaBreaks(bool firstParaBreak, bool lastParaBreak) {
  if (FText.empty()) return;
  if (firstParaBreak) FText.front().Flags &= ~flFirstInParagraph;
  if (lastParaBreak) FText.back().Flags &= ~flLastInParagraph;
}

double TfrxDrawText::LineHeight() const { return FontHeightPx() + FLineSpacing; }

double TfrxDrawText::CalcHeight() const {
  if (FText.empty()) return 0;
  double h = (FontHeightPx() + FLineSpacing) * static_cast<double>(FText.size());
  // A negative spacing is not applied after the last line. For example, 3 lines at font height 15
  // and spacing -2 give 3 × 13 + 2 = 41.
  if (FLineSpacing < 0) h -= FLineSpacing;
  return h;
}

// Sums shaped advances run by run at each run's own size. This differs from FillCharSpacingArray,
// which shapes at the default em. The spacing is added once for all characters, and the paragraph
// gap is added on a paragraph's first line. Without tags the whole line is shaped in the font's
// style.
int TfrxDrawText::LineWidthUnits(int index) {
  const TfrxWrappedLine& line = FText[static_cast<std::size_t>(index)];
  const TfrxHTMLTags& tags = FHTMLTags[index];
  const int n = static_cast<int>(line.Str.size());
  std::vector<int>& adv = FWidths;
  adv.resize(static_cast<std::size_t>(n));
  int width = 0;
  if (!FHTMLTagsOn) {
    const auto style = static_cast<std::uint8_t>(FFontStyle & (fsBold | fsItalic));
    if (n) ShapedAdvances(FaceFor(style), style, line.Str, LayoutFontHeight(), adv.data());
    for (int k = 0; k < n; ++k) width += adv[k];
  } else {
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && tags[j].Style == tags[i].Style && tags[j].Size == tags[i].Size) ++j;
      const auto style = static_cast<std::uint8_t>(tags[i].Style & (fsBold | fsItalic));
      ShapedAdvances(FaceFor(style), style,
                     std::u32string_view(line.Str).substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i)),
                     layoutEm(tags[i].Size), adv.data() + i);
      for (int k = i; k < j; ++k) width += adv[k];
      i = j;
    }
  }
  width += rnd(n * FCharSpacing * kUnitsPerPixel);
  if (line.Flags & flFirstInParagraph) width += rnd(FParagraphGap * kUnitsPerPixel);
  return width;
}

double TfrxDrawText::CalcWidth() {
  TTextLayoutLock lock;
  int widest = 0;
  for (int i = 0; i < static_cast<int>(FText.size()); ++i) widest = std::max(widest, LineWidthUnits(i));
  // The widest line, converted from layout units back to pixels.
  return widest / kUnitsPerPixel;
}

// Pixels left below the last whole line, with one pixel added to the height. For example, height
// 99 and line height 16 give 6 lines and 4 pixels left. An exact fit returns 0.0001, so the result
// is never 0 when a line fits.
double TfrxDrawText::UnusedSpace() const {
  const double h = FLayoutRect.Height() + 1;
  const double lh = FontHeightPx() + FLineSpacing;
  if (lh <= 0) return 0;
  const int n = static_cast<int>(std::trunc(h / lh));
  if (n <= 0) return 0;
  const double rest = h - n * lh;
  return std::abs(rest) < 1e-9 ? 0.0001 : rest;
}

int TfrxDrawText::FittingLines() const {
  const double lh = FontHeightPx() + FLineSpacing;
  // A zero or negative line height puts no limit on the lines.
  if (!(lh > 0)) return INT_MAX;
  return static_cast<int>(std::clamp(std::trunc((FLayoutRect.Height() + 1) / lh), double(INT_MIN), double(INT_MAX)));
}

// When every line fits, the default cut is returned. ParaBreak is set when the last kept line does
// not end its paragraph. At is the 1-based Position of the first cut-off character made 0-based,
// then clamped to the plain text.
TfrxDrawText::TCut TfrxDrawText::FindCut() const {
  TCut cut;
  const int count = static_cast<int>(FText.size());
  const int n = std::clamp(FittingLines(), 0, count);
  if (n >= count) return cut;
  cut.All = false;
  cut.ParaBreak = n > 0 && !(FText[static_cast<std::size_t>(n - 1)].Flags & flLastInParagraph);
  const TfrxHTMLTags& firstTags = FHTMLTags[n];
  if (firstTags.Count()) {
    cut.First = firstTags[0];
    cut.At = static_cast<std::size_t>(std::max(1, cut.First.Position) - 1);
  }
  cut.At = std::min(cut.At, FPlainText.size());
  return cut;
}

void TfrxDrawText::KeepBefore(const TCut& cut) {
  const int n = std::clamp(FittingLines(), 0, static_cast<int>(FText.size()));
  const bool hyphenated = n > 0 && FText[static_cast<std::size_t>(n - 1)].Hyphenated;
  FPlainText.resize(cut.At);
  // A kept line that was hyphenated ends with "-" in the plain text as well, matching its wrapped
  // form.
  if (FWordBreak && hyphenated) FPlainText += U'-';
  FText.resize(static_cast<std::size_t>(n));
  FHTMLTags.Resize(n);
}

// Tags that reopen the first cut-off character's style for the next part. The colour's low byte is
// written first, then underline, italic and bold tags.
std::string TfrxDrawText::TagLead(const TfrxHTMLTag& first) const {
  if (!FHTMLTagsOn) return {};
  char colour[32];
  const std::uint32_t c = first.Color;
  std::snprintf(colour, sizeof colour, "<font color=\"#%02X%02X%02X\">", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  std::string out = colour;
  if (first.Style & fsUnderline) out += "<u>";
  if (first.Style & fsItalic) out += "<i>";
  if (first.Style & fsBold) out += "<b>";
  return out;
}

std::string TfrxDrawText::GetOutBoundsText(bool& paraBreak) {
  TTextLayoutLock lock;
  const TCut cut = FindCut();
  paraBreak = cut.ParaBreak;
  if (cut.All) return {};
  std::u32string rest = FPlainText.substr(cut.At);
  // A cut inside a paragraph drops one leading blank from the rest.
  if (paraBreak && !rest.empty() && rest[0] == U' ') rest.erase(0, 1);
  KeepBefore(cut);
  return TagLead(cut.First) + U32ToUtf8(rest);
}

// Lays out from the part start only until one line past those that fit. It returns where the rest
// begins as source line, byte offset and tag lead, then trims the layout to what fits. When all
// lines fit, Line is set past the last source line.
TfrxTextPos TfrxDrawText::SplitPart(const std::vector<std::string>& lines, const TfrxTextPos& from,
                                    bool firstParaBreak, bool& paraBreak) {
  TTextLayoutLock lock;
  LayOut(lines, from, firstParaBreak, FittingLines(), false);
  const TCut cut = FindCut();
  paraBreak = cut.ParaBreak;
  if (cut.All) return {lines.size(), 0, {}};
  std::size_t at = cut.At;
  if (paraBreak && at < FPlainText.size() && FPlainText[at] == U' ') ++at;
  // The source line the cut falls in, and the characters before the cut there.
  auto source = std::upper_bound(FSources.begin(), FSources.end(), at,
                                 [](std::size_t a, const TSource& s) { return a < s.Plain; });
  TfrxTextPos rest;
  if (source != FSources.begin()) {
    --source;
    const std::size_t chars = at - source->Plain;
    const std::string_view src = std::string_view(lines[source->Line]).substr(source->Byte);
    rest.Line = source->Line;
    rest.Offset = source->Byte + CharsToBytes(src, chars > source->LeadChars ? chars - source->LeadChars : 0);
  }
  rest.Lead = TagLead(cut.First);
  KeepBefore(cut);
  return rest;
}

std::string TfrxDrawText::GetInBoundsText() const { return U32ToUtf8(FPlainText); }

std::string TfrxDrawText::PlainText() const { return U32ToUtf8(FPlainText); }

// Lines joined by CR LF, with no trailing break.
std::string TfrxDrawText::WrappedText() const {
  std::string out;
  for (std::size_t i = 0; i < FText.size(); ++i) {
    if (i) out += "\r\n";
    out += U32ToUtf8(FText[i].Str);
  }
  return out;
}

void TfrxDrawText::DrawText(TDeviceCanvas& canvas, int hAlign, int vAlign) {
  TTextLayoutLock lock;
  if (FText.empty()) return;
  const bool printer = canvas.IsPrinter();
  // Device pixels per layout unit, and the device font's em.
  const double dsx = printer ? canvas.PixelsPerInchX() * FPrintScale / DefPPI : FScaleX / kUnitsPerPixel;
  const double dsy = printer ? canvas.PixelsPerInchY() * FPrintScale / DefPPI : FScaleY / kUnitsPerPixel;
  auto deviceEm = [&](int points) {
    return printer ? rnd(canvas.PixelsPerInchY() * points * FPrintScale / 72.0) : rnd(points * FScaleY * 96 / 72.0);
  };
  TCanvasFont base{FFontName, -deviceEm(FFontSize), FFontStyle, DrawAsMask ? clBlack : FFontColor, FCharset};
  // A first entry that is not Default sets the base font, so the base font follows the tags from
  // the start.
  if (FHTMLTags.Count() && FHTMLTags[0].Count() && !FHTMLTags[0][0].Default) {
    const TfrxHTMLTag& t = FHTMLTags[0][0];
    base.Style = t.Style;
    if (!DrawAsMask) base.Color = t.Color;
    base.Height = -deviceEm(t.Size);
  }
  canvas.SetFont(base);

  const int n = static_cast<int>(FText.size());
  const int lineSpacing = printer ? rnd(FLineSpacing * canvas.PixelsPerInchY() * FPrintScale / ScrPPI)
                                  : rnd(FLineSpacing * FScaleY);
  const int lineAdvance = deviceEm(FFontSize) + lineSpacing;
  std::vector<int> advance(static_cast<std::size_t>(n), lineAdvance);
  if (FWysiwyg) {
    // The bottom of the last line lands where the layout puts it.
    const int total = rnd(n * (LayoutFontHeight() + FLineSpacing * kUnitsPerPixel) * dsy);
    IncArray(advance, 0, n - 1, total - n * lineAdvance);
  }
  int block = 0;
  for (int a : advance) block += a;

  // Rotated text is laid out in an upright box of the same centre, turned
  // around it; sideways angles swap the box's sides as the layout width did.
  TRect r = FDeviceRect;
  const bool rotated = FRotation != 0;
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  if (FClipped) canvas.PushClip(r);
  if (rotated) {
    const bool sideways = (FRotation >= 90 && FRotation < 180) || (FRotation >= 270 && FRotation < 360);
    const int w = sideways ? r.Height() : r.Width(), h = sideways ? r.Width() : r.Height();
    r.Left = static_cast<int>(std::lround(cx - w / 2.0));
    r.Top = static_cast<int>(std::lround(cy - h / 2.0));
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    canvas.PushRotation(cx, cy, FRotation);
  }
  int y = r.Top;
  // With bottom or centre alignment, text taller than the box starts above its top.
  if (vAlign == vaBottom) y += r.Height() - block;
  else if (vAlign == vaCenter) y += (r.Height() - block) / 2;

  for (int i = 0; i < n; ++i) {
    const int flags = FText[static_cast<std::size_t>(i)].Flags;
    int indent = 0;
    // Only left and block alignment indent a paragraph's first line.
    if ((flags & flFirstInParagraph) && (hAlign == haLeft || hAlign == haBlock)) indent = rnd(FParagraphGap * FScaleX);
    int align = hAlign;
    // A paragraph's last line is not justified; it follows the reading direction.
    if (hAlign == haBlock && (flags & flLastInParagraph)) align = FRTLReading ? haRight : haLeft;
    DrawTextLine(canvas, i, r.Left + indent, y, r.Width() - indent, align, base, dsx, dsy);
    y += advance[static_cast<std::size_t>(i)];
  }
  if (rotated) canvas.PopRotation();
  if (FClipped) canvas.PopClip();
}

// Splits the line into font runs, measures device advances per run, corrects them to the layout in
// WYSIWYG mode, applies the alignment, then draws each run at explicit advances.
void TfrxDrawText::DrawTextLine(TDeviceCanvas& canvas, int index, int x, int y, int width, int align,
                                const TCanvasFont& base, double dsx, double /*dsy*/) {
  const std::u32string& s = FText[static_cast<std::size_t>(index)].Str;
  const TfrxHTMLTags& tags = FHTMLTags[index];
  const int m = static_cast<int>(s.size());
  if (m == 0) return;
  const bool printer = canvas.IsPrinter();
  auto deviceEm = [&](int points) {
    return printer ? rnd(canvas.PixelsPerInchY() * points * FPrintScale / 72.0) : rnd(points * FScaleY * 96 / 72.0);
  };

  // Runs drawn with one font: a tag entry that does not continue its
  // predecessor starts a new one.
  struct Run { int from, to; TCanvasFont font; int addY; };
  std::vector<Run> runs;
  for (int i = 0; i < m; ++i) {
    // Without tags the whole line is one run in the base font.
    if (i == 0 || (FHTMLTagsOn && !tags[i].Default)) {
      TCanvasFont f = base;
      if (FHTMLTagsOn) {
        f.Style = tags[i].Style;
        if (!DrawAsMask) f.Color = tags[i].Color;
        f.Height = -deviceEm(tags[i].Size);
      }
      if (!runs.empty()) runs.back().to = i;
      // Subscript runs are lowered by their point size times ScaleY, in pixels.
      runs.push_back({i, m, f, FHTMLTagsOn && tags[i].AddY ? rnd(tags[i].Size * FScaleY) : 0});
    }
  }

  // Device advances, one per character, font by font.
  std::vector<int> dev(static_cast<std::size_t>(m));
  const int devSpacing = printer ? rnd(FCharSpacing * canvas.PixelsPerInchX() * FPrintScale / ScrPPI)
                                 : rnd(FCharSpacing * FScaleX);
  std::vector<int> part;
  for (const Run& run : runs) {
    canvas.SetFont(run.font);
    canvas.CharAdvances(std::u32string_view(s).substr(static_cast<std::size_t>(run.from),
                                                      static_cast<std::size_t>(run.to - run.from)),
                        part);
    for (int k = run.from; k < run.to; ++k) dev[k] = part[static_cast<std::size_t>(k - run.from)] + devSpacing;
  }
  int devWidth = 0;
  for (int a : dev) devWidth += a;
  int lineWidth = devWidth;
  if (FWysiwyg) {
    // Glyphs go where the layout put them: the difference between the layout
    // width and the device's own measurement is spread over the characters.
    FillCharSpacingArray(s, tags, FWidths);
    // The last cumulative layout width is the width of the whole line.
    lineWidth = rnd(FWidths[static_cast<std::size_t>(m - 1)] * dsx);
    IncArray(dev, 0, m - 1, lineWidth - devWidth);
  }

  int x0 = x;
  // Right-aligned bold or italic unrotated text is moved 1 pixel further left.
  const bool heavy = (base.Style & (fsBold | fsItalic)) && FRotation == 0;
  switch (align) {
    case haRight: x0 = x + width - lineWidth - (heavy ? 1 : 0); break;
    case haCenter: x0 = x + (width - lineWidth) / 2; break;
    case haBlock: {
      int blanks = 0;
      for (char32_t c : s) blanks += (c == U' ' || c == 0xA0);
      // Free pixels go to the blanks and no-break spaces, the first free % blanks of them getting
      // one extra. For example, 7 pixels over 3 blanks give 3, 2 and 2.
      const int free = width - lineWidth;
      if (blanks > 0 && free > 0) {
        int extra = free % blanks;
        for (int k = 0; k < m; ++k) {
          if (s[k] != U' ' && s[k] != 0xA0) continue;
          dev[k] += free / blanks + (extra > 0 ? 1 : 0);
          if (extra > 0) --extra;
        }
      }
      break;
    }
    default: break;
  }

  // Runs are drawn left to right, each pen position advanced by the run's corrected advances; the
  // reading direction is passed to the canvas.
  int px = x0;
  for (const Run& run : runs) {
    std::vector<int> adv(dev.begin() + run.from, dev.begin() + run.to);
    canvas.SetFont(run.font);
    canvas.TextOut(px, y + run.addY, std::u32string_view(s).substr(static_cast<std::size_t>(run.from),
                                                                 static_cast<std::size_t>(run.to - run.from)),
                   &adv, FRTLReading);
    for (int a : adv) px += a;
  }
}

}  // namespace fr
