/*
 * Turns one line of text with simple HTML-like tags into its visible characters plus one
 * formatting entry per visible character. ApplyTag reads a tag that starts at a '<', updates the
 * current style, size, colour, offset and wrap state, and returns the tag's length, or 0 when the
 * text is not a known tag. ExpandHTMLTags walks the line and drops each tag it accepts, recording
 * the current state for every character it keeps. That state and Position carry over from call to
 * call until Init resets them. StateOnly and RestoreState copy the state without the entries.
 */
#include "engine/html_tags.h"

#include <algorithm>
#include <cmath>

namespace fr {
namespace {

constexpr std::size_t kLongestTag = 64;

// Folds only ASCII letters, so tag and colour names match without regard to case only in ASCII.
char32_t lowerAscii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

bool equalsNoCase(const std::u32string& a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

int hexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  c = lowerAscii(c);
  if (c >= U'a' && c <= U'f') return int(c - U'a' + 10);
  return -1;
}

// Under the default rounding mode, ties go to the even neighbour; 10 / 1.5 = 6.67 gives 7.
int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// A linear search that ignores case; on a miss it returns false and leaves `color` as it was.
bool ColorFromName(const std::u32string& name, std::uint32_t& color) {
  struct Named { std::u32string_view name; std::uint32_t color; };
  static const Named table[] = {
      {U"black", 0x000000},   {U"maroon", 0x000080},     {U"green", 0x008000},   {U"olive", 0x008080},
      {U"navy", 0x800000},    {U"purple", 0x800080},     {U"teal", 0x808000},    {U"gray", 0x808080},
      {U"silver", 0xC0C0C0},  {U"red", 0x0000FF},        {U"lime", 0x00FF00},    {U"yellow", 0x00FFFF},
      {U"blue", 0xFF0000},    {U"fuchsia", 0xFF00FF},    {U"aqua", 0xFFFF00},    {U"white", 0xFFFFFF},
      {U"ltgray", 0xC0C0C0},  {U"dkgray", 0x808080},     {U"moneygreen", 0xC0DCC0}, {U"skyblue", 0xF0CAA6},
      {U"cream", 0xF0FBFF},   {U"medgray", 0xA4A0A0},    {U"none", 0x1FFFFFFF},  {U"default", 0x20000000},
  };
  for (const Named& n : table)
    if (equalsNoCase(name, n.name)) {
      color = n.color;
      return true;
    }
  return false;
}

void TfrxHTMLTagsList::SetDefaults(std::uint32_t color, int size, std::uint8_t style) {
  DefColor = color;
  DefSize = size;
  DefStyle = style;
  Init();
}

void TfrxHTMLTagsList::Init() {
  Color = DefColor;
  Size = DefSize;
  Style = DefStyle;
  AddY = 0;
  SubStyle = ssNormal;
  DontWRAP = false;
  // Positions are 1-based and count tag characters as well as visible ones.
  Position = 1;
  FItems.clear();
}

TfrxHTMLTagsList TfrxHTMLTagsList::StateOnly() const {
  TfrxHTMLTagsList s;
  s.RestoreState(*this);
  return s;
}

void TfrxHTMLTagsList::RestoreState(const TfrxHTMLTagsList& s) {
  DefColor = s.DefColor;
  DefSize = s.DefSize;
  DefStyle = s.DefStyle;
  Color = s.Color;
  Size = s.Size;
  Style = s.Style;
  AddY = s.AddY;
  SubStyle = s.SubStyle;
  DontWRAP = s.DontWRAP;
  Position = s.Position;
  AllowTags = s.AllowTags;
}

std::size_t TfrxHTMLTagsList::ApplyTag(const std::u32string& line, std::size_t i) {
  // Every tag of the language is short; looking further would make a line
  // full of "<" quadratic.
  const std::size_t last = std::min(line.size(), i + kLongestTag);
  std::size_t close = i + 1;
  while (close < last && line[close] != U'>') ++close;
  // With no '>' inside the window, the '<' stays in the line as plain text.
  if (close >= last) return 0;
  const std::size_t len = close - i + 1;
  const std::u32string tag = line.substr(i, len);
  auto is = [&](std::u32string_view t) { return equalsNoCase(tag, t); };

  if (is(U"<b>")) Style |= 1;
  else if (is(U"<i>")) Style |= 2;
  else if (is(U"<u>")) Style |= 4;
  else if (is(U"</b>")) Style &= ~1;
  else if (is(U"</i>")) Style &= ~2;
  else if (is(U"</u>")) Style &= ~4;
  else if (is(U"<sub>") || is(U"<sup>")) {
    Size = roundHalfEven(DefSize / 1.5);
    // The fourth character tells the two apart: 'b' in "<sub>", 'p' in "<sup>".
    bool sub = lowerAscii(tag[3]) == U'b';
    AddY = sub ? 1 : 0;
    SubStyle = sub ? ssSubscript : ssSuperscript;
  } else if (is(U"</sub>") || is(U"</sup>")) {
    Size = DefSize;
    AddY = 0;
    SubStyle = ssNormal;
  } else if (len == 5 || len == 6) {
    // Unknown short tags vanish without effect.
  } else if (is(U"<nowrap>")) DontWRAP = true;
  else if (is(U"</nowrap>")) DontWRAP = false;
  else if (is(U"<strike>")) Style |= 8;
  else if (is(U"</strike>")) Style &= ~8;
  else if (is(U"</font>")) Color = DefColor;
  else if (len > 11 && equalsNoCase(tag.substr(1, 10), U"font color")) {
    std::size_t eq = tag.find(U'=', 11);
    if (eq == std::u32string::npos) return 0;
    std::size_t v = eq + 1;
    while (v < len - 1 && tag[v] == U' ') ++v;
    const std::u32string value = tag.substr(v, len - 1 - v);
    std::uint32_t c = 0;
    bool rgb = value.size() == 9 && value[0] == U'"' && value[1] == U'#' && value[8] == U'"';
    for (std::size_t k = 2; rgb && k < 8; ++k) rgb = hexDigit(value[k]) >= 0;
    if (rgb) {
      auto byteAt = [&](std::size_t k) { return std::uint32_t(hexDigit(value[k]) * 16 + hexDigit(value[k + 1])); };
      c = byteAt(2) | (byteAt(4) << 8) | (byteAt(6) << 16);
    } else if (!ColorFromName(value, c)) {
      return 0;
    }
    Color = c;
  } else {
    return 0;
  }
  return len;
}

TfrxHTMLTags TfrxHTMLTagsList::ExpandHTMLTags(std::u32string& line) {
  TfrxHTMLTags out;
  std::u32string visible;
  visible.reserve(line.size());
  out.Items().reserve(line.size());
  auto addEntry = [&]() {
    TfrxHTMLTag t;
    t.Position = Position;
    t.Size = Size;
    t.AddY = AddY;
    t.Style = Style;
    t.Color = Color;
    t.DontWRAP = DontWRAP;
    t.SubStyle = SubStyle;
    t.Small = Size != DefSize;
    // For the first entry, Default means the defaults still hold; for later entries it means
    // nothing differs from the entry before.
    if (out.Count() == 0) {
      t.Default = Style == DefStyle && Color == DefColor && Size == DefSize;
    } else {
      const TfrxHTMLTag& p = out.Items().back();
      t.Default = Style == p.Style && Color == p.Color && Size == p.Size && AddY == p.AddY && DontWRAP == p.DontWRAP;
    }
    out.Add(t);
  };
  for (std::size_t i = 0; i < line.size();) {
    if (AllowTags && line[i] == U'<') {
      if (std::size_t len = ApplyTag(line, i)) {
        // Position advances over the tag too, so every entry keeps its place in the original line.
        Position += static_cast<int>(len);
        i += len;
        continue;
      }
    }
    addEntry();
    visible += line[i];
    ++Position;
    ++i;
  }
  // A line that was empty or held only tags still yields one space and one entry.
  if (visible.empty()) {
    visible.push_back(U' ');
    addEntry();
  }
  // The next line's positions then begin two past this line's end.
  Position += 2;
  line = std::move(visible);
  return out;
}

}  // namespace fr
