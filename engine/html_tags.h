// The small tag language of memo text: <b> <i> <u> <strike> <sub> <sup>
// <nowrap> <font color=...>. Expanding a line removes its tags and gives every
// visible character an entry with the style in force at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fr {

enum TSubStyle : std::uint8_t { ssNormal, ssSubscript, ssSuperscript };

struct TfrxHTMLTag {
  int Position = 0;  // 1-based index of the character in the layout's PlainText
  int Size = 10;     // points
  int AddY = 0;      // 1: drawn lowered by its size (subscript)
  std::uint8_t Style = 0;  // bit 1 bold, 2 italic, 4 underline, 8 strike-through
  std::uint32_t Color = 0;
  bool Default = true;  // continues the previous character's run (or is the default style)
  bool Small = false;   // Size differs from the default size
  bool DontWRAP = false;
  TSubStyle SubStyle = ssNormal;
};

// The entries of one wrapped line, one per visible character.
class TfrxHTMLTags {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TfrxHTMLTag& operator[](int i) { return FItems[static_cast<std::size_t>(i)]; }
  const TfrxHTMLTag& operator[](int i) const { return FItems[static_cast<std::size_t>(i)]; }
  void Add(const TfrxHTMLTag& t) { FItems.push_back(t); }
  void Clear() { FItems.clear(); }
  std::vector<TfrxHTMLTag>& Items() { return FItems; }
  const std::vector<TfrxHTMLTag>& Items() const { return FItems; }

 private:
  std::vector<TfrxHTMLTag> FItems;
};

// Style state while lines are expanded, and the per-line entry lists.
class TfrxHTMLTagsList {
 public:
  std::uint32_t DefColor = 0;
  int DefSize = 10;
  std::uint8_t DefStyle = 0;
  std::uint32_t Color = 0;
  int Size = 10;
  std::uint8_t Style = 0;
  int AddY = 0;
  TSubStyle SubStyle = ssNormal;
  bool DontWRAP = false;
  int Position = 1;
  bool AllowTags = false;

  void SetDefaults(std::uint32_t color, int size, std::uint8_t style);
  // A copy of the style state and position without the per-line lists, and
  // its restoring: a line can be expanded again from where it started.
  TfrxHTMLTagsList StateOnly() const;
  void RestoreState(const TfrxHTMLTagsList& state);
  // Back to the defaults, position 1, no lines.
  void Init();

  // Removes the tags from the line and returns one entry per remaining
  // character; a line left empty becomes " " with one entry. Position
  // advances over tags and characters, then by 2 for the line's CR LF.
  TfrxHTMLTags ExpandHTMLTags(std::u32string& line);

  int Count() const { return static_cast<int>(FItems.size()); }
  TfrxHTMLTags& operator[](int i) { return FItems[static_cast<std::size_t>(i)]; }
  const TfrxHTMLTags& operator[](int i) const { return FItems[static_cast<std::size_t>(i)]; }
  void Add(TfrxHTMLTags tags) { FItems.push_back(std::move(tags)); }
  void Clear() { FItems.clear(); }
  void Resize(int n) { FItems.resize(static_cast<std::size_t>(n)); }

 private:
  // Applies the tag at line[i] ('<') and returns its length, or 0 when it is
  // an ordinary character.
  std::size_t ApplyTag(const std::u32string& line, std::size_t i);
  std::vector<TfrxHTMLTags> FItems;
};

// A colour name without the "cl" prefix ("red") -> platform colour; false when unknown.
bool ColorFromName(const std::u32string& name, std::uint32_t& color);

}  // namespace fr
