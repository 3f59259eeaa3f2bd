// The command line of the questionnaire: no argument opens the window; a mode
// flag drives the same window without a display through a list of user actions.
#pragma once

#include <string>
#include <vector>

namespace fr {

enum class TRunMode { Window, State, Pdf };

enum class TActionKind { Series, Click, Key, Text, Quantity };

enum class TListKey { Up, Down, Left, Right, Home, End, Space };

struct TUserAction {
  TActionKind Kind = TActionKind::Series;
  std::string Argument;  // the argument as given, for messages
  int Group = 0;         // 1 to 20 (Click, Key)
  int Index = 0;         // series item, option, or quantity
  TListKey Key = TListKey::Up;
  std::string Name;      // edit box (Text)
  std::string Value;     // typed text (Text)
};

struct TCommandLine {
  TRunMode Mode = TRunMode::Window;
  std::string OutputFile;  // Pdf: the answer to the save dialog
  std::vector<TUserAction> Actions;
};

struct TParsedCommandLine {
  bool Ok = false;
  TCommandLine Line;
  std::string Error;  // one line naming the offending argument
};

// args excludes the program name.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

const char* ListKeyName(TListKey key);

}  // namespace fr
