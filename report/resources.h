// The report engine's localised texts by key.
#pragma once

#include <string>
#include <string_view>

namespace fr {

class TfrxResources {
 public:
  // The text of a key; a key without a text yields the key itself, and a
  // leading "!" of a text is dropped.
  std::string Get(std::string_view key) const;
  // Replaces or adds a text (for tests and for embedding applications).
  void Add(std::string_view key, std::string_view text);
};

TfrxResources& frxResources();

}  // namespace fr
