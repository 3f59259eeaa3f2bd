// Short aliases for the template copies that prepared objects refer to.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fr {

class TfrxComponent;

class TfrxDictionary {
 public:
  // A fresh alias Prefix + number (the lowest free number reached by halving
  // down from 10000 and counting up), registered for the object.
  std::string AddWithNewAlias(std::string_view prefix, const std::string& sourceName, TfrxComponent* obj);
  void Add(const std::string& alias, const std::string& sourceName, TfrxComponent* obj);
  // nullptr / empty for an unknown alias.
  TfrxComponent* ObjectOf(std::string_view alias) const;
  std::string SourceNameOf(std::string_view alias) const;
  bool IsAlias(std::string_view alias) const { return Aliases.find(alias) != Aliases.end(); }
  void Clear();

  std::map<std::string, int, std::less<>> Aliases;                     // alias -> index into SourceEntries
  std::map<std::string, int, std::less<>> NextNumber;  // prefix -> first number not yet given
  std::vector<std::pair<std::string, TfrxComponent*>> SourceEntries;  // source name -> template copy
};

}  // namespace fr
