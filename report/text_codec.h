// Text helpers of the report model: UTF-8 checks, the Windows-1251 fallback
// for legacy templates, line lists, ASCII case rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fr {

bool IsValidUtf8(std::string_view s);
std::string Cp1251ToUtf8(std::string_view s);
// Legacy templates may carry single-byte Russian text: valid UTF-8 is kept,
// anything else is read as Windows-1251.
std::string LegacyToUtf8(std::string_view s);

std::string LowerAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

// A list of text lines (memo text, script text, field names, guides).
class TStrings {
 public:
  std::vector<std::string> Lines;

  int Count() const { return static_cast<int>(Lines.size()); }
  void Clear() { Lines.clear(); }
  void Add(std::string s) { Lines.push_back(std::move(s)); }
  // Lines joined by CR LF without a final break; the setter splits at CR LF,
  // CR or LF, so joined text reads back into exactly the same lines.
  std::string Joined() const;
  void SetJoined(std::string_view text);
  // The run-time library's form: every line followed by CR LF.
  std::string Text() const;
  void SetText(std::string_view text);
  int IndexOf(std::string_view s) const;  // ASCII case ignored
  bool operator==(const TStrings& o) const { return Lines == o.Lines; }
};

}  // namespace fr

namespace fr {
// Case-insensitive comparison for names typed by people: ASCII, Latin-1 and
// Cyrillic letters fold; everything else compares exactly.
bool SameTextLocale(std::string_view a, std::string_view b);
std::string FoldCaseLocale(std::string_view s);
}  // namespace fr
