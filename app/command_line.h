// The command line of the questionnaire: no argument opens the window; an
// output (--state, --pdf FILE, --save-state FILE) drives the same window
// without a display through a list of user actions, applied in order;
// --extract FILE alone prints the questionnaire a saved PDF carries.
#pragma once

#include <string>
#include <vector>

namespace fr {

enum class TRunMode { Window, Headless, Extract };

enum class TActionKind { Series, Click, Key, Text, Quantity, Load };

enum class TListKey { Up, Down, Left, Right, Home, End, Space, Enter };

struct TUserAction {
  TActionKind Kind = TActionKind::Series;
  std::string Argument;  // the argument as given, for messages
  int Group = 0;         // 1 to 20 (Click, Key)
  int Index = 0;         // series item, option, or quantity
  TListKey Key = TListKey::Up;
  std::string Name;      // edit box (Text), file (Load)
  std::string Value;     // typed text (Text)
};

// What the run produces once every action has been applied, in the order given.
enum class TOutputKind {
  State,      // the window's state as one JSON object on standard output
  Pdf,        // "Сохранить в pdf" with File as the answer to the file dialog
  SaveState,  // "Сохранить анкету…" with File as the answer
};

struct TOutput {
  TOutputKind Kind = TOutputKind::State;
  std::string File;
  std::string Argument;  // the argument as given, for messages
};

struct TCommandLine {
  TRunMode Mode = TRunMode::Window;
  std::vector<TOutput> Outputs;
  std::vector<TUserAction> Actions;
  std::string ExtractFile;  // Extract: the PDF (or questionnaire file) to read
};

struct TParsedCommandLine {
  bool Ok = false;
  TCommandLine Line;
  std::string Error;  // one line naming the offending argument
};

// args excludes the program name.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

const char* ListKeyName(TListKey key);

// The length of UTF-8 text in UTF-16 code units, the unit edit boxes count in.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace fr
