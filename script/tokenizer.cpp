/*
 * Scans script source one token kind per call: the caller picks GetWord, GetNumber, GetString and
 * the like at the current position and resets Position itself when an alternative fails. Each
 * getter that honours SkipSpace first runs SkipSpaces, which removes blanks, line comments, block
 * comments and continuation marks according to the settings that Clear and the setters fill in.
 * SetText must come first. It copies the text with a trailing zero byte and, when UseY is set,
 * records where lines start and which lines are pure ASCII. GetXY and GetPlainPosition convert
 * between byte positions and line:column pairs using those tables, and build the character-start
 * list for non-ASCII lines only when first needed.
 */
#include "script/tokenizer.h"

#include "base/unicode_text.h"

#include <algorithm>

namespace fr {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns the digit's value for 0-9, a-f and A-F, and -1 otherwise; the decimal scanners also use
// it to read plain digits.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character code above ASCII is a Unicode code point: the text is UTF-8.
void appendCode(std::string& out, unsigned long cp) {
  // Code points past U+10FFFF become U+FFFD, so the output stays valid UTF-8.
  utf8::encode(out, cp > 0x10FFFF ? char32_t(0xFFFD) : static_cast<char32_t>(cp));
}

// Comma-text split of "open,close" (a comma or a blank separates the halves).
void splitDelimiters(std::string_view value, std::string& open, std::string& close) {
  // "{,}" gives open "{" and close "}". A value with no separator sets only the opener and clears
  // the closer, which SkipSpaces treats as that block comment being off; the closer also ends at
  // the next comma or blank.
  size_t sep = value.find_first_of(", ");
  if (sep == std::string_view::npos) {
    open = std::string(value);
    close.clear();
    return;
  }
  open = std::string(value.substr(0, sep));
  std::string_view rest = value.substr(sep + 1);
  size_t end = rest.find_first_of(", ");
  close = std::string(rest.substr(0, end));
}

}  // namespace

TfsParser::TfsParser() { Clear(); }

// Restores the defaults of every setting except UseY, and empties both keyword lists.
void TfsParser::Clear() {
  CaseSensitive = false;
  IdentifierCharset.reset();
  for (int c = '0'; c <= '9'; ++c) IdentifierCharset.set(static_cast<size_t>(c));
  for (int c = 'A'; c <= 'Z'; ++c) IdentifierCharset.set(static_cast<size_t>(c));
  for (int c = 'a'; c <= 'z'; ++c) IdentifierCharset.set(static_cast<size_t>(c));
  IdentifierCharset.set('_');
  CommentLine1 = "//";
  CommentLine2.clear();
  SetCommentBlock1("{,}");
  SetCommentBlock2("(*,*)");
  StringQuotes = "'";
  HexSequence = "$";
  SpecStrChar = false;
  SkipChar.clear();
  SkipEOL = true;
  SkipSpace = true;
  FKeywords.clear();
  FKeywordsLower.clear();
}

void TfsParser::SetCommentBlock1(std::string_view value) { splitDelimiters(value, FBlock1Open, FBlock1Close); }
void TfsParser::SetCommentBlock2(std::string_view value) { splitDelimiters(value, FBlock2Open, FBlock2Close); }
std::string TfsParser::CommentBlock1() const { return FBlock1Open + "," + FBlock1Close; }
std::string TfsParser::CommentBlock2() const { return FBlock2Open + "," + FBlock2Close; }

void TfsParser::SetIdentifierCharset(std::string_view chars) {
  IdentifierCharset.reset();
  for (char c : chars) IdentifierCharset.set(static_cast<unsigned char>(c));
}

void TfsParser::AddExtendedCharset() {
  for (size_t c = 128; c < 256; ++c) IdentifierCharset.set(c);
}

// upper_bound keeps FKeywordsLower sorted, and the same index is used in FKeywords so the two
// vectors stay parallel; a duplicate word is stored again after its equals.
void TfsParser::AddKeyword(std::string_view word) {
  std::string lower = ascii::lower(word);
  auto at = std::upper_bound(FKeywordsLower.begin(), FKeywordsLower.end(), lower);
  FKeywords.insert(FKeywords.begin() + (at - FKeywordsLower.begin()), std::string(word));
  FKeywordsLower.insert(at, std::move(lower));
}

bool TfsParser::IsKeyword(std::string_view word) const {
  if (word.empty()) return false;
  // The case-sensitive check scans FKeywords linearly, since only the lower-case copy is sorted.
  if (CaseSensitive) return std::find(FKeywords.begin(), FKeywords.end(), word) != FKeywords.end();
  std::string key = ascii::lower(word);
  return std::binary_search(FKeywordsLower.begin(), FKeywordsLower.end(), key);
}

void TfsParser::SetText(std::string_view text) {
  FText.assign(text);
  FText += '\0';
  FSize = text.size();
  FPosition = FLastPosition = 1;
  FLeads.clear();
  FLeadFirst.clear();
  // FYList[0] is 0 and each further entry is the 1-based position of an LF, so line k starts at
  // FYList[k-1] + 1; for "ab\ncd" it is {0, 3}.
  if (UseY) {
    FYList.assign(1, 0);
    FLineAscii.clear();
    bool ascii = true;
    for (size_t i = 0; i < FSize; ++i) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      // A line counts as ASCII only if every byte up to and including its LF is below 0x80.
      ascii = ascii && b < 0x80;
      if (b == '\n') {
        FYList.push_back(static_cast<int>(i + 1));
        FLineAscii.push_back(ascii);
        ascii = true;
      }
    }
    // The last line (after the final LF, possibly empty) gets its flag here, so FLineAscii has one
    // entry per FYList entry.
    FLineAscii.push_back(ascii);
  }
}

void TfsParser::SetPosition(int value) {
  // Size+1 is allowed so the scanner can stand just past the end of the text.
  value = std::clamp(value, 1, static_cast<int>(FSize) + 1);
  FPosition = FLastPosition = value;
}

bool TfsParser::Matches(int pos, std::string_view s) const noexcept {
  // An empty pattern never matches, so an empty CommentLine2 or HexSequence is simply off; a
  // pattern running past the end fails too.
  if (s.empty() || pos < 1 || static_cast<size_t>(pos - 1) + s.size() > FSize) return false;
  return FText.compare(static_cast<size_t>(pos - 1), s.size(), s) == 0;
}

bool TfsParser::MatchesOpener(int pos, std::string_view opener) const noexcept {
  if (!Matches(pos, opener)) return false;
  auto ident = [this](unsigned char b) { return IdentifierCharset.test(b); };
  // With opener "rem", the "rem" in "remaining" is rejected because of the following 'a', and the
  // one in "xrem" because of the preceding 'x'.
  if (ident(static_cast<unsigned char>(opener.front())) && pos > 1 && ident(At(pos - 1))) return false;
  const int after = pos + static_cast<int>(opener.size());
  if (ident(static_cast<unsigned char>(opener.back())) && after <= static_cast<int>(FSize) && ident(At(after)))
    return false;
  return true;
}

void TfsParser::SkipSpaces() {
  const int size = static_cast<int>(FSize);
  int pendingEOL = 0;  // continuation marks whose line end is still to be consumed
  while (true) {
    while (FPosition <= size) {
      unsigned char b = At(FPosition);
      // Every control byte and blank counts as space; when line ends matter the loop halts on one
      // so GetEOL can see it.
      if (b > 32 || (!SkipEOL && IsLineEnd(FPosition))) break;
      ++FPosition;
    }
    // A SkipChar continuation mark is consumed and the line end after it is scheduled for removal,
    // joining the next line to this one.
    if (FPosition <= size && !SkipChar.empty() && At(FPosition) == static_cast<unsigned char>(SkipChar[0])) {
      ++FPosition;
      ++pendingEOL;
      continue;
    }
    // Comments are looked for only while at least two bytes remain.
    if (FPosition < size) {
      bool line = MatchesOpener(FPosition, CommentLine1) || MatchesOpener(FPosition, CommentLine2);
      if (line) {
        // When the comment follows code and line ends matter, the scan stops before the CR or LF
        // so the line end stays for GetEOL.
        bool beginsLine = FPosition == 1 || At(FPosition - 1) == '\n';
        bool stopAtCR = !SkipEOL && !beginsLine;
        while (FPosition <= size && At(FPosition) != '\n' && !(stopAtCR && At(FPosition) == '\r')) ++FPosition;
        // A comment-only line leaves no line end behind, whatever the line-end style.
        if (!SkipEOL && beginsLine && At(FPosition) == '\n') ++FPosition;
        continue;
      }
      // A block opener counts only when its closer is set; the first block setting is tried before
      // the second.
      const std::string* close = nullptr;
      if (!FBlock1Close.empty() && MatchesOpener(FPosition, FBlock1Open)) {
        FPosition += static_cast<int>(FBlock1Open.size());
        close = &FBlock1Close;
      } else if (!FBlock2Close.empty() && MatchesOpener(FPosition, FBlock2Open)) {
        FPosition += static_cast<int>(FBlock2Open.size());
        close = &FBlock2Close;
      }
      if (close) {
        while (FPosition <= size && !Matches(FPosition, *close)) ++FPosition;
        // An unterminated block comment runs to the end of the text.
        if (FPosition <= size) FPosition += static_cast<int>(close->size());
        continue;
      }
    }
    // A pending continuation swallows the whole run of CR and LF bytes that follows; if no line
    // end is there, the mark is used up anyway.
    if (pendingEOL > 0) {
      --pendingEOL;
      if (At(FPosition) == '\n' || At(FPosition) == '\r') {
        while (FPosition <= size && (At(FPosition) == '\n' || At(FPosition) == '\r')) ++FPosition;
      }
      continue;
    }
    break;
  }
  // LastPosition marks where the next token starts, after the skipped space.
  FLastPosition = FPosition;
}

bool TfsParser::GetEOL() {
  SkipSpaces();
  unsigned char b = At(FPosition);
  // Succeeds only at a CR or LF and consumes the whole run, so several blank lines count as one
  // line end.
  if (FPosition > static_cast<int>(FSize) || (b != '\n' && b != '\r')) return false;
  while (At(FPosition) == '\n' || At(FPosition) == '\r') ++FPosition;
  return true;
}

std::string TfsParser::GetWord() {
  if (SkipSpace) SkipSpaces();
  int start = FPosition;
  unsigned char b = At(FPosition);
  // A word cannot begin with a digit; on failure nothing past the skipped space is consumed and
  // the result is empty.
  if (FPosition > static_cast<int>(FSize) || !IdentifierCharset.test(b) || isDigit(b)) return {};
  while (FPosition <= static_cast<int>(FSize) && IdentifierCharset.test(At(FPosition))) ++FPosition;
  return FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(FPosition - start));
}

std::string TfsParser::GetIdent() {
  std::string w = GetWord();
  // A keyword comes back as an empty string, just like a failed word.
  return IsKeyword(w) ? std::string() : w;
}

std::string TfsParser::GetChar() {
  unsigned char b = At(FPosition);
  // Only ASCII punctuation is taken (no letters, digits, blanks or bytes above 126), one byte per
  // call, and no space is skipped first.
  if ((b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) || (b >= 123 && b <= 126)) {
    ++FPosition;
    return std::string(1, static_cast<char>(b));
  }
  return {};
}

bool TfsParser::DoDigits(bool hex) {
  int start = FPosition;
  while (hex ? hexValue(At(FPosition)) >= 0 : isDigit(At(FPosition))) ++FPosition;
  return FPosition > start;
}

bool TfsParser::DoHexOrDec() {
  // With an empty HexSequence, Matches fails and only decimal digits are read.
  if (Matches(FPosition, HexSequence)) {
    FPosition += static_cast<int>(HexSequence.size());
    return DoDigits(true);
  }
  return DoDigits(false);
}

bool TfsParser::DoReal() {
  // A dot must be followed by digits, or the whole real fails.
  if (!DoHexOrDec()) return false;
  if (At(FPosition) == '.') {
    ++FPosition;
    if (!DoDigits(false)) return false;
  }
  if (At(FPosition) == 'E' || At(FPosition) == 'e') {
    int save = FPosition;
    ++FPosition;
    if (At(FPosition) == '+' || At(FPosition) == '-') ++FPosition;
    // A dangling exponent is given back: in "2e" only "2" is read.
    if (!DoDigits(false)) FPosition = save;
  }
  return true;
}

std::string TfsParser::GetNumber() {
  if (SkipSpace) SkipSpaces();
  int start = FPosition;
  // When the real fails, the integer part alone is retried, so "1..5" yields "1" and leaves the
  // dots for a range token.
  if (!DoReal()) {
    FPosition = start;
    if (!DoHexOrDec()) {
      FPosition = start;
      return {};
    }
  }
  std::string result = FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(FPosition - start));
  // Any other hex prefix is rewritten to "$": with HexSequence "0x", the text "0xFF" comes back as
  // "$FF", so later stages see one notation.
  if (!HexSequence.empty() && HexSequence != "$") {
    std::string replaced;
    size_t i = 0;
    while (i < result.size()) {
      if (result.compare(i, HexSequence.size(), HexSequence) == 0) {
        replaced += '$';
        i += HexSequence.size();
      } else {
        replaced += result[i++];
      }
    }
    result = std::move(replaced);
  }
  return result;
}

// Reads one quoted run starting at the quote at FPosition. The text is appended to value only once
// the closing quote is found; on failure the position is restored.
bool TfsParser::DoQuotedPart(std::string& value) {
  const int start = FPosition;
  const unsigned char quote = static_cast<unsigned char>(StringQuotes[0]);
  std::string part;
  while (true) {
    ++FPosition;
    unsigned char b = At(FPosition);
    if (FPosition > static_cast<int>(FSize)) break;
    if (SpecStrChar && b == '\\') {
      unsigned char n = static_cast<unsigned char>(ascii::lower(static_cast<char>(At(FPosition + 1))));
      if (FPosition + 1 > static_cast<int>(FSize)) break;
      ++FPosition;
      if (n == 'n') {
        part += '\n';
      } else if (n == 'r') {
        part += '\r';
      } else if (n == 'x') {
        unsigned long code = 0;
        int digits = 0;
        while (hexValue(At(FPosition + 1)) >= 0) {
          // The mask keeps the code within 24 bits however many digits follow; anything beyond
          // U+10FFFF becomes U+FFFD, and \x with no digits adds nothing.
          code = (code * 16 + static_cast<unsigned long>(hexValue(At(FPosition + 1)))) & 0xFFFFFF;
          ++FPosition;
          ++digits;
        }
        if (digits > 0) appendCode(part, code > 0x10FFFF ? 0xFFFD : code);
      } else {
        part += static_cast<char>(At(FPosition));
      }
    } else if (b == quote) {
      // Without SpecStrChar a doubled quote stands for one quote: 'it''s' reads as it's.
      if (!SpecStrChar && At(FPosition + 1) == quote) {
        part += static_cast<char>(quote);
        ++FPosition;
      } else {
        ++FPosition;
        value += part;
        return true;
      }
    } else {
      part += static_cast<char>(b);
    }
    unsigned char now = At(FPosition);
    // A control byte other than tab, such as a line end inside the string, ends the string as
    // unterminated.
    if (now != 9 && now < 32) break;
  }
  FPosition = start;
  return false;
}

// Reads a character code such as #65 (decimal) or #$41 (hex after HexSequence); both give 'A'.
bool TfsParser::DoCharCodePart(std::string& value) {
  const int start = FPosition;
  ++FPosition;
  int digitsStart = FPosition;
  bool hex = Matches(FPosition, HexSequence);
  if (!DoHexOrDec()) {
    FPosition = start;
    return false;
  }
  if (hex) digitsStart += static_cast<int>(HexSequence.size());
  unsigned long code = 0;
  for (int p = digitsStart; p < FPosition; ++p) {
    // The value is checked after each digit, so a code that is too large fails before it can
    // overflow, and the position is restored.
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(hexValue(At(p)));
    if (code > 0x10FFFF) {
      FPosition = start;
      return false;
    }
  }
  appendCode(value, code);
  return true;
}

std::string TfsParser::GetString() {
  if (SkipSpace) SkipSpaces();
  std::string value;
  bool matched = false;
  // Quoted runs and character codes that touch each other join into one value, as in 'a'#13#10'b';
  // a part that fails ends the string at what was read before it.
  while (FPosition <= static_cast<int>(FSize)) {
    unsigned char b = At(FPosition);
    bool ok;
    if (!StringQuotes.empty() && b == static_cast<unsigned char>(StringQuotes[0])) {
      ok = DoQuotedPart(value);
    } else if (b == '#') {
      ok = DoCharCodePart(value);
    } else {
      break;
    }
    if (!ok) break;
    matched = true;
  }
  // The result is always wrapped in single quotes, whatever StringQuotes holds, and is empty when
  // nothing matched; so an empty literal comes back as ''.
  return matched ? "'" + value + "'" : std::string();
}

std::string TfsParser::GetFRString() {
  // Expects to be called just past an opening '<' or '['. It stops before the bracket that brings
  // the depth back to zero, without consuming it, and returns the text in between.
  const int start = FPosition;
  int depth = 1;
  bool inDouble = false, inSingle = false;
  while (FPosition <= static_cast<int>(FSize)) {
    unsigned char b = At(FPosition);
    // Both bracket kinds share one depth count; brackets inside quotes do not count, and each
    // quote kind is ignored while inside the other.
    if (b == '"' && !inSingle) {
      inDouble = !inDouble;
    } else if (b == '\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (!inDouble && !inSingle) {
      if (b == '<' || b == '[') {
        ++depth;
      } else if (b == '>' || b == ']') {
        if (--depth == 0) break;
      }
    }
    ++FPosition;
  }
  return FText.substr(static_cast<size_t>(start - 1), static_cast<size_t>(FPosition - start));
}

const int* TfsParser::LineLeads(size_t line, size_t& count) const {
  if (FLeadFirst.empty()) {
    // One pass over the text: a long line of national letters then costs a
    // binary search per position instead of a walk from the line start.
    FLeadFirst.reserve(FLineAscii.size() + 1);
    for (size_t l = 0; l < FLineAscii.size(); ++l) {
      FLeadFirst.push_back(static_cast<int>(FLeads.size()));
      if (FLineAscii[l]) continue;
      // The positions span from the line's first byte to its LF, or to the end of the text on the
      // last line.
      const int first = FYList[l] + 1;
      const int last = l + 1 < FYList.size() ? FYList[l + 1] : static_cast<int>(FSize);
      for (int p = first; p <= last; ++p)
        if ((At(p) & 0xC0) != 0x80) FLeads.push_back(p);
    }
    FLeadFirst.push_back(static_cast<int>(FLeads.size()));
  }
  // FLeadFirst has one more entry than there are lines, so entries line - 1 and line bound the
  // slice; an ASCII line has an empty slice.
  const size_t a = static_cast<size_t>(FLeadFirst[line - 1]), b = static_cast<size_t>(FLeadFirst[line]);
  count = b - a;
  return FLeads.data() + a;
}

TfsSourcePos TfsParser::GetXY(int position) const {
  auto it = std::lower_bound(FYList.begin(), FYList.end(), position);
  size_t line = static_cast<size_t>(it - FYList.begin());
  if (line == 0) line = 1;
  const int lineStart = FYList[line - 1];
  const int last = std::min(position, static_cast<int>(FSize) + 1);
  // Columns count characters: UTF-8 continuation bytes share their character's column.
  int column = 1;
  if (line <= FLineAscii.size() && FLineAscii[line - 1]) {
    column = std::max(1, last - lineStart);
  } else if (line <= FLineAscii.size()) {
    size_t n;
    const int* leads = LineLeads(line, n);
    // The column is one more than the count of character starts before the position.
    column = 1 + static_cast<int>(std::lower_bound(leads, leads + n, last) - leads);
  } else {
    // Lines without an ASCII flag are walked byte by byte, counting the bytes that are not
    // continuation bytes.
    for (int p = lineStart + 1; p < last; ++p) column += (At(p) & 0xC0) != 0x80;
  }
  // Positions past the end of the text add one column per byte beyond it.
  if (position > last) column += position - last;
  return {static_cast<int>(line), column};
}

int TfsParser::GetPlainPosition(int column, int line) const {
  if (line < 1 || static_cast<size_t>(line) > FYList.size()) return -1;
  const int lineStart = FYList[static_cast<size_t>(line) - 1];
  if (column < 1) return column + lineStart;
  const size_t l = static_cast<size_t>(line);
  // Within an ASCII line (or up to just past the end of the text) a column is a byte offset.
  const int asciiLimit = l < FYList.size() ? FYList[l] : static_cast<int>(FSize) + 1;
  if (l <= FLineAscii.size() && FLineAscii[l - 1] && lineStart + column <= asciiLimit) return lineStart + column;
  int p = lineStart + 1;
  int c = 1;
  if (l <= FLineAscii.size() && !FLineAscii[l - 1]) {
    // Character k of the line (k > 1) starts at the k-th character start after the first byte.
    size_t n;
    const int* leads = LineLeads(l, n);
    // Only character starts after the line's first byte are searched; the first character is at p
    // itself.
    const int* from = std::upper_bound(leads, leads + n, p);
    const size_t k = static_cast<size_t>(column - 1);
    if (k == 0) return p;
    if (k <= static_cast<size_t>(leads + n - from)) return from[k - 1];
    // When the column lies past the last character start, stepping resumes from that start, with c
    // set to its column.
    if (leads + n > from) {
      p = leads[n - 1];
      c = 1 + static_cast<int>(leads + n - from);
    }
  }
  // Each further column steps over one byte and its continuation bytes; past the end of the text,
  // the position grows by one per column.
  for (; c < column; ++c) {
    ++p;
    while (p <= static_cast<int>(FSize) && (At(p) & 0xC0) == 0x80) ++p;
  }
  return p;
}

}  // namespace fr
