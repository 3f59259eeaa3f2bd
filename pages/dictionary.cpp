#include "pages/dictionary.h"

#include <algorithm>

namespace fr {

std::string TfrxDictionary::AddWithNewAlias(std::string_view prefix, const std::string& sourceName,
                                            TfrxComponent* obj) {
  const std::string p(prefix);
  auto taken = [&](int n) { return IsAlias(p + std::to_string(n)); };
  // Halving first keeps small reports at small numbers; counting up then
  // finds the first gap above whatever is already used.
  int n = 10000;
  while (n > 1 && !taken(n)) n >>= 1;
  // Aliases only come and never go until Clear, so everything between the
  // halving start and the number after the last one given is taken: start
  // there instead of counting through all of them again.
  if (auto it = NextNumber.find(p); it != NextNumber.end()) n = std::max(n, it->second);
  while (taken(n)) ++n;
  NextNumber[p] = n + 1;
  std::string alias = p + std::to_string(n);
  Add(alias, sourceName, obj);
  return alias;
}

void TfrxDictionary::Add(const std::string& alias, const std::string& sourceName, TfrxComponent* obj) {
  SourceEntries.emplace_back(sourceName, obj);
  Aliases[alias] = static_cast<int>(SourceEntries.size()) - 1;
}

TfrxComponent* TfrxDictionary::ObjectOf(std::string_view alias) const {
  auto it = Aliases.find(alias);
  return it == Aliases.end() ? nullptr : SourceEntries[static_cast<std::size_t>(it->second)].second;
}

std::string TfrxDictionary::SourceNameOf(std::string_view alias) const {
  auto it = Aliases.find(alias);
  return it == Aliases.end() ? std::string() : SourceEntries[static_cast<std::size_t>(it->second)].first;
}

void TfrxDictionary::Clear() {
  Aliases.clear();
  NextNumber.clear();
  SourceEntries.clear();
}

}  // namespace fr
