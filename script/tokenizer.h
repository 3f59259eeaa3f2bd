// The character-level scanner under every script language.
//
// It keeps no token stream: the grammar-driven parser asks, at the current
// position, for one kind of token and restores the position itself when an
// alternative fails. Lexical differences between languages are settings.
// The text is UTF-8; positions are 1-based byte offsets, and the line:column
// text counts columns in characters so that messages match what an editor shows.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/source_position.h"

namespace fr {

class TfsParser {
 public:
  using TCharSet = std::bitset<256>;

  TfsParser();

  // Settings. Clear restores all of them but UseY (the owner's, not a
  // language's), so that nothing of a language selected before leaks into the next.
  bool CaseSensitive = false;
  TCharSet IdentifierCharset;
  std::string CommentLine1 = "//";
  std::string CommentLine2;
  std::string StringQuotes = "'";
  std::string HexSequence = "$";
  bool SpecStrChar = false;
  std::string SkipChar;
  bool SkipEOL = true;
  bool SkipSpace = true;
  bool UseY = true;

  void Clear();
  // A block comment setting "open,close" (comma-text rules: a comma or blank separates).
  void SetCommentBlock1(std::string_view value);
  void SetCommentBlock2(std::string_view value);
  std::string CommentBlock1() const;
  std::string CommentBlock2() const;
  void SetIdentifierCharset(std::string_view chars);
  // Bytes 128..255 become identifier bytes (national letters in UTF-8 identifiers).
  void AddExtendedCharset();

  // Reserved words; kept sorted.
  void AddKeyword(std::string_view word);
  const std::vector<std::string>& Keywords() const noexcept { return FKeywords; }
  bool IsKeyword(std::string_view word) const;

  void SetText(std::string_view text);
  std::string_view Text() const noexcept { return {FText.data(), FSize}; }
  int Size() const noexcept { return static_cast<int>(FSize); }
  int Position() const noexcept { return FPosition; }
  // Clamped to 1..Size+1; also sets LastPosition.
  void SetPosition(int value);
  int LastPosition() const noexcept { return FLastPosition; }
  const std::vector<int>& YList() const noexcept { return FYList; }

  void SkipSpaces();
  bool GetEOL();
  std::string GetWord();
  std::string GetIdent();
  std::string GetChar();
  std::string GetString();
  std::string GetNumber();
  std::string GetFRString();

  // Line and column of a byte position (of Position when not given).
  TfsSourcePos GetXY() const { return GetXY(FPosition); }
  TfsSourcePos GetXY(int position) const;
  // The same as "line:column" text.
  std::string GetXYPosition() const { return fsPosText(GetXY()); }
  std::string GetXYPosition(int position) const { return fsPosText(GetXY(position)); }
  // Byte position of a line:column pair; -1 when the line does not exist.
  int GetPlainPosition(int column, int line) const;

 private:
  unsigned char At(int pos) const noexcept {
    return pos >= 1 && static_cast<size_t>(pos) <= FSize ? static_cast<unsigned char>(FText[pos - 1]) : 0;
  }
  bool Matches(int pos, std::string_view s) const noexcept;
  // A comment opener made of identifier bytes ("rem") opens a comment only as
  // a whole word, not at the start or inside of an identifier ("remaining").
  bool MatchesOpener(int pos, std::string_view opener) const noexcept;
  // With line ends significant: a CR, or an LF that does not follow a CR (so
  // texts with bare LF line ends read like CR LF texts).
  bool IsLineEnd(int pos) const noexcept {
    unsigned char b = At(pos);
    return b == '\r' || (b == '\n' && At(pos - 1) != '\r');
  }
  bool DoDigits(bool hex);
  bool DoHexOrDec();
  bool DoReal();
  bool DoQuotedPart(std::string& value);
  bool DoCharCodePart(std::string& value);

  // Positions of the character starts of a line that is not plain ASCII
  // (built on first use, for all such lines at once).
  const int* LineLeads(size_t line, size_t& count) const;

  std::string FText;  // text plus a trailing #0
  size_t FSize = 0;
  int FPosition = 1;
  int FLastPosition = 1;
  std::vector<int> FYList{0};
  // Per line (index = line - 1): every byte is ASCII, so columns are byte offsets.
  std::vector<std::uint8_t> FLineAscii;
  // Character starts of the other lines: FLeads[FLeadFirst[i] .. FLeadFirst[i + 1]) for line i + 1.
  mutable std::vector<int> FLeads, FLeadFirst;
  std::vector<std::string> FKeywords;       // as given, in the order of FKeywordsLower
  std::vector<std::string> FKeywordsLower;  // sorted, for lookups without regard to case
  std::string FBlock1Open, FBlock1Close, FBlock2Open, FBlock2Close;
};

}  // namespace fr
